#!/usr/bin/env python3
"""A run killed again and again, at random instants, and resumed each time: the program under a
virtual X screen on the simulated camera and wheel, driven through its accessible names.

1. A reference: the plan (30 images: 29 clear after a framing dark, or with `--filters 2` 14 clear
   and 14 red in order, a framing dark before each filter; Save All) taken once without
   interruption, in a scratch folder of its own, by a program
   started beside the soak's. What it saves (names, IMAGETYP and FILTER cards) is what every
   soaked run must save.
2. The soak: the same plan into a fresh folder; Focus Off, Save All, Start Full Frame; the program
   killed with SIGKILL, started again, and "Resume Run" pressed once the Message line says "Run
   interrupted at N of 30 images ..." (a start that finds no journal starts the run afresh; how
   often each happened is in the figures). The first kill of a run comes the moment its first
   file appears; the others, after a start has saved none to two images (at random), take turns
   in rounds: first the two instants of a save in a random order (while its temporary `.part`
   file is being written; the moment the file appears under its name, between the save and the
   journal's write), then in a random order a moment of an exposure, a moment of a readout
   (which ends in the save) and a uniformly random delay of up to 6 s once the run takes images.
   The folder is watched at a real-time priority where the system allows it, so that a kill
   meant for a save's few milliseconds lands there on a loaded machine too. Each kill is
   classified by what the folder, the journal and the Message line showed. Repeated until a
   start's run ends ("...inished" and the journal gone).
3. The checks on each run that ended: every image of the reference exactly once, with its name,
   IMAGETYP and FILTER (duplicates and losses counted by kind, names that differ besides); every
   file whole (the size of its header blocks and its data rounded up to 2880-byte blocks, and
   read by astropy when a Python with astropy is given); no temporary file left in the image
   folder (the save's `.<name>.<pid>-<n>.part`, which the next start removes and names in its
   log of the night) and none beside the journal (`run.json.tmp*`); the log of the night of every
   start whole: every line `yyyy-MM-ddTHH:mm:ss.zzz level text` ending in a newline (a killed
   program may lose its last lines, not leave half of one), the time never going back.

The short form (default, for CTest) makes 5 kills on the one-filter plan, which turns the wheel
twice where the two-filter plan turns it four times (each turn, and each resumed start's turn to
the run's filter, is followed by the 5 s the wheel is given to settle); `--kills N` makes N: when a run ends before N
kills, a fresh run of the same plan starts in a new folder, and the kills go on until N are
made; then the last start's run goes to its end. The seed of the kill instants is printed first
(taken from the clock unless `--seed` gives it), so that a failure can be replayed with it. At
the end the figures: kills (by what they interrupted and how they were timed), starts (resumed
or afresh), images, duplicates, losses, temporary files left.

Runs inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt); with xdotool the exposures
are of 0.1 s (set through the exposure list), without it of 1 s.
Usage: kill_soak.py PROGRAM [PYTHON_WITH_ASTROPY] [--kills N] [--filters 1|2] [--seed S]
(the long form: --kills 50 --filters 2)
"""
import argparse
import collections
import contextlib
import os
import random
import re
import signal
import sys
import time

import pyatspi

from accessible import Failure, run_test, write_run_store
from run_helpers import (SIM, Start, begin_run, check_log, end_processes, folder_images,
                         journal_names, launcher_children, message, peer_problems,
                         short_exposures, temporaries)

parser = argparse.ArgumentParser()
parser.add_argument("program")
parser.add_argument("astropy_python", nargs="?")
parser.add_argument("--kills", type=int, default=5)
parser.add_argument("--filters", type=int, choices=(1, 2), default=1)
parser.add_argument("--seed", type=int)
ARGS = parser.parse_args()
PROGRAM = ARGS.program
SEED = ARGS.seed if ARGS.seed is not None else int(time.time() * 1000) % 1000000
BEGAN = time.monotonic()

QUANTITIES = [29, 0, 0, 0, 0, 0] if ARGS.filters == 1 else [14, 0, 0, 14, 0, 0]
# The ways of choosing the instant of a kill: the first kill of a run comes right after its first
# file appears; the others take the ways round after round, each round the two of a save first
# (in a random order), then the others (in a random order).
SAVE_WAYS = ["temporary file", "new file"]
OTHER_WAYS = ["exposure", "readout", "uniform"]
# Hang guards only: nothing here is asserted about how fast the program is.
RUN_END_S = 400
EVENT_S = 40

INTERRUPTED = re.compile(
    r"Run interrupted at (\d+) of (\d+) images \(.+\): Resume Run continues it")

# --- the soak ---

@contextlib.contextmanager
def promptly():
    """The test at a real-time priority, where the system allows it, so that a kill follows a
    file's appearance within a fraction of a millisecond even on a loaded machine."""
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
        raised = True
    except (OSError, AttributeError):
        raised = False
    try:
        yield raised
    finally:
        if raised:
            os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))


class Watch:
    """The Message line as last read, and since when it said that."""

    def __init__(self, session, exposure):
        self.session = session
        self.exposure = exposure
        self.text, self.since, self.asked = "", time.monotonic(), 0.0
        self.poll()

    def poll(self):
        said = message(self.session)
        self.asked = time.monotonic()
        if said != self.text:
            self.text, self.since = said, self.asked
        return said


class Soak:
    def __init__(self, workdir, desktop, rng):
        self.workdir = workdir
        self.desktop = desktop
        self.rng = rng
        self.ways = []
        self.figures = collections.Counter()
        self.kinds = collections.Counter()
        self.problems = []
        self.runs = []  # (folder, image folder, number of starts) of each run that ended
        self.current = None
        self.logs = []
        self.interrupted = []  # (start, Message line, images planned) at each resumed start

    def next_way(self, first):
        if first:
            return "new file"
        if not self.ways:
            saves, others = SAVE_WAYS[:], OTHER_WAYS[:]
            self.rng.shuffle(saves)
            self.rng.shuffle(others)
            self.ways = saves + others
        return self.ways.pop(0)

    def start(self, env, run_dir):
        log = open(os.path.join(run_dir, f"program-{self.figures['starts'] + 1}.txt"), "wb")
        self.current = Start(PROGRAM, env, self.desktop, log)
        self.figures["starts"] += 1
        return self.current

    def stop(self, session):
        session.close()
        self.current = None

    def check_logs(self, logs_dir, seen, parts_to_name, lived):
        """The log of the start that just ended: there, whole and in order; when the start
        before it was killed leaving temporary files and this one lived long enough for its log
        to be written, it names them."""
        new = sorted(set(os.listdir(logs_dir)) - seen) if os.path.isdir(logs_dir) else []
        seen.update(new)
        if len(new) != 1:
            self.problems.append(f"start {self.figures['starts']} left {len(new)} logs of the "
                                 f"night: {new}")
            return
        path = os.path.join(logs_dir, new[0])
        self.logs.append(path)
        for problem in check_log(path):
            self.problems.append(f"{new[0]}: {problem}")
        if parts_to_name and lived:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for name in parts_to_name:
                if name not in text:
                    self.problems.append(f"{new[0]} does not name the temporary file {name} "
                                         "left by the kill before")

    def let_images_pass(self, watch, saves, known, count):
        """Lets the start save `count` images before the instant is looked for, so that the
        kills spread over the run; False when the run ended first."""
        while count > 0:
            end = time.monotonic() + EVENT_S
            while not any(n not in known and n.endswith(".fts") for n in os.listdir(saves)):
                if "inished" in watch.poll():
                    return False
                if time.monotonic() > end:
                    raise Failure(f"no new image in {saves} within {EVENT_S} s")
                time.sleep(0.05)
            known |= set(os.listdir(saves))
            count -= 1
        return True

    def kill_at_instant(self, watch, way, saves, known, pid):
        """Waits for the instant this way chooses and kills the program there with SIGKILL;
        returns when (None when the run ended first)."""
        def kill():
            os.kill(pid, signal.SIGKILL)
            return time.monotonic()

        end = time.monotonic() + EVENT_S
        if way == "uniform":
            # Once the run takes images (after the wheel's turn and wait that a start may
            # begin with), anywhere in the next two images or so.
            while not watch.poll().startswith("Integrating"):
                if "inished" in watch.text:
                    return None
                if time.monotonic() > end:
                    raise Failure(f"no 'Integrating' on the Message line within {EVENT_S} s")
                time.sleep(0.05)
            at = time.monotonic() + self.rng.uniform(0, 6.0)
            while time.monotonic() < at:
                if "inished" in watch.poll():
                    return None
                time.sleep(0.05)
            return kill()
        if way in ("exposure", "readout"):
            # The moment the Message line turns to "Integrating ...", then a moment within the
            # exposure, or past it in the readout (over a second) that ends in the save.
            while time.monotonic() < end:
                before = watch.text
                said = watch.poll()
                if "inished" in said:
                    return None
                if said.startswith("Integrating") and said != before:
                    start = watch.since
                    if way == "exposure":
                        delay = self.rng.uniform(0, 0.6 * watch.exposure)
                    else:
                        delay = watch.exposure + self.rng.uniform(0.1, 1.3)
                    time.sleep(max(0.0, start + delay - time.monotonic()))
                    return kill()
                time.sleep(0.02)
            raise Failure(f"no new 'Integrating' on the Message line within {EVENT_S} s")
        # A save: first its temporary file, then (for "new file") the file under its name,
        # looked for without a pause, so that the kill comes between the rename and the
        # journal's write (a few milliseconds). The Message line is not read meanwhile (its
        # answer may take longer than that); a run that ended would leave no new file.
        with promptly():
            while time.monotonic() < end:
                names = os.listdir(saves)
                if any(n not in known and n.endswith((".part", ".fts")) for n in names):
                    break
                if time.monotonic() - watch.asked > 5 and "inished" in watch.poll():
                    return None
                time.sleep(0.001)
            else:
                raise Failure(f"no new file in {saves} within {EVENT_S} s")
            if way == "temporary file":
                time.sleep(self.rng.uniform(0, 0.001))
                return kill()
            busy = time.monotonic() + 2
            while time.monotonic() < end:
                if any(n not in known and n.endswith(".fts") for n in os.listdir(saves)):
                    return kill()
                if time.monotonic() > busy:
                    time.sleep(0.001)
        raise Failure(f"a temporary file and no new image in {saves} within {EVENT_S} s")

    def classify(self, watch, killed_at, before, after, journal, unlisted_before):
        """What the kill interrupted, told by what it left: (the kind, the images the journal
        does not name)."""
        listed = journal_names(journal)
        fits = {n for n in after if n.endswith(".fts") and not n.startswith(".")}
        unlisted = fits - set(listed or [])
        if unlisted - unlisted_before:
            return ("after a save, before the journal's write"
                    + ("" if listed is not None else " (no journal)")), unlisted
        if any(n.endswith(".part") and n not in before for n in after):
            return "while a temporary file was written", unlisted
        if fits - before:
            return "after a save and the journal's write", unlisted
        said = watch.text
        if said.startswith("Integrating"):
            return ("in the exposure" if killed_at - watch.since < watch.exposure
                    else "in the readout"), unlisted
        for start, kind in (("Reading Camera", "in the readout"),
                            ("Waiting for filter wheel", "while the wheel settled"),
                            ("Switching to filter", "while the wheel turned"),
                            ("Resuming the run", "as the run resumed"),
                            ("Imaging", "between images"),
                            ("Saved", "after a save"),
                            ("IMG-", "after a save")):
            if said.startswith(start):
                return kind, unlisted
        return f"elsewhere ({said[:40]!r})", unlisted

    def one_run(self, number, kills_wanted):
        """One run of the plan in a folder of its own, killed until kills_wanted kills are made
        or the run ends; returns its folder once it ended."""
        run_dir = os.path.join(self.workdir, f"run-{number}")
        _, saves = write_run_store(run_dir, QUANTITIES, interlaced=False, framing_darks=True)
        config = os.path.join(run_dir, "config")
        journal = os.path.join(config, "Ombrel", "run.json")
        logs_dir = os.path.join(run_dir, "state", "Ombrel", "logs")
        env = dict(os.environ, XDG_CONFIG_HOME=config,
                   XDG_STATE_HOME=os.path.join(run_dir, "state"),
                   XDG_DATA_HOME=os.path.join(run_dir, "data"), **SIM)
        seen_logs, parts_left, starts = set(), [], 0
        unlisted = set()  # the images in the folder that the journal does not name
        while True:
            had_journal = os.path.exists(journal)
            session = self.start(env, run_dir)
            starts += 1
            if had_journal:
                said = session.wait_for(
                    "the interrupted run on the Message line",
                    lambda: message(session) if message(session).startswith(
                        ("Run interrupted", "The interrupted run")) else None, seconds=30)
                match = INTERRUPTED.fullmatch(said)
                if not match:
                    raise Failure(f"start {self.figures['starts']}: the Message line says "
                                  f"{said!r}")
                self.interrupted.append((self.figures["starts"], said, int(match.group(2))))
                resume = session.find("Resume Run", "push button")
                if not resume.getState().contains(pyatspi.STATE_ENABLED):
                    raise Failure(f"start {self.figures['starts']}: {said!r} and Resume Run "
                                  "is not enabled")
                session.press("Resume Run")
                self.figures["resumed"] += 1
            else:
                if starts > 1:
                    self.figures["started afresh, no journal"] += 1
                    if any(n.endswith(".fts") for n in os.listdir(saves)):
                        self.figures["started afresh over files of the killed start"] += 1
                short = begin_run(session)
            began = time.monotonic()
            if had_journal:
                short = short_exposures(session)
            if not short:
                self.figures["starts with 1 s exposures"] += 1
            if self.figures["kills"] < kills_wanted:
                way = self.next_way(first=starts == 1)
                skip = 0 if starts == 1 else self.rng.choice([0, 0, 1, 2])
                watch = Watch(session, 0.1 if short else 1.0)
                passed = self.let_images_pass(watch, saves, set(os.listdir(saves)), skip)
                before = set(os.listdir(saves))
                killed_at = passed and self.kill_at_instant(watch, way, saves, set(before),
                                                            session.process.pid)
                if killed_at:
                    lived = killed_at - began > 3
                    if session.process.wait() != -signal.SIGKILL:
                        raise Failure(f"the program ended on its own (status "
                                      f"{session.process.returncode})")
                    self.stop(session)
                    after = set(os.listdir(saves))
                    self.figures["kills"] += 1
                    kind, unlisted = self.classify(watch, killed_at, before, after, journal,
                                                   unlisted)
                    self.kinds[f"{kind} [{way}]"] += 1
                    self.check_logs(logs_dir, seen_logs, parts_left, lived)
                    parts_left = sorted(n for n in after - before if n.endswith(".part"))
                    older = sorted(n for n in before if n.endswith(".part"))
                    print(f"[{time.monotonic() - BEGAN:.0f} s] "
                          f"kill {self.figures['kills']} ({way}"
                          + (f", {skip} images after the start" if skip else "")
                          + f"): {kind}; "
                          f"{len([n for n in after if n.endswith('.fts')])} files"
                          + (f", {parts_left} left" if parts_left else "")
                          + (f", {len(older)} temporary files of earlier kills still there"
                             if older else ""), flush=True)
                    continue
            # No more kills (or the run ended first): the run to its end.
            session.wait_for("the end of the run",
                             lambda: "inished" in message(session)
                             and not os.path.exists(journal), seconds=RUN_END_S)
            time.sleep(1.5)  # the log's writer writes every second
            self.stop(session)
            self.check_logs(logs_dir, seen_logs, parts_left, time.monotonic() - began > 3)
            self.runs.append((run_dir, saves, starts))
            return run_dir


def compare(saves, reference, astropy_python):
    """What a run's folder holds against the reference's images: (duplicates, losses, names,
    temporary files left, problems). Duplicates and losses are counted by kind (IMAGETYP and
    FILTER): an image taken twice is one duplicate even when it moved the numbering of all
    after it; names are the file names not the reference's, and the reference's missing."""
    got = folder_images(saves)
    problems = []
    have = collections.Counter(v[:2] for v in got.values())
    want = collections.Counter(v[:2] for v in reference.values())
    duplicates = sum(((have - want)).values())
    losses = sum(((want - have)).values())
    if duplicates:
        problems.append(f"{duplicates} images more than the reference: {dict(have - want)}")
    if losses:
        problems.append(f"{losses} images of the reference's missing: {dict(want - have)}")
    extra, missing = sorted(set(got) - set(reference)), sorted(set(reference) - set(got))
    if extra or missing:
        problems.append(f"names not the reference's: {extra}; the reference's missing: {missing}")
    for name in sorted(set(got) & set(reference)):
        if got[name][:3] != reference[name][:3]:
            problems.append(f"{name} is {got[name][:3]}, the reference's {reference[name][:3]}")
    for name, (_, _, _, problem) in got.items():
        if problem:
            problems.append(f"{name}: {problem}")
    left = temporaries(saves)
    if left:
        problems.append(f"temporary files left in the image folder: {left}")
    others = sorted(n for n in os.listdir(saves) if n not in got and n not in left)
    if others:
        problems.append(f"other files in the image folder: {others}")
    problems += peer_problems(astropy_python, [os.path.join(saves, n) for n in sorted(got)])
    return duplicates, losses, len(extra) + len(missing), left, problems


def check(workdir, start):
    print(f"seed {SEED} (replay with --seed {SEED}), {ARGS.kills} kills, {ARGS.filters} "
          f"filter{'s' if ARGS.filters > 1 else ''}", flush=True)
    rng = random.Random(SEED)

    # 1. The reference, started first: the accessibility bus comes up with it.
    ref_dir = os.path.join(workdir, "reference")
    _, ref_saves = write_run_store(ref_dir, QUANTITIES, interlaced=False, framing_darks=True)
    ref_env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(ref_dir, "config"),
                   XDG_STATE_HOME=os.path.join(ref_dir, "state"),
                   XDG_DATA_HOME=os.path.join(ref_dir, "data"), **SIM)
    reference = start(PROGRAM, ref_env, seconds=RUN_END_S * 3)
    check.bus_children = launcher_children(reference.bus)
    begin_run(reference)

    # 2. The soak, beside it.
    soak = Soak(workdir, reference.desktop, rng)
    try:
        number = 0
        while True:
            number += 1
            soak.one_run(number, ARGS.kills)
            if soak.figures["kills"] >= ARGS.kills:
                break
    except BaseException:
        print("figures so far:", dict(soak.figures), dict(soak.kinds), flush=True)
        raise
    finally:
        if soak.current is not None:
            soak.stop(soak.current)

    reference.wait_for("the end of the reference run",
                       lambda: "inished" in message(reference), seconds=RUN_END_S)
    reference.process.kill()
    reference.process.wait()
    expected = folder_images(ref_saves)
    bad = [f"{n}: {v[3]}" for n, v in expected.items() if v[3]] + \
        [f"temporary file {n}" for n in temporaries(ref_saves)]
    if bad or not expected:
        raise Failure(f"the reference run is not whole: {bad or 'no files'}")
    for number, said, planned in soak.interrupted:
        if planned != len(expected):
            soak.problems.append(f"start {number}: {said!r}, the plan has {len(expected)} images")

    # 3. Each run that ended against the reference.
    totals = collections.Counter()
    for run_dir, saves, starts in soak.runs:
        duplicates, losses, names, left, problems = compare(saves, expected,
                                                            ARGS.astropy_python)
        totals["images"] += len(folder_images(saves))
        totals["duplicates"] += duplicates
        totals["losses"] += losses
        totals["names"] += names
        totals["temporary files left"] += len(left)
        config = os.path.join(run_dir, "config", "Ombrel")
        strays = sorted(n for n in os.listdir(config) if n.startswith("run.json"))
        if strays:
            problems.append(f"left beside the journal: {strays}")
        totals["journal files left"] += len(strays)
        soak.problems += [f"{os.path.basename(run_dir)}: {p}" for p in problems]
        print(f"[{time.monotonic() - BEGAN:.0f} s] {os.path.basename(run_dir)}: {starts} starts, "
              f"{len(folder_images(saves))} images, {duplicates} duplicates, {losses} losses, "
              f"{names} names differing, {len(left)} temporary files left", flush=True)

    f = soak.figures
    figures = (f"seed {SEED}: {f['kills']} kills, {f['starts']} starts ({f['resumed']} resumed, "
               f"{f['started afresh, no journal']} started afresh without a journal, "
               f"{f['started afresh over files of the killed start']} of them over files the "
               f"killed start had saved), {len(soak.runs)} runs of {len(expected)} images ended; "
               f"{totals['images']} images, {totals['duplicates']} duplicates, "
               f"{totals['losses']} losses, {totals['names']} names differing from the "
               f"reference's, {totals['temporary files left']} temporary files "
               f"left, {totals['journal files left']} journal files left; "
               f"{len(soak.logs)} logs of the night checked; kills: "
               + "; ".join(f"{n} {k}" for k, n in sorted(soak.kinds.items()))
               + (f"; {f['starts with 1 s exposures']} starts kept 1 s exposures"
                  if f["starts with 1 s exposures"] else ""))
    if soak.problems:
        raise Failure(figures + "\n  " + "\n  ".join(soak.problems))
    return figures


check.bus_children = []

if __name__ == "__main__":
    status = run_test(check)
    end_processes(check.bus_children)
    sys.exit(status)

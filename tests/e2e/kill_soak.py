#!/usr/bin/env python3
"""A run killed again and again, at random instants, and resumed each time: the program under a
virtual X screen on the simulated camera and wheel, driven through its accessible names.

1. A reference: the plan (14 clear and 14 red images in order, a framing dark before each filter,
   Save All) taken once without interruption, in a scratch folder of its own, by a program
   started beside the soak's. What it saves (names, IMAGETYP and FILTER cards) is what every
   soaked run must save.
2. The soak: the same plan into a fresh folder; Focus Off, Save All, Start Full Frame; the program
   killed with SIGKILL at a random instant, started again, and "Resume Run" pressed once the
   Message line says "Run interrupted at ..." (a start that finds no journal, killed before the
   run's journal was first written, starts the run afresh). The kill instants are chosen so that
   they land in the exposure, in the readout, while the temporary `.part` file of a save is
   being written, right after a file appears (between a save and the journal's write) and at
   uniformly random delays; each is classified by what the folder, the journal and the Message
   line showed. Repeated until a start's run ends ("...inished" and the journal gone).
3. The checks on each run that ended: every image of the reference exactly once, under its name
   with its IMAGETYP and FILTER (extra files counted as duplicates, missing ones as losses);
   every file whole (the size of its header blocks and its data rounded up to 2880-byte blocks,
   and read by astropy when a Python with astropy is given); no temporary file left in the
   image folder (the save's `.<name>.<pid>-<n>.part`, which the next start removes and names in
   its log of the night) and none beside the journal (`run.json.tmp*`); the log of the night of
   every start whole: every line `yyyy-MM-ddTHH:mm:ss.zzz level text` ending in a newline (a
   killed program may lose its last lines, not leave half of one), the time never going back.

The short form (default, for CTest) makes 5 kills; `--kills N` makes N: when a run ends before N
kills, a fresh run of the same plan starts in a new folder, and the kills go on until N are
made; then the last start's run goes to its end. The seed of the kill instants is printed first
(and chosen from the clock unless `--seed` gives it), so that a failure can be replayed with it.
At the end the figures: kills (by what they interrupted), starts (resumed or afresh), images,
duplicates, losses, temporary files left.

Runs inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt); xdotool shortens the
exposures to 0.1 s when it is there (the run then takes half the time).
Usage: kill_soak.py PROGRAM [PYTHON_WITH_ASTROPY] [--kills N] [--seed S]
"""
import argparse
import collections
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

import pyatspi

from accessible import Failure, Session, find, run_test, write_run_store

parser = argparse.ArgumentParser()
parser.add_argument("program")
parser.add_argument("astropy_python", nargs="?")
parser.add_argument("--kills", type=int, default=5)
parser.add_argument("--seed", type=int)
ARGS = parser.parse_args()
PROGRAM = ARGS.program
SEED = ARGS.seed if ARGS.seed is not None else int(time.time() * 1000) % 1000000
BEGAN = time.monotonic()

QUANTITIES = [14, 0, 0, 14, 0, 0]
SIM = dict(OMBREL_PORT="simulator", OMBREL_SIM_WHEEL="lpt1", OMBREL_SIM_EXPOSURE="1",
           OMBREL_SIM_NOISE="0")
# The ways of choosing the instant of a kill: the first kill of a run comes right after its first
# file appears, the others take the ways in a shuffled order, again and again.
WAYS = ["exposure", "readout", "temporary file", "new file", "uniform"]
# Hang guards only: nothing here is asserted about how fast the program is.
START_S = 900
RUN_END_S = 400
EVENT_S = 40

LOG_LINE = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}) (info|warning|error) .*")
INTERRUPTED = re.compile(r"Run interrupted at (\d+) of (\d+) images \(.+\): Resume Run continues it")

# Whether astropy reads each file, verifies it without a warning and finds the frame its header
# promises; one line per file: the path, a tab, "ok" or the problem.
PEER = """
import sys
import warnings
from astropy.io import fits
for path in sys.argv[1:]:
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with fits.open(path, memmap=False) as hdul:
                hdul.verify("exception")
                header, data = hdul[0].header, hdul[0].data
                shape = (header["NAXIS2"], header["NAXIS1"])
                if data is None or data.shape != shape:
                    raise ValueError(f"data {None if data is None else data.shape}, not {shape}")
        print(path + "\\tok")
    except Exception as error:
        print(path + "\\t" + type(error).__name__ + ": " + str(error).replace("\\n", " "))
"""


# --- the files ---

def card_value(card):
    """The value of a FITS header card, a string's without its quotes."""
    text = card[10:].strip()
    if text.startswith("'"):
        value, i = "", 1
        while i < len(text):
            if text[i] == "'":
                if text[i + 1:i + 2] == "'":
                    value += "'"
                    i += 2
                    continue
                break
            value += text[i]
            i += 1
        return value.rstrip()
    return text.split("/", 1)[0].strip()


def read_fits(path):
    """(cards, problem): the header's keyword values, and what is wrong with the file's size
    (None when it is that of its header blocks and its data in whole 2880-byte blocks)."""
    with open(path, "rb") as f:
        data = f.read()
    cards, end = {}, None
    for at in range(0, len(data) - 79, 80):
        card = data[at:at + 80].decode("ascii", "replace")
        keyword = card[:8].strip()
        if keyword == "END":
            end = (at // 2880 + 1) * 2880
            break
        if card[8:10] == "= " and keyword not in cards:
            cards[keyword] = card_value(card)
    if end is None:
        return cards, f"no END card in its {len(data)} bytes"
    try:
        pixels = abs(int(cards["BITPIX"])) // 8 * int(cards["NAXIS1"]) * int(cards["NAXIS2"])
    except (KeyError, ValueError):
        return cards, "no BITPIX, NAXIS1 or NAXIS2"
    whole = end + (pixels + 2879) // 2880 * 2880
    if len(data) != whole:
        return cards, f"{len(data)} bytes, a whole file of its frame has {whole}"
    return cards, None


def folder_images(saves):
    """name -> (IMAGETYP, FILTER, NAXIS1 x NAXIS2, size problem) of every .fts file there."""
    found = {}
    for name in sorted(os.listdir(saves)):
        if name.endswith(".fts") and not name.startswith("."):
            cards, problem = read_fits(os.path.join(saves, name))
            found[name] = (cards.get("IMAGETYP"), cards.get("FILTER"),
                           f"{cards.get('NAXIS1')} x {cards.get('NAXIS2')}", problem)
    return found


def temporaries(saves):
    return sorted(n for n in os.listdir(saves) if n.endswith(".part"))


def journal_names(journal):
    """The file names the journal lists, or None when there is no journal."""
    try:
        with open(journal) as f:
            return [image["file"] for image in json.load(f)["images"]]
    except FileNotFoundError:
        return None
    except (ValueError, KeyError, TypeError) as error:
        raise Failure(f"the journal {journal} cannot be read after a kill: {error}")


def check_log(path):
    """What is wrong with a log of the night: a line not whole or not of the form, the time
    going back. Empty when it is in order."""
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    if data and not data.endswith(b"\n"):
        cut = data.rsplit(b"\n", 1)[-1]
        problems.append(f"its last line is cut: {cut[:80]!r}")
    last = None
    for number, raw in enumerate(data.split(b"\n")[:-1], 1):
        try:
            line = raw.decode("utf-8")
        except UnicodeDecodeError:
            problems.append(f"line {number} is no UTF-8: {raw[:80]!r}")
            continue
        match = LOG_LINE.fullmatch(line)
        if not match:
            problems.append(f"line {number} is not a log line: {line[:80]!r}")
            continue
        if last is not None and match.group(1) < last:
            problems.append(f"line {number} goes back in time: {match.group(1)} after {last}")
        last = match.group(1)
    return problems


# --- the program ---

class Start(Session):
    """One more start of the program, on the accessibility bus the first session brought up
    (one bus for all: a bus per start would leave one behind at each kill). Found on the bus by
    its process id, as other programs of the same name may be there."""

    def __init__(self, program, env, desktop, log, seconds=START_S):
        self.deadline = time.monotonic() + seconds
        self.bus = None
        self.desktop = desktop
        env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        self.log = log
        self.process = subprocess.Popen([program], env=env, stdout=log, stderr=log)
        try:
            self.app = self.wait_for("program on the accessibility bus", self._ombrel)
            self.wait_for("Messages line", lambda: find(self.app, "Messages"))
        except Failure:
            self.close()
            raise

    def close(self):
        super().close()
        self.log.close()

    def _ombrel(self):
        for i in range(self.desktop.childCount):
            app = self.desktop.getChildAtIndex(i)
            try:
                if (app is not None and app.name == "Ombrel"
                        and app.get_process_id() == self.process.pid):
                    return app
            except Exception:  # an application that went away while we looked
                continue
        return None


def message(session):
    """The Message line's text, read from its node found once (a search of the whole tree at
    every look would load the program and the bus while it is timed)."""
    node = getattr(session, "messages_node", None)
    try:
        if node is None:
            node = session.messages_node = session.find("Messages")
        text = node.queryText()
        return text.getText(0, text.characterCount) or ""
    except Exception:  # the node went away: found again at the next look
        session.messages_node = None
        return ""


def begin_run(session):
    """A fresh run: the focus display off, Save All set, Start Full Frame."""
    if find(session.app, "Focus Off", "push button") is not None:
        session.press("Focus Off")
    save_all = session.find("Save All", "check box")
    if not save_all.getState().contains(pyatspi.STATE_CHECKED):
        session.press("Save All", "check box")
    session.press("Start Full Frame")


def short_exposures(session):
    """The full frame's time scale to 10ths, so that the exposures take 0.1 s: the list opened
    through its accessible action, the keys go to it once it shows. Only to save time: when it
    does not take, the run goes on with exposures of a second."""
    if shutil.which("xdotool") is None:
        return False
    panel = session.find("Full Frame Exposures", "panel")
    for _ in range(3):
        combo = None
        for i in range(panel.childCount):
            child = panel.getChildAtIndex(i)
            if child is not None and child.getRoleName() == "combo box":
                combo = child
        if combo is None:
            return False
        if (session.text_of("Full frame exposure") or "").startswith("0.10"):
            return True
        combo.queryAction().doAction(0)  # ShowMenu
        listed = combo.getChildAtIndex(0)
        end = time.monotonic() + 5
        while time.monotonic() < end and not (
                listed.getState().contains(pyatspi.STATE_SHOWING)
                and combo.getState().contains(pyatspi.STATE_EXPANDED)):
            time.sleep(0.05)
        if not listed.getState().contains(pyatspi.STATE_SHOWING):
            continue
        rows = [listed.getChildAtIndex(i).name for i in range(listed.childCount)]
        steps = rows.index("10ths") - rows.index(combo.name) if combo.name in rows else 1
        keys = ["Down"] * max(0, steps) + ["Up"] * max(0, -steps) + ["Return"]
        subprocess.run(["xdotool", "key"] + keys, check=False)
        end = time.monotonic() + 3
        while time.monotonic() < end:
            if (session.text_of("Full frame exposure") or "").startswith("0.10"):
                return True
            time.sleep(0.05)
    return False


def launcher_children(bus):
    """The processes the accessibility bus launcher started (its bus): they outlive it."""
    children = []
    try:
        for task in os.listdir(f"/proc/{bus.pid}/task"):
            with open(f"/proc/{bus.pid}/task/{task}/children") as f:
                children += [int(pid) for pid in f.read().split()]
    except OSError:
        pass
    return children


# --- the soak ---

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
            self.ways = WAYS[:]
            self.rng.shuffle(self.ways)
        return self.ways.pop()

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

    def wait_for_instant(self, watch, way, saves, known):
        """Waits for the instant this way chooses; False when the run ended first."""
        end = time.monotonic() + EVENT_S
        if way == "uniform":
            at = time.monotonic() + self.rng.uniform(0.3, 7.0)
            while time.monotonic() < at:
                if "inished" in watch.poll():
                    return False
                time.sleep(0.05)
            return True
        if way in ("exposure", "readout"):
            # The moment the Message line turns to "Integrating ...", then a moment within the
            # exposure, or past it in the readout (over a second) that ends in the save.
            while time.monotonic() < end:
                before = watch.text
                said = watch.poll()
                if "inished" in said:
                    return False
                if said.startswith("Integrating") and said != before:
                    start = watch.since
                    if way == "exposure":
                        delay = self.rng.uniform(0, 0.6 * watch.exposure)
                    else:
                        delay = watch.exposure + self.rng.uniform(0.1, 1.3)
                    time.sleep(max(0.0, start + delay - time.monotonic()))
                    return True
                time.sleep(0.01)
            raise Failure(f"no new 'Integrating' on the Message line within {EVENT_S} s")
        # A save: first its temporary file, then (for "new file") the file under its name,
        # looked for without a pause, so that the kill comes between the rename and the
        # journal's write (a few milliseconds). The Message line is not read meanwhile (its
        # answer may take longer than that); a run that ended would leave no new file.
        while time.monotonic() < end:
            names = os.listdir(saves)
            if any(n not in known and n.endswith((".part", ".fts")) for n in names):
                break
            if time.monotonic() - watch.asked > 5 and "inished" in watch.poll():
                return False
            time.sleep(0.0005)
        else:
            raise Failure(f"no new file in {saves} within {EVENT_S} s")
        if way == "temporary file":
            time.sleep(self.rng.uniform(0, 0.001))
            return True
        while time.monotonic() < end:
            if any(n not in known and n.endswith(".fts") for n in os.listdir(saves)):
                return True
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
                begin_run(session)
            began = time.monotonic()
            short = short_exposures(session)
            if not short:
                self.figures["starts with 1 s exposures"] += 1
            if self.figures["kills"] < kills_wanted:
                way = self.next_way(first=starts == 1)
                before = set(os.listdir(saves))
                watch = Watch(session, 0.1 if short else 1.0)
                if self.wait_for_instant(watch, way, saves, before):
                    lived = time.monotonic() - began > 3
                    if session.process.poll() is not None:
                        raise Failure(f"the program ended on its own (status "
                                      f"{session.process.returncode})")
                    killed_at = time.monotonic()
                    self.stop(session)
                    after = set(os.listdir(saves))
                    self.figures["kills"] += 1
                    kind, unlisted = self.classify(watch, killed_at, before, after, journal,
                                                   unlisted)
                    self.kinds[f"{kind} [{way}]"] += 1
                    self.check_logs(logs_dir, seen_logs, parts_left, lived)
                    parts_left = [n for n in after if n.endswith(".part")]
                    print(f"[{time.monotonic() - BEGAN:.0f} s] "
                          f"kill {self.figures['kills']} ({way}): {kind}; "
                          f"{len([n for n in after if n.endswith('.fts')])} files"
                          + (f", {parts_left} left" if parts_left else ""), flush=True)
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
    if astropy_python and got:
        read = subprocess.run([astropy_python, "-c", PEER] +
                              [os.path.join(saves, n) for n in sorted(got)],
                              capture_output=True, text=True, timeout=300)
        lines = [line.split("\t", 1) for line in read.stdout.splitlines() if "\t" in line]
        if len(lines) != len(got):
            problems.append(f"astropy answered for {len(lines)} of {len(got)} files: "
                            f"{read.stderr.strip()[-300:]}")
        problems += [f"astropy: {os.path.basename(p)}: {why}" for p, why in lines if why != "ok"]
    return duplicates, losses, len(extra) + len(missing), left, problems


def check(workdir, start):
    print(f"seed {SEED} (replay with --seed {SEED}), {ARGS.kills} kills", flush=True)
    rng = random.Random(SEED)

    # 1. The reference, started first: the accessibility bus comes up with it.
    ref_dir = os.path.join(workdir, "reference")
    _, ref_saves = write_run_store(ref_dir, QUANTITIES, interlaced=False, framing_darks=True)
    ref_env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(ref_dir, "config"),
                   XDG_STATE_HOME=os.path.join(ref_dir, "state"),
                   XDG_DATA_HOME=os.path.join(ref_dir, "data"), **SIM)
    reference = start(PROGRAM, ref_env, seconds=START_S)
    check.bus_children = launcher_children(reference.bus)
    begin_run(reference)
    short_exposures(reference)

    # 2. The soak, beside it.
    soak = Soak(workdir, reference.desktop, rng)
    try:
        number = 0
        while True:
            number += 1
            soak.one_run(number, ARGS.kills)
            if soak.figures["kills"] >= ARGS.kills:
                break
    finally:
        if soak.current is not None:
            soak.stop(soak.current)
        print("figures so far:", dict(soak.figures), dict(soak.kinds), flush=True)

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
        print(f"[{time.monotonic() - BEGAN:.0f} s] {os.path.basename(run_dir)}: {starts} starts, {len(folder_images(saves))} "
              f"images, {duplicates} duplicates, {losses} losses, {names} names differing, "
              f"{len(left)} temporary files left", flush=True)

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
    # The bus the launcher started outlives it (and the session): it ends with the test.
    for pid in check.bus_children:
        try:
            os.kill(pid, 9)
        except ProcessLookupError:
            pass
    sys.exit(status)

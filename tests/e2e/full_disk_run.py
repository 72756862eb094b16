#!/usr/bin/env python3
"""Runs on a full disk: the program under openbox on a virtual X screen, on the simulated camera
and wheel, saving onto a small file system of its own (a tmpfs of a few megabytes mounted for
the test), driven through its accessible names and, for File > Exit, the keyboard.

0. A run of six clear images (Save All, no framing darks) into an ordinary folder: what it saves
   (names, IMAGETYP and FILTER cards) is what every run below must save, and its files' size
   sizes the filler.
1. The same run onto the tmpfs, with a filler file beside the save folder that leaves room for
   three images and not four. The fourth save fails: the Message line says in red "Not saved",
   the file IMG-00004 and the system's reason "No space left on device"; the run pauses (the
   start button offers a start again, and no file comes); no temporary `.part` file and no part
   of IMG-00004 is left on the tmpfs; the run's journal (on the ordinary disk) names three
   images. The filler removed, the start button: the run goes on and ends, and the folder holds
   the reference's six images once each, whole, and nothing else.
2. The same failure, then File > Exit (Yes); the space freed, the next start says "Run
   interrupted at 3 of 6 images" and Resume Run takes the run to its end: the six images once.
3. The journal's folder on a full file system: the settings' folder (XDG_CONFIG_HOME, where the
   journal lives) on a tiny tmpfs that is filled up once the run has saved its first image. The
   program does not end; the journal's failure is said in red (an error line of the log of the
   night, which keeps every Message-line text, red ones as errors) with the system's reason;
   the space freed, the run ends with the six images once, and no journal or journal
   temporary file is left.

Mounting needs root, or a user and mount namespace: when not root, the script runs itself again
under `unshare -rm` (with a session bus of that namespace's own); when neither can mount, it
says why and exits with 77 (a skip for CTest). Every tmpfs is unmounted at the end.
Runs inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt).
Usage: full_disk_run.py PROGRAM [PYTHON_WITH_ASTROPY]
"""
import errno
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

import window_positions
from accessible import Failure, channel, picture_of, run_test, write_run_store
from run_helpers import (SIM, Start, begin_run, check_log, end_processes, folder_images,
                         journal_names, launcher_children, message, peer_problems,
                         start_stop_button, temporaries)
from window_positions import exit_from_menu, window_manager

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else None
ASTROPY_PYTHON = sys.argv[2] if len(sys.argv) > 2 else None
NAMESPACE = "OMBREL_E2E_MOUNT_NAMESPACE"
SKIP = 77

QUANTITIES = [6, 0, 0, 0, 0, 0]
# Hang guards only: nothing here is asserted about how fast the program is.
RUN_S = 200
# How long a paused run is watched for a file it should not take.
PAUSE_WATCH_S = 6


# --- mounting ---

def mount(folder, size):
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0755", "tmpfs",
                           folder], capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure(f"a tmpfs cannot be mounted on {folder}: {done.stderr.strip()}")
    mount.mounted.append(folder)


mount.mounted = []


def unmount_all():
    problems = []
    while mount.mounted:
        folder = mount.mounted.pop()
        done = subprocess.run(["umount", folder], capture_output=True, text=True)
        if done.returncode != 0:
            lazy = subprocess.run(["umount", "-l", folder], capture_output=True, text=True)
            problems.append(f"{folder}: {done.stderr.strip()}"
                            + ("" if lazy.returncode == 0 else f"; {lazy.stderr.strip()}"))
    return problems


def mount_refused():
    """None when a tmpfs can be mounted here, else why not."""
    probe = tempfile.mkdtemp(prefix="ombrel-mount-")
    try:
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", probe],
                              capture_output=True, text=True)
        if done.returncode != 0:
            return done.stderr.strip() or f"mount exited with {done.returncode}"
        subprocess.run(["umount", probe], check=False)
        return None
    except OSError as error:
        return str(error)
    finally:
        os.rmdir(probe)


def free_bytes(folder):
    st = os.statvfs(folder)
    return st.f_bavail * st.f_frsize


def fill(folder, leave):
    """A filler file in folder that leaves `leave` bytes free (to the page), or as little as
    the file system allows when leave is 0."""
    path = os.path.join(folder, "filler")
    chunk = b"\0" * 65536
    with open(path, "wb") as f:
        try:
            while True:
                want = free_bytes(folder) - leave
                if want <= 0:
                    break
                f.write(chunk[:min(len(chunk), want)])
                f.flush()
                os.fsync(f.fileno())
        except OSError as error:
            if error.errno != errno.ENOSPC or leave:
                raise
    return path


# --- the checks ---

def red_text(session, workdir, label):
    """Whether the Message line's text is painted red (many red pixels, next to no green)."""
    shot = picture_of(session.find("Messages"), workdir, label)
    red, green = channel(shot, "R"), channel(shot, "G")
    reds = sum(1 for r, g in zip(red, green) if r > 150 and g < 100)
    greens = sum(1 for r, g in zip(red, green) if g > 150 and r < 100)
    return reds >= 20 and greens * 10 < reds, f"{reds} red and {greens} green pixels"


def same_as_reference(saves, expected, what):
    """What differs between a run's folder and the reference's images."""
    got = folder_images(saves)
    problems = []
    if {n: v[:3] for n, v in got.items()} != {n: v[:3] for n, v in expected.items()}:
        problems.append(f"{what}: the folder holds {sorted((n, v[:2]) for n, v in got.items())}, "
                        f"the reference {sorted((n, v[:2]) for n, v in expected.items())}")
    problems += [f"{what}: {n}: {v[3]}" for n, v in got.items() if v[3]]
    others = sorted(set(os.listdir(saves)) - set(got))
    if others:
        problems.append(f"{what}: other files in the folder: {others}")
    problems += [f"{what}: {p}" for p in
                 peer_problems(ASTROPY_PYTHON, [os.path.join(saves, n) for n in sorted(got)])]
    return problems


def logs_in_order(state, what):
    logs = os.path.join(state, "Ombrel", "logs")
    names = sorted(os.listdir(logs)) if os.path.isdir(logs) else []
    problems = [f"{what}: no log of the night"] if not names else []
    for name in names:
        problems += [f"{what}: {name}: {p}" for p in check_log(os.path.join(logs, name))]
    return problems, names


def log_text(state):
    logs = os.path.join(state, "Ombrel", "logs")
    text = ""
    for name in sorted(os.listdir(logs)) if os.path.isdir(logs) else []:
        with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
            text += f.read()
    return text


# --- the runs ---

class Disk:
    def __init__(self, workdir, desktop, env):
        self.workdir = workdir
        self.desktop = desktop
        self.base_env = env
        self.sessions = []
        self.problems = []

    def start(self, env, folder):
        log = open(os.path.join(folder, f"program-{len(self.sessions) + 1}.txt"), "wb")
        session = Start(PROGRAM, env, self.desktop, log)
        self.sessions.append(session)
        return session

    def close_all(self):
        for session in self.sessions:
            session.close()

    def case(self, name):
        folder = os.path.join(self.workdir, name)
        ini, _ = write_run_store(folder, QUANTITIES, interlaced=False, framing_darks=False)
        env = dict(self.base_env, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                   XDG_STATE_HOME=os.path.join(folder, "state"),
                   XDG_DATA_HOME=os.path.join(folder, "data"), **SIM)
        journal = os.path.join(folder, "config", "Ombrel", "run.json")
        return folder, ini, env, journal

    def on_tmpfs(self, folder, ini, alloc):
        """The save folder moved onto a tmpfs mounted at folder/disk, with a filler there that
        leaves room for three images and not four; returns (the tmpfs, the save folder)."""
        disk = os.path.join(folder, "disk")
        os.makedirs(disk)
        mount(disk, 12 * alloc)
        saves = os.path.join(disk, "images")
        os.makedirs(saves)
        with open(ini) as f:
            text = f.read()
        old = os.path.join(folder, "images") + "/"
        with open(ini, "w") as f:
            f.write(text.replace(f"SaveFiles={old}\n", f"SaveFiles={saves}/\n"))
        fill(disk, 3 * alloc + alloc // 2)
        left = free_bytes(disk)
        if not 3 * alloc <= left < 4 * alloc:
            raise Failure(f"the filler leaves {left} bytes on the tmpfs, not room for exactly "
                          f"three images of {alloc} bytes")
        return disk, saves

    def fourth_fails(self, session, saves, journal, what, picture=False):
        """The run up to its failed fourth save, and what must hold then."""
        said = session.wait_for("a failed save on the Message line",
                                lambda: message(session) if "Not saved" in message(session)
                                else None, seconds=RUN_S)
        is_red = red_text(session, self.workdir, f"{what}-not-saved") if picture else None
        for words in ("Not saved", "IMG-00004", "No space left on device"):
            if words not in said:
                self.problems.append(f"{what}: the Message line says {said!r}, without "
                                     f"{words!r}")
        if is_red is not None and not is_red[0]:
            self.problems.append(f"{what}: {said!r} is not red ({is_red[1]})")
        # Paused: the start button offers a start, and no file comes.
        caption = start_stop_button(session).name
        if not caption.startswith("Start"):
            self.problems.append(f"{what}: after the failed save the start button says "
                                 f"{caption!r}")
        time.sleep(PAUSE_WATCH_S)
        names = sorted(os.listdir(saves))
        images = [n for n in names if n.endswith(".fts") and not n.startswith(".")]
        if len(images) != 3:
            self.problems.append(f"{what}: the paused run's folder holds {names}, not three "
                                 "images")
        strays = [n for n in names if n not in images]
        if strays:
            self.problems.append(f"{what}: left on the full tmpfs: {strays}")
        if any("IMG-00004" in n for n in names):
            self.problems.append(f"{what}: a part of IMG-00004 is left: {names}")
        listed = journal_names(journal)
        if listed is None or len(listed) != 3:
            self.problems.append(f"{what}: after the failed save the journal names {listed}")
        if session.process.poll() is not None:
            raise Failure(f"{what}: the program ended (status {session.process.returncode})")
        return (f"{said!r}" + (f" ({is_red[1]})" if is_red is not None else "")
                + f", paused ({caption!r}), the journal naming {listed}")

    def run_to_end(self, session, journal, what):
        session.wait_for(f"the end of the run ({what})",
                         lambda: "inished" in message(session) and not os.path.exists(journal),
                         seconds=RUN_S)


def check(workdir, start):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "wm-config"))
    try:
        with window_manager(env):
            return runs(workdir, start, env)
    except window_positions.Failure as failure:
        raise Failure(str(failure))
    finally:
        problems = unmount_all()
        if problems:
            print("not unmounted:", problems)


def runs(workdir, start, env):
    # 0. The reference, on an ordinary folder; its program brings up the accessibility bus.
    ref = os.path.join(workdir, "reference")
    _, ref_saves = write_run_store(ref, QUANTITIES, interlaced=False, framing_darks=False)
    ref_env = dict(env, XDG_CONFIG_HOME=os.path.join(ref, "config"),
                   XDG_STATE_HOME=os.path.join(ref, "state"),
                   XDG_DATA_HOME=os.path.join(ref, "data"), **SIM)
    first = start(PROGRAM, ref_env, seconds=RUN_S * 6)
    check.bus_children = launcher_children(first.bus)
    begin_run(first)
    first.wait_for("the end of the reference run",
                   lambda: "inished" in message(first) and not os.path.exists(
                       os.path.join(ref, "config", "Ombrel", "run.json")), seconds=RUN_S)
    first.process.kill()
    first.process.wait()
    expected = folder_images(ref_saves)
    sizes = {os.path.getsize(os.path.join(ref_saves, n)) for n in expected}
    bad = [f"{n}: {v[3]}" for n, v in expected.items() if v[3]]
    if len(expected) != 6 or len(sizes) != 1 or bad:
        raise Failure(f"the reference run saved {sorted(expected)} of sizes {sizes}: {bad}")
    page = os.sysconf("SC_PAGE_SIZE")
    size = sizes.pop()
    alloc = (size + page - 1) // page * page
    disk = Disk(workdir, first.desktop, env)
    try:
        return cases(disk, expected, size, alloc, env)
    finally:
        disk.close_all()


def cases(disk, expected, size, alloc, env):
    done = [f"reference: {sorted(expected)} of {size} bytes each"]

    # 1. The fourth save fails; the space freed, the start button goes on.
    folder, ini, run_env, journal = disk.case("continued")
    tmpfs, saves = disk.on_tmpfs(folder, ini, alloc)
    session = disk.start(run_env, folder)
    begin_run(session)
    failed = disk.fourth_fails(session, saves, journal, "continued", picture=True)
    os.remove(os.path.join(tmpfs, "filler"))
    start_stop_button(session).queryAction().doAction(0)
    disk.run_to_end(session, journal, "continued")
    session.close()
    wrong = same_as_reference(saves, expected, "continued")
    disk.problems += wrong
    problems, _ = logs_in_order(run_env["XDG_STATE_HOME"], "continued")
    disk.problems += problems
    unmount_all()
    done.append(f"continued: {failed}; after the space was freed "
                + ("the six images once" if not wrong else "not the reference's images"))

    # 2. The fourth save fails; Exit; the space freed, the next start resumes.
    folder, ini, run_env, journal = disk.case("resumed")
    tmpfs, saves = disk.on_tmpfs(folder, ini, alloc)
    session = disk.start(run_env, folder)
    begin_run(session)
    failed = disk.fourth_fails(session, saves, journal, "resumed")
    exit_from_menu(session, run_env)
    try:
        status = session.process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end within 30 s of File > Exit, Yes")
    if status != 0:
        disk.problems.append(f"resumed: File > Exit ended the program with status {status}")
    listed = journal_names(journal)
    if listed is None or len(listed) != 3:
        disk.problems.append(f"resumed: after Exit the journal names {listed}")
    os.remove(os.path.join(tmpfs, "filler"))
    session = disk.start(run_env, folder)
    said = session.wait_for("the interrupted run on the Message line",
                            lambda: message(session) if message(session).startswith(
                                ("Run interrupted", "The interrupted run")) else None,
                            seconds=30)
    if not said.startswith("Run interrupted at 3 of 6 images"):
        raise Failure(f"resumed: the next start says {said!r}")
    resume = session.find("Resume Run", "push button")
    if not resume.getState().contains(pyatspi.STATE_ENABLED):
        raise Failure(f"resumed: {said!r}, and Resume Run is not enabled")
    session.press("Resume Run")
    disk.run_to_end(session, journal, "resumed")
    session.close()
    wrong = same_as_reference(saves, expected, "resumed")
    disk.problems += wrong
    problems, _ = logs_in_order(run_env["XDG_STATE_HOME"], "resumed")
    disk.problems += problems
    unmount_all()
    done.append(f"resumed: {failed}; File > Exit; the next start said {said!r}, Resume Run: "
                + ("the six images once" if not wrong else "not the reference's images"))

    # 3. The journal's folder full.
    folder = os.path.join(disk.workdir, "journal")
    config = os.path.join(folder, "config")
    os.makedirs(config)
    mount(config, 64 * 1024)
    _, _, run_env, journal = disk.case("journal")
    saves = os.path.join(folder, "images")
    session = disk.start(run_env, folder)
    begin_run(session)
    session.wait_for("the first image and the journal",
                     lambda: any(n.endswith(".fts") for n in os.listdir(saves))
                     and os.path.exists(journal), seconds=RUN_S)
    filler = fill(config, 0)
    full_at = len(os.listdir(saves))
    session.wait_for("two more images on the full disk",
                     lambda: len([n for n in os.listdir(saves) if n.endswith(".fts")])
                     >= full_at + 2 or "inished" in message(session), seconds=RUN_S)
    if session.process.poll() is not None:
        raise Failure(f"journal: the program ended with its journal's disk full (status "
                      f"{session.process.returncode})")
    os.remove(filler)
    disk.run_to_end(session, journal, "journal")
    time.sleep(1.5)  # the log's writer writes every second
    alive = session.process.poll() is None
    session.close()
    if not alive:
        disk.problems.append("journal: the program ended before the test closed it")
    errors = [line for line in log_text(run_env["XDG_STATE_HOME"]).splitlines()
              if " error " in line and "run journal" in line]
    if not errors:
        disk.problems.append("journal: no red message about the run journal in the log of "
                             "the night")
    elif not any("No space left on device" in line for line in errors):
        disk.problems.append(f"journal: the journal's failure without the system's reason: "
                             f"{errors[0]}")
    wrong = same_as_reference(saves, expected, "journal")
    disk.problems += wrong
    left = sorted(n for n in os.listdir(os.path.dirname(journal)) if n.startswith("run.json"))
    if left:
        disk.problems.append(f"journal: left beside the journal: {left}")
    if temporaries(saves):
        disk.problems.append(f"journal: temporary files left: {temporaries(saves)}")
    problems, _ = logs_in_order(run_env["XDG_STATE_HOME"], "journal")
    disk.problems += problems
    unmount_all()
    done.append(f"journal: its disk full after {full_at} images, {len(errors)} red journal "
                f"messages ({errors[0].split(' ', 2)[2][:120] if errors else None!r}), the "
                "program went on: "
                + ("the six images once" if not wrong else "not the reference's images"))

    summary = "\n  ".join(done)
    if disk.problems:
        raise Failure(summary + "\n  " + "\n  ".join(disk.problems))
    return summary


check.bus_children = []


def main():
    if PROGRAM is None:
        print(__doc__)
        return 2
    inside = os.environ.get(NAMESPACE) == "1"
    why = mount_refused() if inside or os.geteuid() == 0 else "not root"
    if why is None:
        status = run_test(check)
        end_processes(check.bus_children)
        return status
    if inside:
        print(f"SKIP: no tmpfs can be mounted in a user and mount namespace either: {why}")
        return SKIP
    # The script again in a user and mount namespace of its own, where it may mount; with a
    # session bus of that namespace (the one outside would not know its user).
    if shutil.which("unshare") is None:
        print(f"SKIP: no tmpfs can be mounted ({why}), and there is no unshare")
        return SKIP
    probe = tempfile.mkdtemp(prefix="ombrel-mount-")
    try:
        tried = subprocess.run(["unshare", "-rm", "sh", "-c",
                                f"mount -t tmpfs -o size=64k tmpfs {probe} && umount {probe}"],
                               capture_output=True, text=True)
    finally:
        os.rmdir(probe)
    if tried.returncode != 0:
        print(f"SKIP: no tmpfs can be mounted ({why}), nor under unshare -rm: "
              f"{tried.stderr.strip()}")
        return SKIP
    print(f"mounting needs a user and mount namespace here ({why}): running under unshare -rm",
          flush=True)
    return subprocess.run(["unshare", "-rm", "dbus-run-session", "--", sys.executable,
                           os.path.abspath(__file__)] + sys.argv[1:],
                          env=dict(os.environ, **{NAMESPACE: "1"})).returncode


if __name__ == "__main__":
    sys.exit(main())

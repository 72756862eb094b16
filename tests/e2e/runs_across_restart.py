#!/usr/bin/env python3
"""Two runs into one save folder across a restart, and an Exit whose settings cannot be saved:
the program under openbox on a virtual X screen, driven through its accessible names and, for
the menus and the question boxes, the keyboard.

1. First start (Homeyer wheel on LPT1): a run of one clear image and one through the dark
   position, IMG-00001M and IMG-00001D; File > Exit, Yes. The settings remember the wheel at
   the dark position.
2. While the program is closed the wheel comes to rest at the clear filter: the simulated wheel
   of every start stands at position 1 here (OMBREL_SIM_WHEEL makes it before the settings are
   read), whatever the settings remember.
3. Second start: an interlaced run with framing darks, quantities 1 and 1. Every file of the
   first run is kept byte for byte, the new run numbers on past them (IMG-00002MD, IMG-00002M,
   IMG-00002F) and says so, and its dark holds no star.
4. The settings' folder is made unwritable (a plain file in its place): File > Exit, Yes brings
   a box naming the file; Stay keeps the program as it was; the next Exit and Quit Anyway end it.

Runs inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt).
Usage: runs_across_restart.py PROGRAM PYTHON_WITH_ASTROPY [PICTURE_FOLDER]
(pictures of the screen after the second run and with the settings box up, for the README)
"""
import hashlib
import os
import shutil
import subprocess
import sys
import time

from accessible import Failure, run_test, write_run_store
from window_positions import exit_from_menu, find_window, tool, window_manager

PROGRAM = sys.argv[1]
ASTROPY_PYTHON = sys.argv[2]
PICTURES = sys.argv[3] if len(sys.argv) > 3 else None

FIRST = ["IMG-00001D.fts", "IMG-00001M.fts"]
SECOND = ["IMG-00002MD.fts", "IMG-00002M.fts", "IMG-00002F.fts"]

# How far the brightest pixels stand above the sky: stars make it large, a dark frame's bias and
# few hot pixels do not.
MEASURE = """
import sys
import numpy
from astropy.io import fits
for name in sys.argv[1:]:
    data = fits.getdata(name).astype(float)
    print(name, int(numpy.percentile(data, 99.9) - numpy.median(data)))
"""

def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def set_keys(path, values):
    """Rewrites `key=value` lines of the Settings store (the keys exist)."""
    with open(path) as f:
        lines = f.read().split("\n")
    for i, line in enumerate(lines):
        key = line.split("=", 1)[0]
        if key in values:
            lines[i] = f"{key}={values[key]}"
    with open(path, "w") as f:
        f.write("\n".join(lines))


def stored(path, key):
    with open(path) as f:
        for line in f:
            if line.split("=", 1)[0] == key:
                return line.split("=", 1)[1].strip()
    return None


def take_run(session, saves, count):
    """Presses start with the focus display off and "Save All" set, and waits for the run's
    `count` files and its last words ("Finished. Last ", "Image Run finished" and the like)."""
    session.press("Focus Off")
    session.press("Save All", "check box")
    session.press("Start Full Frame")
    session.wait_for("the end of the run",
                     lambda: "inished" in (session.text_of("Messages") or "")
                     and len(os.listdir(saves)) >= count, seconds=150)


def activate(window, env):
    """Gives the window the keyboard; asked again while the window manager is still taking it
    on (a window just mapped may not be activatable for a moment)."""
    deadline = time.monotonic() + 10
    while True:
        done = subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], env=env,
                              capture_output=True, text=True, timeout=10)
        if done.returncode == 0 and "error" not in done.stderr:
            return
        if time.monotonic() > deadline:
            raise Failure(f"window {window} could not be activated: {done.stderr.strip()}")
        time.sleep(0.2)


def picture(name):
    if PICTURES:
        os.makedirs(PICTURES, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(PICTURES, name)], check=True)


def answer_settings_box(session, env, key):
    box = find_window("Settings not saved", env, pid=session.process.pid)
    activate(box, env)
    time.sleep(0.3)
    picture("settings-not-saved.png")
    tool(["xdotool", "key", "--clearmodifiers", key], env)


def check(workdir, start):
    ini, saves = write_run_store(workdir, [1, 0, 1, 0, 0, 0], interlaced=False,
                                 framing_darks=False)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"),
               OMBREL_PORT="simulator", OMBREL_SIM_WHEEL="lpt1", OMBREL_SIM_EXPOSURE="2",
               OMBREL_SIM_NOISE="0")
    with window_manager(env):
        return both_starts(workdir, start, saves, ini, env)


def both_starts(workdir, start, saves, ini, env):
    # 1. The first night's run, ending at the dark position.
    first = start(PROGRAM, env, seconds=170)
    take_run(first, saves, 2)
    if sorted(os.listdir(saves)) != FIRST:
        raise Failure(f"the first run saved {sorted(os.listdir(saves))}, not {FIRST}")
    kept = {name: digest(os.path.join(saves, name)) for name in FIRST}
    exit_from_menu(first, env)
    if first.process.wait(timeout=20) != 0:
        raise Failure("the first start did not end cleanly")
    if stored(ini, "currentFilter") != "3":
        raise Failure(f"the wheel is remembered at {stored(ini, 'currentFilter')}, not 3")

    # 3. The next night: interlaced with framing darks into the same folder.
    set_keys(ini, {"QTY1": "1", "QTY2": "1", "QTY3": "0", "CycleFilters": "1",
                   "PeriodicDarks": "1"})
    second = start(PROGRAM, env, seconds=170)
    take_run(second, saves, 5)
    picture("second-run.png")
    files = sorted(os.listdir(saves))
    if files != sorted(FIRST + SECOND):
        raise Failure(f"the folder holds {files}, not {sorted(FIRST + SECOND)}")
    for name, sha in kept.items():
        if digest(os.path.join(saves, name)) != sha:
            raise Failure(f"{name} of the first run was replaced")
    start_box = second.text_of("Start number")
    if start_box != "1":
        raise Failure(f"the Start box shows {start_box!r}, not 1")
    measured = subprocess.run([ASTROPY_PYTHON, "-c", MEASURE] +
                              [os.path.join(saves, f) for f in SECOND],
                              capture_output=True, text=True, check=True).stdout.split("\n")
    spread = {os.path.basename(line.split()[0]): int(line.split()[1])
              for line in measured if line.strip()}
    if spread["IMG-00002MD.fts"] > 1000:
        raise Failure(f"the first framing dark after the restart shows the sky: {spread}")
    if not spread["IMG-00002M.fts"] > max(5000, 10 * spread["IMG-00002MD.fts"]):
        raise Failure(f"no stars in the light frame against the dark: {spread}")

    # 4. Settings that cannot be written at Exit.
    config = os.path.dirname(ini)
    shutil.move(config, config + ".kept")
    with open(config, "w") as blocker:
        blocker.write("not a folder")
    exit_from_menu(second, env)
    answer_settings_box(second, env, "alt+s")
    time.sleep(1.0)
    if second.process.poll() is not None:
        raise Failure("Stay ended the program")
    second.find("Focus Star")  # the windows are all there
    exit_from_menu(second, env)
    answer_settings_box(second, env, "alt+q")
    if second.process.wait(timeout=20) != 0:
        raise Failure("Quit Anyway did not end the program cleanly")
    return (f"first run {FIRST} kept byte for byte; second run {SECOND}; bright pixels above "
            f"the sky {spread}; an unwritable settings folder at Exit asked, Stay stayed, "
            f"Quit Anyway quit")


if __name__ == "__main__":
    sys.exit(run_test(check))

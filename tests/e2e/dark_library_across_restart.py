#!/usr/bin/env python3
"""A master dark kept across a restart: the program under openbox on a virtual X screen, driven
through its accessible names and, for File > Exit, the keyboard.

1. First start (the simulated SXL8, the Homeyer wheel on LPT1 at the clear filter, darks to
   combine 3): Take Darks... in the full display. The wheel turns to its dark position and back;
   the master lands in XDG_DATA_HOME/Ombrel/darks, never in the save folder. File > Exit, Yes.
2. Second start: "Dark Subtract" without any dark kept, one full frame. The Message line names
   the master as it subtracts it (the log of the night keeps every Message-line text), and never
   says "No fullframe dark loaded".

Runs inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt).
Usage: dark_library_across_restart.py PROGRAM
"""
import glob
import os
import sys

from accessible import Failure, run_test, write_run_store
from window_positions import exit_from_menu, window_manager

PROGRAM = sys.argv[1]


def log_text(workdir):
    text = ""
    for name in sorted(glob.glob(os.path.join(workdir, "state", "Ombrel", "logs", "*"))):
        with open(name, errors="replace") as f:
            text += f.read()
    return text


def check(workdir, start):
    ini, saves = write_run_store(workdir, [1, 0, 0, 0, 0, 0], interlaced=False,
                                 framing_darks=False)
    with open(ini, "a") as store:
        store.write("[DarkLibrary]\nDarksToTake=3\n")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"),
               XDG_DATA_HOME=os.path.join(workdir, "data"),
               OMBREL_PORT="simulator", OMBREL_SIM_WHEEL="lpt1", OMBREL_SIM_EXPOSURE="1")
    with window_manager(env):
        return both_starts(workdir, start, saves, env)


def both_starts(workdir, start, saves, env):
    darks = os.path.join(workdir, "data", "Ombrel", "darks")
    # 1. Take Darks in the full display.
    first = start(PROGRAM, env, seconds=170)
    first.press("Focus Off")
    first.press("Take Darks...")
    first.find("Stop Darks", "push button")
    first.wait_for("the master kept",
                   lambda: (first.text_of("Messages") or "").startswith("Master dark of 3 darks"),
                   seconds=120)
    said = first.text_of("Messages")
    masters = sorted(os.listdir(darks)) if os.path.isdir(darks) else []
    if masters != ["sxl8-bin1-full-normal-1.000s.fts"]:
        raise Failure(f"the library holds {masters} after {said!r}")
    if os.listdir(saves):
        raise Failure(f"Take Darks wrote into the save folder: {os.listdir(saves)}")
    exit_from_menu(first, env)
    if first.process.wait(timeout=20) != 0:
        raise Failure("the first start did not end cleanly")

    # 2. The next start: Dark Subtract with no dark kept, one full frame.
    second = start(PROGRAM, env, seconds=170)
    second.press("Focus Off")
    second.press("Dark Subtract", "check box")
    second.press("Start Full Frame")
    second.wait_for("the end of the full frame",
                    lambda: second.text_of("Messages") == "Image run finished", seconds=70)
    # The log is written by a thread of its own: its last lines come a moment after the screen.
    named = "Master dark SXL-8 bin 1 full frame 1 s subtracted"
    second.wait_for(f"{named!r} in the log", lambda: named in log_text(workdir), seconds=20)
    if "No fullframe dark loaded" in log_text(workdir):
        raise Failure("the frame went unsubtracted: 'No fullframe dark loaded'")
    exit_from_menu(second, env)
    if second.process.wait(timeout=20) != 0:
        raise Failure("the second start did not end cleanly")
    return f"{masters[0]} taken, kept across the restart and subtracted: {named!r}"


if __name__ == "__main__":
    sys.exit(run_test(check))

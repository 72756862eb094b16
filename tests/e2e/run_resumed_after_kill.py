#!/usr/bin/env python3
"""A run killed in the middle and resumed after the next start: the program under a virtual X
screen on the simulated camera and wheel, driven through its accessible names.

1. A run of ten images, five clear and five red, into a scratch folder; when five are saved the
   program is killed with SIGKILL, as a crash or a power cut would end it.
2. The next start says on the Message line how far the run got ("Run interrupted at 5 of 10
   images (M 5 of 5): Resume Run continues it", or one image further when the kill came late),
   and the Run window's "Resume Run" is enabled.
3. Resume Run: the run goes on and ends; the folder holds every image exactly once under its
   name, the images saved before the kill as they were, and the journal is gone.

Runs inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt).
Usage: run_resumed_after_kill.py PROGRAM [PICTURE]
(a picture of the screen with the message after the second start, for the README)
"""
import hashlib
import json
import os
import re
import subprocess
import sys

import pyatspi

from accessible import Failure, run_test, write_run_store

PROGRAM = sys.argv[1]
PICTURE = sys.argv[2] if len(sys.argv) > 2 else None

EXPECTED = sorted([f"IMG-{n:05d}M.fts" for n in range(1, 6)] +
                  [f"IMG-{n:05d}R.fts" for n in range(1, 6)])


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def images(saves):
    return sorted(name for name in os.listdir(saves) if name.endswith(".fts"))


def check(workdir, start):
    _, saves = write_run_store(workdir, [5, 0, 0, 5, 0, 0], interlaced=False,
                               framing_darks=False)
    config = os.path.join(workdir, "config")
    journal = os.path.join(config, "Ombrel", "run.json")
    env = dict(os.environ, XDG_CONFIG_HOME=config, OMBREL_PORT="simulator",
               OMBREL_SIM_WHEEL="lpt1", OMBREL_SIM_EXPOSURE="1", OMBREL_SIM_NOISE="0")

    # 1. The run, killed after its fifth image.
    first = start(PROGRAM, env, seconds=250)
    first.press("Focus Off")
    first.press("Save All", "check box")
    first.press("Start Full Frame")
    first.wait_for("five images", lambda: len(images(saves)) >= 5, seconds=120)
    first.process.kill()
    first.process.wait()
    before = {name: digest(os.path.join(saves, name)) for name in images(saves)}
    with open(journal) as f:
        saved = len(json.load(f)["images"])
    # The journal is flushed aside: a kill right after a save may find it one image behind,
    # and that image is adopted when the run resumes.
    if saved not in (len(before), len(before) - 1):
        raise Failure(f"the journal names {saved} images, the folder holds {sorted(before)}")

    # 2. The next start: the message, and Resume Run enabled.
    second = start(PROGRAM, env, seconds=200)
    said = second.wait_for("the interrupted run on the Message line",
                           lambda: (second.text_of("Messages") or "")
                           if (second.text_of("Messages") or "").startswith("Run interrupted")
                           else None, seconds=30)
    pattern = rf"Run interrupted at {saved} of 10 images \((M|R) \d of 5\): Resume Run continues it"
    if not re.fullmatch(pattern, said):
        raise Failure(f"the Message line says {said!r}")
    resume = second.find("Resume Run", "push button")
    if not resume.getState().contains(pyatspi.STATE_ENABLED):
        raise Failure("Resume Run is not enabled")
    if PICTURE:
        subprocess.run(["import", "-window", "root", PICTURE], check=True)

    # 3. Resume Run to the end.
    second.press("Resume Run")
    second.wait_for("the end of the run",
                    lambda: "inished" in (second.text_of("Messages") or "")
                    and len(images(saves)) >= 10, seconds=150)
    files = images(saves)
    if files != EXPECTED:
        raise Failure(f"the folder holds {files}, not {EXPECTED}")
    others = sorted(set(os.listdir(saves)) - set(files))
    if others:
        raise Failure(f"the folder holds other files too: {others}")
    for name, sha in before.items():
        if digest(os.path.join(saves, name)) != sha:
            raise Failure(f"{name}, saved before the kill, was replaced")
    if os.path.exists(journal):
        raise Failure("the journal is still there after the run ended")
    return (f"killed after {saved} images ({said!r}); resumed, the folder holds {files}, "
            f"the first {saved} unchanged, the journal gone")


if __name__ == "__main__":
    sys.exit(run_test(check))

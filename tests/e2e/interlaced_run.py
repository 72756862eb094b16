#!/usr/bin/env python3
"""A whole interlaced run with framing darks on the simulated camera and wheel, through the
program's accessible names.

Runs inside a virtual X screen with its own session bus (see CMakeLists.txt). The Settings store
is prepared before the start: the Homeyer wheel on LPT1, quantities 1 and 1, "IF" and "FD" set,
no wait, the save folder a scratch folder. The test switches the focus display off, sets
"Save All", presses "Start Full Frame" and waits for "Image Run finished". Every file must be
there under its name (a dark, then the clear and the flat image), the dark must hold no star
(the wheel's dark position blocks the light) and the light files must.

Usage: interlaced_run.py PROGRAM PYTHON_WITH_ASTROPY [PICTURE]
"""
import os
import subprocess
import sys

from accessible import Failure, run_test, write_run_store

PROGRAM = sys.argv[1]
ASTROPY_PYTHON = sys.argv[2]
PICTURE = sys.argv[3] if len(sys.argv) > 3 else None

EXPECTED = ["IMG-00001MD.fts", "IMG-00001M.fts", "IMG-00001F.fts"]

# How far the brightest pixels stand above the sky: stars make it large, a dark frame's bias and
# few hot pixels do not.
MEASURE = """
import sys
import numpy
from astropy.io import fits
for name in sys.argv[1:]:
    data = fits.getdata(name).astype(float)
    sky = numpy.median(data)
    print(name, int(numpy.percentile(data, 99.9) - sky), int((data > sky + 2000).sum()))
"""


def check(workdir, start):
    _, saves = write_run_store(workdir, [1, 1, 0, 0, 0, 0], interlaced=True, framing_darks=True)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"),
               OMBREL_PORT="simulator", OMBREL_SIM_WHEEL="lpt1", OMBREL_SIM_EXPOSURE="3")
    session = start(PROGRAM, env, seconds=170)

    session.press("Focus Off")
    session.press("Save All", "check box")
    session.press("Start Full Frame")
    if PICTURE:
        # The run in progress: its first image saved, the wheel on its way to the next.
        session.wait_for("the first image", lambda: os.listdir(saves), seconds=90)
        session.wait_for("the wheel turning", lambda: (session.text_of("Messages") or "")
                         .startswith("Waiting for filter wheel"), seconds=30)
        subprocess.run(["import", "-window", "root", PICTURE], check=True)
    # Three exposures, three wheel moves and their waits.
    session.wait_for("the end of the run",
                     lambda: session.text_of("Messages") == "Image Run finished", seconds=150)
    files = sorted(os.listdir(saves))
    if files != sorted(EXPECTED):
        raise Failure(f"the run saved {files}, not {EXPECTED}")
    measured = subprocess.run([ASTROPY_PYTHON, "-c", MEASURE] +
                              [os.path.join(saves, f) for f in EXPECTED],
                              capture_output=True, text=True, check=True).stdout.split("\n")
    spread = {os.path.basename(line.split()[0]): (int(line.split()[1]), int(line.split()[2]))
              for line in measured if line.strip()}
    dark = spread["IMG-00001MD.fts"][0]
    if dark > 1000:
        raise Failure(f"light in the dark frame: {spread}")
    for light in ("IMG-00001M.fts", "IMG-00001F.fts"):
        if not spread[light][0] > max(5000, 10 * dark):
            raise Failure(f"no stars in {light} against the dark: {spread}")
    return (f"{EXPECTED} saved; bright pixels (99.9th percentile above the sky, count "
            f"2000 above it): {spread}")


if __name__ == "__main__":
    sys.exit(run_test(check))

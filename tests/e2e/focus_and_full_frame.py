#!/usr/bin/env python3
"""Focus mode and a full frame on the simulated camera, through the program's accessible names.

Runs inside a virtual X screen with its own session bus (see CMakeLists.txt): starts the
accessibility bus and the program, presses "Start Focus", looks for a star in the focus frame
on the screen, stops, switches the focus display off, presses "Start Full Frame" and looks for
stars in the full frame. Exit status 0 when all of it happened.
"""
import os
import subprocess
import sys

from accessible import Failure, picture_of, run_test

PROGRAM = sys.argv[1]
# Optional: where to keep a picture of the screen in focus mode (the README's).
PICTURE = sys.argv[2] if len(sys.argv) > 2 else None


def brightest_and_mean(node, workdir, label):
    """The brightest and the mean level (0..255) of the node's area on the screen, and how many
    pixels stand 40 levels above the mean (a star covers several; a hot pixel one). The green
    channel only: the frames are grey, the red reticle on the focus frame has no green."""
    # Inside the frame's border line, which is grey itself.
    shot = picture_of(node, workdir, label, inset=2)
    out = subprocess.run(["convert", shot, "-channel", "G", "-separate", "+channel", "-format",
                          "%[fx:round(255*maxima)] %[fx:round(255*mean)]", "info:"],
                         check=True, capture_output=True, text=True).stdout.split()
    top, mean = int(out[0]), int(out[1])
    level = min(100.0, (mean + 40) * 100.0 / 255.0)
    bright = subprocess.run(["convert", shot, "-channel", "G", "-separate", "+channel", "-threshold", f"{level}%",
                             "-format", "%[fx:round(mean*w*h)]", "info:"],
                            check=True, capture_output=True, text=True).stdout.strip()
    return top, mean, int(bright), shot


def check(workdir, start):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"),
               OMBREL_PORT="simulator", OMBREL_SIM_EXPOSURE="3")
    session = start(PROGRAM, env)

    # Focus mode: the frame refreshes in place; a star shows in it.
    session.press("Start Focus")
    session.find("Stop Focus", "push button")
    focus = session.find("Focus frame")
    def star_in_focus():
        _, _, bright, _ = brightest_and_mean(focus, workdir, "focus")
        return bright >= 4
    session.wait_for("star in the focus frame", star_in_focus, seconds=20)
    if PICTURE:
        subprocess.run(["import", "-window", "root", PICTURE], check=True)
    session.press("Stop Focus")
    session.find("Start Focus", "push button")

    # The focus display off; one full frame.
    session.press("Focus Off")
    session.press("Start Full Frame")
    session.wait_for("the end of the full frame",
                     lambda: session.text_of("Messages") == "Image run finished", seconds=70)
    full = session.find("Full frame")
    top, mean, bright, shot = brightest_and_mean(full, workdir, "full")
    if bright < 20:
        raise Failure(f"no stars in the full frame on the screen ({shot}): "
                      f"brightest {top}, mean {mean}, {bright} bright pixels")
    return (f"a star in the focus frame and stars in the full frame "
            f"(brightest {top}, mean {mean}, {bright} bright pixels)")


if __name__ == "__main__":
    sys.exit(run_test(check))

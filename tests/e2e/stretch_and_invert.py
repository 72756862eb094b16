#!/usr/bin/env python3
"""Contrast on the screen, on the simulated camera, through the program's accessible names.

Runs inside a virtual X screen with its own session bus (see CMakeLists.txt): switches the
focus display off and the stretch after each frame off, takes a full frame, presses
"AutoStretch Now" and checks that every painted pixel follows the stretch between the limits
the readout put into Min and Max, chooses
Contrast > Invert to Negative and checks that every painted pixel turned into its negative
(the display level l becomes 255 - l) and back, opens the Image Histogram, looks for its green
bars, sets its black and white points with the scroll bars and checks that "Ok" stretched the
frame between them. Exit status 0 when all of it happened.

Usage: stretch_and_invert.py PROGRAM [PICTURE]   (PICTURE: the screen with the histogram open)
"""
import os
import subprocess
import sys
import time

import pyatspi

from accessible import Failure, channel, picture_of, run_test

PROGRAM = sys.argv[1]
PICTURE = sys.argv[2] if len(sys.argv) > 2 else None


def mean(levels):
    return sum(levels) / len(levels)


def follows_stretch(before, after, low, high):
    """Whether each painted level follows from the level before: 0 below the black point L,
    255 from the white point H on, and between them (l - L) x step, step = 65536 / ((H - L) x
    256) (the low byte of a pixel adds up to one more step). With the shares of pixels that
    follow and that changed."""
    step = (65536 // ((high - low) * 256)) & 0xFFFF

    def expected(level):
        if level < low:
            return (0, 0)
        if level >= high:
            return (255, 255)
        return ((level - low) * step, (level - low + 1) * step)

    followed = sum(1 for a, b in zip(before, after) if expected(a)[0] <= b <= expected(a)[1])
    changed = sum(1 for a, b in zip(before, after) if a != b)
    return followed >= 0.99 * len(before) and changed >= 0.1 * len(before), \
        followed / len(before), changed / len(before)


def stretched_frame(session, full, workdir, before, low, high, what):
    """Waits for the frame on the screen to show the stretch of `before`; returns it."""
    seen = {}

    def probe():
        shown = channel(picture_of(full, workdir, what))
        ok, seen["followed"], seen["changed"] = follows_stretch(before, shown, low, high)
        return shown if ok else None
    try:
        return session.wait_for(f"the stretch from {low} to {high}", probe, seconds=10)
    except Failure:
        raise Failure(f"{what}: the frame does not show the stretch from {low} to {high}: "
                      f"{seen.get('followed', 0):.1%} of the pixels follow it, "
                      f"{seen.get('changed', 0):.1%} changed")


def check(workdir, start):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"),
               OMBREL_PORT="simulator", OMBREL_SIM_EXPOSURE="3")
    session = start(PROGRAM, env)

    # A full frame as read: no stretch after the readout.
    session.press("Focus Off")
    apply_box = session.find("Apply", "check box")
    if apply_box.getState().contains(pyatspi.STATE_CHECKED):
        apply_box.queryAction().doAction(0)
    session.press("Start Full Frame")
    session.wait_for("the end of the full frame",
                     lambda: session.text_of("Messages") == "Image run finished", seconds=70)
    full = session.find("Full frame")
    raw = channel(picture_of(full, workdir, "raw"))

    # AutoStretch Now: the limits the readout put into Min and Max, applied. Each painted
    # level follows from the level before: 0 below the black point L, 255 from the white
    # point H on, and between them (l - L) x step, step = 65536 / ((H - L) x 256) (the low
    # byte of a pixel adds up to one more step).
    session.press("AutoStretch Now")
    session.wait_for("the frame's own limits in Min and Max",
                     lambda: session.text_of("Max", "text") != "100")
    low = int(session.text_of("Min", "text"))
    high = int(session.text_of("Max", "text"))
    if not 0 < low < high < 255:
        raise Failure(f"no limits of the frame's own in Min and Max: {low}, {high}")
    stretched = stretched_frame(session, full, workdir, raw, low, high, "AutoStretch Now")

    # The negative: every display level l becomes 255 - l.
    session.press("Invert to Negative", "menu item")
    negative = session.wait_for(
        "the negative on the screen",
        lambda: (lambda shown: shown if shown != stretched else None)(
            channel(picture_of(full, workdir, "negative"))))
    mirrored = sum(1 for a, b in zip(stretched, negative) if abs(a + b - 255) <= 1)
    if mirrored < 0.99 * len(negative):
        raise Failure(f"only {mirrored} of {len(negative)} pixels show their negative")

    # Back to the positive; the histogram's own black and white points, then Ok.
    session.press("Invert to Negative", "menu item")
    positive = session.wait_for(
        "the positive again",
        lambda: (lambda shown: shown if shown == stretched else None)(
            channel(picture_of(full, workdir, "positive"))))
    session.press("LinearStretch", "menu item")
    picture = session.find("Histogram")
    bars = session.wait_for(
        "green bars in the histogram",
        lambda: sum(1 for g, r in zip(channel(picture_of(picture, workdir, "histogram"), "G"),
                                      channel(os.path.join(workdir, "histogram.png"), "R"))
                    if g > 200 and r < 50))
    session.find("Black", "scroll bar").queryValue().currentValue = 2
    session.find("White", "scroll bar").queryValue().currentValue = 40
    session.wait_for("the levels in their boxes",
                     lambda: session.text_of("White Level", "text") == "40")
    session.press("Ok")
    stretched_frame(session, full, workdir, positive, 2, 40, "Ok")
    if PICTURE:
        # The histogram of the new frame, beside it.
        session.press("LinearStretch", "menu item")
        session.find("Histogram")
        # At the right edge of the screen, clear of the program's other windows.
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Image Histogram$"],
                                capture_output=True, text=True).stdout.split()[0]
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True).stdout
        width = int(dict(line.split("=") for line in geometry.split())["WIDTH"])
        screen = int(subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True,
                                    text=True).stdout.split()[0])
        subprocess.run(["xdotool", "windowmove", window, str(screen - width - 4), "200"],
                       check=False)
        time.sleep(0.5)
        subprocess.run(["import", "-window", "root", PICTURE], check=True)
    return (f"stretched from {low} to {high} (mean {mean(raw):.1f} -> "
            f"{mean(stretched):.1f}), then from 2 to 40, negative on "
            f"{mirrored / len(negative):.1%} of the pixels, {bars} green histogram pixels")


if __name__ == "__main__":
    sys.exit(run_test(check))

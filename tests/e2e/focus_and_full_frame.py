#!/usr/bin/env python3
"""Focus mode and a full frame on the simulated camera, through the program's accessible names.

Runs inside a virtual X screen with its own session bus (see CMakeLists.txt): starts the
accessibility bus and the program, presses "Start Focus", looks for a star in the focus frame
on the screen, stops, switches the focus display off, presses "Start Full Frame" and looks for
stars in the full frame. Exit status 0 when all of it happened.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

PROGRAM = sys.argv[1]
# Optional: where to keep a picture of the screen in focus mode (the README's).
PICTURE = sys.argv[2] if len(sys.argv) > 2 else None
DEADLINE = time.monotonic() + 90


class Failure(Exception):
    pass


def find(node, name, role=None):
    """The first node below `node` with this accessible name (and role)."""
    try:
        if node.name == name and (role is None or node.getRoleName() == role):
            return node
        for i in range(node.childCount):
            found = find(node.getChildAtIndex(i), name, role)
            if found is not None:
                return found
    except Exception:  # a node that went away while we looked
        return None
    return None


def wait_for(what, probe, seconds=20):
    end = min(time.monotonic() + seconds, DEADLINE)
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise Failure("no " + what + " within " + str(seconds) + " s")


def press(app, name):
    button = wait_for('button "' + name + '"', lambda: find(app, name, "push button"))
    button.queryAction().doAction(0)


def text_of(app, name):
    node = find(app, name)
    if node is None:
        return None
    t = node.queryText()
    return t.getText(0, t.characterCount)


def brightest_and_mean(node, workdir, label):
    """The brightest and the mean level (0..255) of the node's area on the screen, and how many
    pixels stand 40 levels above the mean (a star covers several; a hot pixel one). The green
    channel only: the frames are grey, the red reticle on the focus frame has no green."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # Inside the frame's border line, which is grey itself.
    x, y, w, h = x + 2, y + 2, w - 4, h - 4
    shot = os.path.join(workdir, label + ".png")
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", shot], check=True)
    out = subprocess.run(["convert", shot, "-channel", "G", "-separate", "+channel", "-format",
                          "%[fx:round(255*maxima)] %[fx:round(255*mean)]", "info:"],
                         check=True, capture_output=True, text=True).stdout.split()
    top, mean = int(out[0]), int(out[1])
    level = min(100.0, (mean + 40) * 100.0 / 255.0)
    bright = subprocess.run(["convert", shot, "-channel", "G", "-separate", "+channel", "-threshold", f"{level}%",
                             "-format", "%[fx:round(mean*w*h)]", "info:"],
                            check=True, capture_output=True, text=True).stdout.strip()
    return top, mean, int(bright), shot


def main():
    workdir = tempfile.mkdtemp(prefix="ombrel-e2e-")
    bus = program = None
    try:
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
                   OMBREL_PORT="simulator", OMBREL_SIM_EXPOSURE="3",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        # The accessibility bus of this session (asking for it again later starts no second).
        bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The program looks for the accessibility bus once, as it starts: the bus comes first.
        desktop = pyatspi.Registry.getDesktop(0)
        wait_for("accessibility bus", lambda: desktop.childCount >= 0)
        time.sleep(1.0)
        program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)

        def ombrel():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.name == "Ombrel":
                    return app
            return None

        app = wait_for("program on the accessibility bus", ombrel)
        wait_for("Messages line", lambda: find(app, "Messages"))

        # Focus mode: the frame refreshes in place; a star shows in it.
        press(app, "Start Focus")
        wait_for('"Stop Focus"', lambda: find(app, "Stop Focus", "push button"))
        focus = wait_for("focus frame", lambda: find(app, "Focus frame"))
        def star_in_focus():
            _, _, bright, _ = brightest_and_mean(focus, workdir, "focus")
            return bright >= 4
        wait_for("star in the focus frame", star_in_focus, seconds=20)
        if PICTURE:
            subprocess.run(["import", "-window", "root", PICTURE], check=True)
        press(app, "Stop Focus")
        wait_for('"Start Focus" again', lambda: find(app, "Start Focus", "push button"))

        # The focus display off; one full frame.
        press(app, "Focus Off")
        wait_for('"Start Full Frame"', lambda: find(app, "Start Full Frame", "push button"))
        press(app, "Start Full Frame")
        wait_for("the end of the full frame",
                 lambda: text_of(app, "Messages") == "Image run finished", seconds=30)
        full = find(app, "Full frame")
        top, mean, bright, shot = brightest_and_mean(full, workdir, "full")
        if bright < 20:
            raise Failure(f"no stars in the full frame on the screen ({shot}): "
                          f"brightest {top}, mean {mean}, {bright} bright pixels")
        print(f"PASS: a star in the focus frame and stars in the full frame "
              f"(brightest {top}, mean {mean}, {bright} bright pixels)")
        return 0
    except Failure as failure:
        print("FAIL:", failure)
        subprocess.run(["import", "-window", "root", os.path.join(workdir, "failure.png")])
        print("screen at the failure:", os.path.join(workdir, "failure.png"))
        return 1
    finally:
        for process in (program, bus):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        if os.path.exists(os.path.join(workdir, "failure.png")):
            pass  # kept for the reader
        else:
            shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

"""Driving the program through its accessible names on the accessibility bus, and reading what
it paints on the screen. Shared by the end-to-end tests that run inside `xvfb-run` and
`dbus-run-session` (see CMakeLists.txt)."""
import os
import shutil
import subprocess
import tempfile
import time

import pyatspi


class Failure(Exception):
    pass


class Session:
    """The accessibility bus and the program on it, with a deadline for the whole test."""

    def __init__(self, program, env, seconds=150, platform="xcb", output=None):
        """platform: the Qt platform the program is told to use; None leaves it its own choice.
        output: a file for what the program writes on stdout and stderr."""
        self.deadline = time.monotonic() + seconds
        self.bus = self.process = None
        # The accessibility bus of this session (asking for it again later starts no second).
        self.bus = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The program looks for the accessibility bus once, as it starts: the bus comes first.
        self.desktop = pyatspi.Registry.getDesktop(0)
        self.wait_for("accessibility bus", lambda: self.desktop.childCount >= 0)
        time.sleep(1.0)
        env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM=platform or "")
        if platform is None:
            del env["QT_QPA_PLATFORM"]
        sink = open(output, "wb") if output else subprocess.DEVNULL
        self.process = subprocess.Popen([program], env=env, stdout=sink, stderr=sink)
        if output:
            sink.close()
        self.app = self.wait_for("program on the accessibility bus", self._ombrel)
        self.wait_for("Messages line", lambda: find(self.app, "Messages"))

    def _ombrel(self):
        for i in range(self.desktop.childCount):
            app = self.desktop.getChildAtIndex(i)
            if app is not None and app.name == "Ombrel":
                return app
        return None

    def close(self):
        for process in (self.process, self.bus):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()

    def wait_for(self, what, probe, seconds=20):
        end = min(time.monotonic() + seconds, self.deadline)
        while time.monotonic() < end:
            value = probe()
            if value:
                return value
            time.sleep(0.1)
        raise Failure("no " + what + " within " + str(seconds) + " s")

    def find(self, name, role=None):
        return self.wait_for(f'"{name}"', lambda: find(self.app, name, role))

    def press(self, name, role="push button"):
        """Runs the control's default action: a click for a button, a toggle for a box, the
        command of a menu item."""
        self.find(name, role).queryAction().doAction(0)

    def text_of(self, name, role=None):
        node = find(self.app, name, role)
        if node is None:
            return None
        t = node.queryText()
        return t.getText(0, t.characterCount)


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


def picture_of(node, workdir, label, inset=0):
    """A picture of the node's area on the screen (less `inset` pixels at each side), as a PNG
    file in workdir; returns its path."""
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y, w, h = x + inset, y + inset, w - 2 * inset, h - 2 * inset
    shot = os.path.join(workdir, label + ".png")
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", shot],
                   check=True)
    return shot


def channel(shot, which="G"):
    """One colour channel of a picture, a byte per pixel, row after row."""
    return subprocess.run(["convert", shot, "-channel", which, "-separate", "+channel",
                           "-depth", "8", "gray:-"], check=True, capture_output=True).stdout


def write_run_store(workdir, quantities, interlaced, framing_darks):
    """A Settings store for a run on the simulated SXL8 with the Homeyer wheel on LPT1 at the
    clear filter, no wait, into workdir/images: workdir/config/Ombrel/Ombrel.ini (the program
    finds it with XDG_CONFIG_HOME=workdir/config). Returns (the store's path, the save folder)."""
    saves = os.path.join(workdir, "images")
    os.makedirs(saves, exist_ok=True)
    config = os.path.join(workdir, "config", "Ombrel")
    os.makedirs(config, exist_ok=True)
    path = os.path.join(config, "Ombrel.ini")
    qty = "".join(f"QTY{n + 1}={q}\n" for n, q in enumerate(quantities))
    with open(path, "w") as store:
        store.write(f"""[Startup]
kestuok=1
HiResTimersOk=1
[CameraSettings]
CameraType=1
Simulator=1
[RotorSettings]
wheelType=1
wheelPortLpt=1
wheelPortCom=0
currentFilter=1
[FileAccessSettings]
SaveFiles={saves}/
[InterfaceSettings]
{qty}CycleFilters={int(interlaced)}
PeriodicDarks={int(framing_darks)}
WaitText=0
""")
    return path, saves


def run_test(body):
    """Runs body(workdir, start) in a scratch folder; start(program, env, seconds) starts the
    program on the accessibility bus. body returns what passed; a Failure is reported with a
    picture of the screen, kept with the scratch folder. Returns the exit status."""
    workdir = tempfile.mkdtemp(prefix="ombrel-e2e-")
    sessions = []

    def start(program, env, seconds=150, **options):
        sessions.append(Session(program, env, seconds, **options))
        return sessions[-1]

    failure_picture = os.path.join(workdir, "failure.png")
    try:
        print("PASS:", body(workdir, start))
        return 0
    except Failure as failure:
        print("FAIL:", failure)
        subprocess.run(["import", "-window", "root", failure_picture])
        print("screen at the failure:", failure_picture)
        return 1
    finally:
        for session in sessions:
            session.close()
        if not os.path.exists(failure_picture):
            shutil.rmtree(workdir, ignore_errors=True)

"""The program on a Wayland desktop (weston, with XWayland), both ways.

Under GNOME's compositor (mutter, headless), whose X window manager puts X windows where their
programs ask: through XWayland the four windows are where the program arranges them (Setup Run
left of the main window, Run right of it, the Info window below it, none over another); with
XWayland refusing the program (no authorization) it runs natively instead of failing.
Under weston:
1. Through XWayland, the program's own choice when no platform is asked for: the log of the
   night says so, the four windows show, and no note says the desktop places them.
2. Natively (no X server reachable): the program starts, says once that the desktop places the
   windows, reads and shows focus frames, opens the Focus Star window, turns night vision on and
   off, writes no flood of warnings, and File > Exit asks and quits.

weston runs on the virtual X screen of xvfb-run (its x11 back end), so the screen's picture shows
what it draws; the program reaches it only through WAYLAND_DISPLAY and XWayland's DISPLAY.
Runs inside xvfb-run and dbus-run-session (see CMakeLists.txt).
Usage: wayland_desktop.py PROGRAM [SHOTS_FOLDER]
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible import Failure, find, run_test  # noqa: E402

PROGRAM = sys.argv[1]
SHOTS = sys.argv[2] if len(sys.argv) > 2 else None
NOTE = ("The Wayland desktop places the windows: Interface Arrange can only size them.")
ARRANGED = {"main": "Ombrel - CCD Camera Controller", "setup": "Setup Run", "run": "Run",
            "info": "Ombrel Stats"}


def weston(workdir):
    """weston with XWayland on the virtual screen; returns (process, runtime folder, socket,
    XWayland's DISPLAY)."""
    runtime = os.path.join(workdir, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    log = os.path.join(workdir, "weston.log")
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    process = subprocess.Popen(["weston", "--backend=x11-backend.so", "--width=1280",
                                "--height=1000", "--xwayland", "--socket=ombrel-test",
                                "--idle-time=0", "--log=" + log], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        text = open(log, errors="replace").read() if os.path.exists(log) else ""
        found = re.search(r"xserver listening on display (:\d+)", text)
        if found and os.path.exists(os.path.join(runtime, "ombrel-test")):
            return process, runtime, "ombrel-test", found.group(1)
        if process.poll() is not None:
            break
        time.sleep(0.2)
    process.kill()
    raise Failure("weston did not start with XWayland:\n" + (
        open(log, errors="replace").read()[-2000:] if os.path.exists(log) else "no log"))


def mutter(workdir):
    """GNOME's compositor (mutter, headless) with XWayland; returns (process, runtime folder,
    socket, XWayland's DISPLAY, its authorization file), or None where mutter is not installed."""
    if shutil.which("mutter") is None:
        return None
    runtime = os.path.join(workdir, "mutter-runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    log = os.path.join(workdir, "mutter.log")
    with open(log, "wb") as sink:
        process = subprocess.Popen(["mutter", "--wayland", "--headless", "--virtual-monitor",
                                    "1280x1024", "--wayland-display=ombrel-mutter"],
                                   env=dict(os.environ, XDG_RUNTIME_DIR=runtime),
                                   stdout=sink, stderr=sink)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        text = open(log, errors="replace").read()
        found = re.search(r"Using public X11 display (:\d+)", text)
        auth = glob.glob(os.path.join(runtime, ".mutter-Xwaylandauth.*"))
        if found and auth and os.path.exists(os.path.join(runtime, "ombrel-mutter")):
            return process, runtime, "ombrel-mutter", found.group(1), auth[0]
        if process.poll() is not None:
            break
        time.sleep(0.2)
    process.kill()
    raise Failure("mutter did not start with XWayland:\n" + open(log, errors="replace").read()[-2000:])


def stop(compositor):
    """Ends a compositor as a desktop session does, so that its XWayland takes its display's
    socket and lock file with it (killed at once, they stay behind in /tmp); killed after 10 s."""
    compositor.terminate()
    try:
        compositor.wait(timeout=10)
    except subprocess.TimeoutExpired:
        compositor.kill()
        compositor.wait()


def arranged(places):
    """What is wrong with the four windows' places against the program's arrangement."""
    m, s, r, i = places["main"], places["setup"], places["run"], places["info"]
    wrong = []
    if s[0] + s[2] > m[0]:
        wrong.append("Setup Run is not left of the main window")
    if r[0] < m[0] + m[2]:
        wrong.append("Run is not right of the main window")
    if i[1] < m[1] + m[3]:
        wrong.append("the Info window is not below the main window")
    keys = list(places)
    for n, a in enumerate(keys):
        for b in keys[n + 1:]:
            p, q = places[a], places[b]
            if p[0] < q[0] + q[2] and q[0] < p[0] + p[2] and p[1] < q[1] + q[3] and \
                    q[1] < p[1] + p[3]:
                wrong.append(f"{a} over {b}")
    return wrong


def program_env(base, folder, **more):
    """The program's environment for one start: its settings, state and data in a folder of its
    own."""
    return dict(base, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                XDG_STATE_HOME=os.path.join(folder, "state"),
                XDG_DATA_HOME=os.path.join(folder, "data"), **more)


def night_log(workdir):
    logs = sorted(glob.glob(os.path.join(workdir, "state", "Ombrel", "logs", "*")))
    return "".join(open(p, errors="replace").read() for p in logs)


def x_window(display, title, env=None):
    """(x, y, width, height) of the program's visible X window with this title on XWayland."""
    env = env or dict(os.environ, DISPLAY=display)
    ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
                         env=env, capture_output=True, text=True).stdout.split()
    if not ids:
        return None
    out = subprocess.run(["xwininfo", "-id", ids[0]], env=env, capture_output=True,
                         text=True).stdout
    v = {k: int(m) for k, m in re.findall(r"(Absolute upper-left X|Absolute upper-left Y|Width|"
                                          r"Height):\s+(-?\d+)", out)}
    return (v["Absolute upper-left X"], v["Absolute upper-left Y"], v["Width"], v["Height"])


def top_level(app, name):
    """The program's window of this name (its controls may have the same name)."""
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and window.name == name:
            return window
    return None


def shot(name):
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")],
                       check=False)


# Presses File > Exit from a process of its own: the action's reply waits for the question the
# program asks, which this test answers meanwhile.
PRESS_EXIT = """
import sys, pyatspi
sys.path.insert(0, sys.argv[1])
from accessible import find
desktop = pyatspi.Registry.getDesktop(0)
for i in range(desktop.childCount):
    app = desktop.getChildAtIndex(i)
    if app is not None and app.get_process_id() == int(sys.argv[2]):
        try:
            find(app, "Exit", "menu item").queryAction().doAction(0)
        except Exception:
            pass
"""


def exit_and_confirm(session):
    presser = subprocess.Popen([sys.executable, "-c", PRESS_EXIT,
                                os.path.dirname(os.path.abspath(__file__)),
                                str(session.process.pid)],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    yes = session.wait_for('"Yes" of "Confirm Quit?"', lambda: find(session.app, "Yes",
                                                                    "push button"))
    yes.queryAction().doAction(0)
    deadline = time.monotonic() + 20
    while session.process.poll() is None:
        if time.monotonic() > deadline:
            raise Failure("the program did not quit after Yes")
        time.sleep(0.1)
    presser.kill()
    presser.wait()
    if session.process.returncode != 0:
        raise Failure(f"the program quit with status {session.process.returncode}")


def gnome(workdir, start, results):
    """Under mutter: through XWayland, arranged as the program arranges them; and natively where
    XWayland refuses the program (no authorization)."""
    started = mutter(workdir)
    if started is None:
        results.append("mutter not installed: GNOME's compositor not tried")
        return
    compositor, runtime, socket, xwayland, auth = started
    try:
        base = dict(os.environ, HOME=workdir, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket,
                    XDG_SESSION_TYPE="wayland", OMBREL_PORT="simulator", OMBREL_PORT_TRACE="",
                    DISPLAY=xwayland)
        base.pop("QT_QPA_PLATFORM", None)
        base.pop("XAUTHORITY", None)
        one = os.path.join(workdir, "gnome-xwayland")
        env = program_env(base, one, XAUTHORITY=auth)
        session = start(PROGRAM, env, platform=None, output=one + ".out")
        xenv = dict(os.environ, DISPLAY=xwayland, XAUTHORITY=auth)
        for title in ARRANGED.values():
            session.wait_for(f'"{title}" on XWayland', lambda t=title: x_window(xwayland, t, xenv))
        time.sleep(1.5)  # the windows go to their places once framed
        places = {key: x_window(xwayland, title, xenv) for key, title in ARRANGED.items()}
        session.wait_for("the log of the night (written every second)",
                         lambda: "Platform:" in night_log(one))
        if "Platform: xcb, through the Wayland desktop's X server (XWayland)" not in night_log(one):
            raise Failure("under mutter the log does not say XWayland:\n" + night_log(one)[-1500:])
        wrong = arranged(places)
        if wrong:
            raise Failure("under mutter, on XWayland: " + "; ".join(wrong) + f" ({places})")
        exit_and_confirm(session)
        results.append(f"mutter, XWayland: arranged {places}")

        # XWayland there, but without its authorization: natively, not an abort.
        two = os.path.join(workdir, "gnome-refused")
        env = program_env(base, two)
        session = start(PROGRAM, env, platform=None, output=two + ".out")
        session.wait_for("the note on the Message line",
                         lambda: NOTE in (session.text_of("Messages") or ""))
        session.wait_for("Wayland in the log of the night", lambda: "Platform: wayland" in
                         night_log(two))
        exit_and_confirm(session)
        results.append("mutter, XWayland refusing the program: natively, with the note")
    finally:
        stop(compositor)


def body(workdir, start):
    results = []
    gnome(workdir, start, results)
    compositor, runtime, socket, xwayland = weston(workdir)
    try:
        base = dict(os.environ, HOME=workdir, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket,
                    XDG_SESSION_TYPE="wayland", OMBREL_PORT="simulator", OMBREL_PORT_TRACE="")
        base.pop("QT_QPA_PLATFORM", None)

        # 1. XWayland reachable: the program goes through X11 and arranges its windows.
        one = os.path.join(workdir, "xwayland")
        env = program_env(base, one, DISPLAY=xwayland)
        session = start(PROGRAM, env, platform=None, output=os.path.join(one + ".out"))
        places = {}
        for key, title in ARRANGED.items():
            places[key] = session.wait_for(f'"{title}" on XWayland',
                                           lambda t=title: x_window(xwayland, t))
        time.sleep(1.5)  # the windows go to their places once framed
        places = {key: x_window(xwayland, title) for key, title in ARRANGED.items()}
        shot("xwayland")
        session.wait_for("the log of the night (written every second)",
                         lambda: "Platform:" in night_log(one))
        log = night_log(one)
        if "Platform: xcb, through the Wayland desktop's X server (XWayland)" not in log:
            raise Failure("the log of the night does not say XWayland:\n" + log[-1500:])
        # Weston's own X window manager puts X windows where it chooses (it does not honour an
        # X client's placement, as the X window managers of GNOME and KDE do): the places are
        # reported, not held to the arrangement.
        if NOTE in session.text_of("Messages"):
            raise Failure("on XWayland the program says the desktop places the windows")
        exit_and_confirm(session)
        results.append(f"weston, XWayland: the four windows shown at {places}")

        # 2. Only Wayland: the program runs natively and says so once.
        two = os.path.join(workdir, "native")
        env = program_env(base, two)
        env.pop("DISPLAY", None)
        output = os.path.join(two + ".out")
        session = start(PROGRAM, env, platform=None, output=output)
        session.wait_for("the note on the Message line",
                         lambda: NOTE in (session.text_of("Messages") or ""))
        session.wait_for("the platform in the log of the night (written every second)",
                         lambda: "Platform: wayland" in night_log(two))
        before = session.text_of("Download time")
        session.press("Start Focus")
        session.wait_for("a focus frame read (its download time)",
                         lambda: (session.text_of("Download time") or "") not in ("", before),
                         seconds=30)
        time.sleep(2)
        download = session.text_of("Download time")
        shot("native-focus")
        session.press("Stop Focus")
        # The Focus Star window opens, and night vision goes on and off again.
        session.press("Focus Star")
        session.wait_for("the Focus Star window", lambda: top_level(session.app, "Focus Star"))
        session.press("Night Vision", "menu item")
        time.sleep(1)
        shot("native-night-vision")
        session.press("Night Vision", "menu item")
        session.wait_for("the Message line after night vision", lambda: session.text_of("Messages"))
        exit_and_confirm(session)
        log = night_log(two)
        if log.count(NOTE) != 1:
            raise Failure(f"the note is in the log {log.count(NOTE)} times, not once")
        lines = [ln for ln in open(output, errors="replace").read().splitlines() if ln.strip()]
        if len(lines) > 10:
            raise Failure(f"{len(lines)} lines of warnings natively, e.g. {lines[:5]}")
        results.append(f"weston, native: the note said once, focus frames read (download time "
                       f"{download!r} s), the Focus Star window, night vision on and off, "
                       f"{len(lines)} lines on stderr, Exit asked and quit")
        return "; ".join(results)
    finally:
        stop(compositor)


if __name__ == "__main__":
    sys.exit(run_test(body))

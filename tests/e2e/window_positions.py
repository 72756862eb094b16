#!/usr/bin/env python3
"""The program keeps its window positions across restarts, on a real X screen with a window
manager (openbox) that reparents and decorates the windows.

Starts the program five times on one virtual screen with one fresh Settings store. Each time
it waits for the four windows, reads where their frames are on the screen, quits the way a
person does (the close box, or File > Exit, then Yes in the question box) and reads the stored
positions. The windows must come back where they were at the first start, the stored values
must not change from the second exit to the third, and every stored value must be whole twips.
At the fourth start the Setup Run window is dragged by its title bar: it must stay where it is
dropped and come back there at the fifth start, so a program that stored a fixed place
regardless of the person would not pass.

Usage: window_positions.py PROGRAM [--shots DIR]
Needs Xvfb, openbox, xdotool, xwininfo and xprop; import (optional) for the screen pictures.
"""

import argparse
import contextlib
import configparser
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MAIN = "Ombrel - CCD Camera Controller"
WINDOWS = [MAIN, "Setup Run", "Run", "Ombrel Stats"]
POSITION_KEYS = ["mainTop", "mainLeft", "focTop", "focLeft",
                 "intTop", "intLeft", "statTop", "statLeft"]
STARTS = 5
# One start after another; the close box (through the window manager's own key) and the menu
# both go through the same question and the same save, so both are used.
QUIT_WAYS = ["close box", "File > Exit", "close box", "File > Exit", "close box"]
# Dragged at that start, away from the main window so the window manager's edge resistance
# does not hold it back.
DRAG_START = 4
DRAGGED = "Setup Run"
DRAG_BY = (-60, 50)
TOLERANCE_PX = 1
SCREEN = "1280x1024x24"

# Hang guards only: nothing here is asserted about how fast the program is.
WINDOW_WAIT_S = 20
SETTLE_WAIT_S = 10
EXIT_WAIT_S = 20
TOOL_WAIT_S = 10
QUESTION_WAIT_S = 6
QUIT_ATTEMPTS = 3
# The whole run stops itself before CTest's limit (120 s), so it always gets to clean up.
OVERALL_S = 100


class Failure(Exception):
    pass


_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # If this script is killed (a test timeout), the X server, the window manager and the
    # program must not outlive it.
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def spawn(args, env, log):
    return subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)


def stop(proc, grace=3.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Screen:
    """A virtual X screen on a display the server picks itself, so parallel tests never
    collide, with openbox managing it."""

    def __init__(self, workdir):
        self.workdir = workdir
        self.xvfb = None
        self.wm = None
        self.env = None

    def start(self):
        read_end, write_end = os.pipe()
        self.xvfb_log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
             "-nolisten", "tcp", "-noreset"],
            stdin=subprocess.DEVNULL, stdout=self.xvfb_log, stderr=subprocess.STDOUT,
            pass_fds=(write_end,), preexec_fn=_die_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TOOL_WAIT_S
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            os.set_blocking(pipe.fileno(), False)
            while not number.endswith(b"\n"):
                if time.monotonic() > deadline or self.xvfb.poll() is not None:
                    raise Failure("Xvfb did not come up:\n" + self.log_text("xvfb.log"))
                try:
                    chunk = pipe.read(16)
                except BlockingIOError:
                    chunk = None
                if chunk:
                    number += chunk
                elif chunk == b"":
                    break
                else:
                    time.sleep(0.05)
        if not number.strip():
            raise Failure("Xvfb gave no display number:\n" + self.log_text("xvfb.log"))

        runtime = os.path.join(self.workdir, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "XAUTHORITY", "SESSION_MANAGER")}
        env.update(DISPLAY=":" + number.decode().strip(), XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(self.workdir, "config"),
                   XDG_STATE_HOME=os.path.join(self.workdir, "state"),
                   QT_QPA_PLATFORM="xcb", OMBREL_PORT="simulator")
        os.makedirs(env["XDG_CONFIG_HOME"])
        self.env = env

        # openbox finds no rc.xml under the fresh config folder and takes Debian's default one,
        # which binds Alt+F4 to closing the active window.
        self.wm_log = open(os.path.join(self.workdir, "openbox.log"), "wb")
        self.wm = spawn(["openbox", "--sm-disable"], env, self.wm_log)
        deadline = time.monotonic() + TOOL_WAIT_S
        while True:
            out = tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env, check=False)
            if "window id" in out:
                break
            if self.wm.poll() is not None or time.monotonic() > deadline:
                raise Failure("openbox did not take the screen:\n" + self.log_text("openbox.log"))
            time.sleep(0.1)

    def log_text(self, name):
        try:
            with open(os.path.join(self.workdir, name), "rb") as f:
                return f.read().decode(errors="replace")
        except OSError:
            return ""

    def close(self):
        stop(self.wm)
        stop(self.xvfb)
        for f in ("wm_log", "xvfb_log"):
            if hasattr(self, f):
                getattr(self, f).close()


def tool(args, env, check=True, timeout=TOOL_WAIT_S):
    try:
        r = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure("%s did not finish within %d s" % (" ".join(args), timeout))
    if check and r.returncode != 0:
        raise Failure("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.strip()))
    return r.stdout


def title_pattern(title):
    return "^" + re.escape(title) + "$"


def find_window(title, env, pid=None, timeout=WINDOW_WAIT_S):
    """The one visible window with exactly this title (of this process, when given).

    Asks again until it is there rather than leaning on xdotool's --sync: a search walks
    every window, and one that goes away meanwhile (a menu closing) ends that search with
    an X error and no answer."""
    args = ["xdotool", "search", "--onlyvisible", "--all"]
    if pid is not None:
        args += ["--pid", str(pid)]
    args += ["--name", title_pattern(title)]
    deadline = time.monotonic() + timeout
    while True:
        ids = tool(args, env, check=False).split()
        if len(ids) == 1:
            return int(ids[0])
        if time.monotonic() > deadline:
            raise Failure("expected one visible window titled %r within %d s, found %r"
                          % (title, timeout, ids))
        time.sleep(0.1)


def xwininfo(window, env, *extra):
    return tool(["xwininfo", "-id", str(window)] + list(extra), env)


def field(text, name):
    m = re.search(r"^\s*" + re.escape(name) + r":\s*(\S+)", text, re.M)
    if not m:
        raise Failure("xwininfo gave no %r:\n%s" % (name, text))
    return m.group(1)


def frame_of(window, env):
    """The window manager's frame around a window: its ancestor just below the root."""
    current = window
    for _ in range(16):
        tree = xwininfo(current, env, "-tree")
        root = int(field(tree, "Root window id"), 16)
        parent = int(field(tree, "Parent window id"), 16)
        if parent == root:
            return current
        current = parent
    raise Failure("window 0x%x sits too deep below the root" % window)


def origin(window, env):
    info = xwininfo(window, env)
    return (int(field(info, "Absolute upper-left X")), int(field(info, "Absolute upper-left Y")),
            int(field(info, "Width")), int(field(info, "Height")))


def read_windows(ids, env):
    """title -> (frame x, y, w, h, client x, y) on the screen."""
    seen = {}
    for title, window in ids.items():
        fx, fy, fw, fh = origin(frame_of(window, env), env)
        cx, cy, _, _ = origin(window, env)
        seen[title] = (fx, fy, fw, fh, cx, cy)
    return seen


def settled_windows(ids, env, proc):
    """The windows' places once they stop moving: the program shows a window and then
    moves it, and the window manager answers each move with one of its own."""
    deadline = time.monotonic() + SETTLE_WAIT_S
    last, same = None, 0
    while True:
        if proc.poll() is not None:
            raise Failure("the program ended on its own (status %s)" % proc.returncode)
        now = read_windows(ids, env)
        same = same + 1 if now == last else 0
        if same >= 3:
            return now
        if time.monotonic() > deadline:
            raise Failure("the windows kept moving for %d s; last seen %r" % (SETTLE_WAIT_S, now))
        last = now
        time.sleep(0.2)


def visible_windows(pid, env):
    out = tool(["xdotool", "search", "--onlyvisible", "--all", "--pid", str(pid),
                "--classname", "^ombrel$"], env, check=False)
    return set(out.split())


def drag_by_title(window, seen, by, env):
    """Presses on the title bar (between the frame's top and the client's, a little right
    of the window icon), moves the pointer in steps as a hand does and, still holding the
    button, waits for the window manager to have moved the frame: where it is then is where
    the window is dropped. Returns that place."""
    fx, fy, _, _, _, cy = seen
    x, y = fx + 40, (fy + cy) // 2
    dx, dy = by
    tool(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], env)
    try:
        for step in (1, 2, 3):
            tool(["xdotool", "sleep", "0.1", "mousemove", str(x + step * dx // 3),
                  str(y + step * dy // 3)], env)
        deadline = time.monotonic() + WINDOW_WAIT_S
        while True:
            held = origin(frame_of(window, env), env)[:2]
            # The window manager may hold an edge back a little (resistance); the drag
            # itself must have taken, or the last start proves nothing.
            if abs(held[0] - fx) >= abs(dx) // 2 and abs(held[1] - fy) >= abs(dy) // 2:
                return held
            if time.monotonic() > deadline:
                raise Failure("dragging the title bar by %r did not move the frame from "
                              "(%d, %d); it is at %r" % (by, fx, fy, held))
            time.sleep(0.05)
    finally:
        tool(["xdotool", "mouseup", "1"], env)


def activate(window, env):
    tool(["xdotool", "windowactivate", "--sync", str(window)], env)


def active_window(env):
    out = tool(["xdotool", "getactivewindow"], env, check=False).split()
    return int(out[0]) if out else None


def press_for_question(way, main, pid, env):
    """Makes the main window the active one and presses the keys of this way of quitting;
    True once the question box is there, False when it did not come (nothing else changed)."""
    before = visible_windows(pid, env)
    activate(main, env)
    if active_window(env) != main:
        return False
    if way == "close box":
        tool(["xdotool", "key", "--clearmodifiers", "alt+F4"], env)
    else:
        tool(["xdotool", "key", "--clearmodifiers", "alt+f"], env)
        # The opened menu is a window of its own (with no title xdotool matches); wait for it
        # so the E lands on the menu and not on the window underneath.
        deadline = time.monotonic() + WINDOW_WAIT_S
        while not visible_windows(pid, env) - before:
            if time.monotonic() > deadline:
                raise Failure("the File menu did not open within %d s of Alt+F" % WINDOW_WAIT_S)
            time.sleep(0.05)
        tool(["xdotool", "key", "--clearmodifiers", "e"], env)
    try:
        find_window("Exit Ombrel?", env, pid=pid, timeout=QUESTION_WAIT_S)
        return True
    except Failure:
        pass
    if way != "close box":
        # The menu may still be open when only the E was lost.
        tool(["xdotool", "key", "--clearmodifiers", "Escape"], env)
        deadline = time.monotonic() + WINDOW_WAIT_S
        while visible_windows(pid, env) - before and time.monotonic() < deadline:
            time.sleep(0.05)
    # No question: the keys must then have changed nothing (a window of the program closed
    # by a key meant for the main window would be a fault, not a lost key).
    now = visible_windows(pid, env)
    if now != before:
        raise Failure("after %s no question box came, and the program's visible windows "
                      "changed from %r to %r (the active window was 0x%x)"
                      % (way, sorted(before), sorted(now), active_window(env) or 0))
    return False


def ask_to_quit(way, main, pid, env, proc):
    """Quits one way ("close box" or "File > Exit") up to the question box, and returns it.

    On a loaded machine a key sent through the X test extension is now and then lost
    between the server and the window manager; the same keys are then pressed again,
    as a person would, and a question box that never comes still fails."""
    for attempt in range(1, QUIT_ATTEMPTS + 1):
        if press_for_question(way, main, pid, env):
            break
        if proc.poll() is not None:
            raise Failure("the program ended on its own after %s (status %s)"
                          % (way, proc.returncode))
        print("no question box within %d s of %s (attempt %d of %d)"
              % (QUESTION_WAIT_S, way, attempt, QUIT_ATTEMPTS), flush=True)
    try:
        return find_window("Exit Ombrel?", env, pid=pid)
    except Failure as e:
        raise Failure("after %s: %s" % (way, e))


def quit_program(way, main, pid, env, proc):
    box = ask_to_quit(way, main, pid, env, proc)
    activate(box, env)
    tool(["xdotool", "key", "--clearmodifiers", "alt+y"], env)
    try:
        proc.wait(timeout=EXIT_WAIT_S)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        raise Failure("the program did not end within %d s of answering Yes (%s); killed it"
                      % (EXIT_WAIT_S, way))
    if proc.returncode != 0:
        raise Failure("the program ended with status %d after %s" % (proc.returncode, way))


@contextlib.contextmanager
def window_manager(env):
    """openbox on the screen, ready before the program starts (windows are activated through it),
    and gone afterwards."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 20
        while "window id" not in tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env,
                                      check=False):
            if wm.poll() is not None or time.monotonic() > deadline:
                raise Failure("openbox did not take the screen")
            time.sleep(0.1)
        yield wm
    finally:
        wm.kill()
        wm.wait()


def exit_from_menu(session, env):
    """File > Exit from the keyboard (pressed again when a key is lost), then Yes in
    "Confirm Quit?"."""
    pid = session.process.pid
    main = find_window(MAIN, env, pid=pid)
    activate(main, env)
    box = ask_to_quit("File > Exit", main, pid, env, session.process)
    activate(box, env)
    tool(["xdotool", "key", "--clearmodifiers", "alt+y"], env)


def read_positions(path):
    if not os.path.exists(path):
        raise Failure("no Settings store at %s after the exit" % path)
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.optionxform = str
    ini.read(path, encoding="utf-8")
    if not ini.has_section("InterfaceSettings"):
        raise Failure("%s has no [InterfaceSettings]" % path)
    section = ini["InterfaceSettings"]
    return {k: section.get(k) for k in POSITION_KEYS}


def screenshot(env, path):
    if not path or shutil.which("import") is None:
        return None
    r = subprocess.run(["import", "-window", "root", path], env=env, capture_output=True,
                       timeout=TOOL_WAIT_S)
    return path if r.returncode == 0 else None


def describe(starts, held, dropped, stored, quit_ways):
    lines = ["On-screen frame positions (x, y) [frame size] {client origin}:"]
    rows = [("start %d" % i, seen) for i, seen in enumerate(starts, 1)]
    if dropped:
        rows.insert(DRAG_START, ("start %d after dragging %r and dropping it at (%d, %d)"
                                 % (DRAG_START, DRAGGED, held[0], held[1]), dropped))
    for name, seen in rows:
        lines.append("  %s:" % name)
        for title in WINDOWS:
            if title in seen:
                fx, fy, fw, fh, cx, cy = seen[title]
                lines.append("    %-32s (%4d, %4d) [%dx%d] {%d, %d}"
                             % (title, fx, fy, fw, fh, cx, cy))
    lines.append("Stored positions in twips (15 per pixel) after each exit:")
    for i, values in enumerate(stored, 1):
        lines.append("  exit %d (%s): %s" % (i, quit_ways[i - 1], "  ".join(
            "%s=%s" % (k, values[k]) for k in POSITION_KEYS)))
    return "\n".join(lines)


def check(starts, held, dropped, stored):
    problems = []
    if dropped:
        dx, dy = dropped[DRAGGED][0] - held[0], dropped[DRAGGED][1] - held[1]
        if abs(dx) > TOLERANCE_PX or abs(dy) > TOLERANCE_PX:
            problems.append("start %d: %r was dropped at (%d, %d) and then went to (%d, %d) on "
                            "its own: moved %+d, %+d px" % (DRAG_START, DRAGGED, held[0], held[1],
                                                           dropped[DRAGGED][0],
                                                           dropped[DRAGGED][1], dx, dy))
    for i, seen in enumerate(starts[1:], 2):
        expected, since = (dropped, "was at the end of start %d" % DRAG_START) \
            if i > DRAG_START else (starts[0], "was at start 1")
        for title in WINDOWS:
            dx = seen[title][0] - expected[title][0]
            dy = seen[title][1] - expected[title][1]
            if abs(dx) > TOLERANCE_PX or abs(dy) > TOLERANCE_PX:
                problems.append("start %d: %r is at (%d, %d), it %s at (%d, %d): moved %+d, %+d px"
                                % (i, title, seen[title][0], seen[title][1], since,
                                   expected[title][0], expected[title][1], dx, dy))
    for i, values in enumerate(stored, 1):
        for key in POSITION_KEYS:
            value = values[key]
            if value is None:
                problems.append("exit %d: %s was not stored" % (i, key))
            elif not re.fullmatch(r"-?\d+", value):
                problems.append("exit %d: %s=%s is not a whole number of twips" % (i, key, value))
    if len(stored) >= 3:
        for key in POSITION_KEYS:
            if stored[1][key] != stored[2][key]:
                problems.append("%s changed between exit 2 and exit 3: %s -> %s"
                                % (key, stored[1][key], stored[2][key]))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--shots", help="folder for one screen picture per start")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if not os.access(program, os.X_OK):
        print("FAIL: no program at %s (build it first)" % program)
        return 1
    missing = [t for t in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop")
               if shutil.which(t) is None]
    if missing:
        print("FAIL: missing %s (scripts/deps.sh installs them)" % ", ".join(missing))
        return 1

    def give_up(signum, _frame):
        raise Failure("stopped by signal %d" % signum if signum != signal.SIGALRM
                      else "the whole run took longer than %d s" % OVERALL_S)
    signal.signal(signal.SIGALRM, give_up)
    signal.signal(signal.SIGTERM, give_up)
    signal.signal(signal.SIGINT, give_up)
    signal.alarm(OVERALL_S)

    if args.shots:
        # Pictures left by an earlier run would pass for this one's.
        os.makedirs(args.shots, exist_ok=True)
        for name in os.listdir(args.shots):
            if name.endswith(".png"):
                os.remove(os.path.join(args.shots, name))

    workdir = tempfile.mkdtemp(prefix="ombrel-e2e-")
    screen = Screen(workdir)
    proc = None
    starts, stored = [], []
    held = dropped = None
    current = 0
    program_log = os.path.join(workdir, "program.log")
    try:
        screen.start()
        env = screen.env
        ini = os.path.join(env["XDG_CONFIG_HOME"], "Ombrel", "Ombrel.ini")
        for i in range(STARTS):
            current = i + 1
            with open(program_log, "ab") as log:
                log.write(b"--- start %d\n" % (i + 1))
                log.flush()
                proc = spawn([program], env, log)
            ids = {t: find_window(t, env, pid=proc.pid) for t in WINDOWS}
            seen = settled_windows(ids, env, proc)
            starts.append(seen)
            if args.shots:
                shot = screenshot(env, os.path.join(args.shots, "start-%d.png" % current))
                if shot:
                    print("screen at start %d: %s" % (current, shot))
            if current == DRAG_START:
                held = drag_by_title(ids[DRAGGED], seen[DRAGGED], DRAG_BY, env)
                dropped = settled_windows(ids, env, proc)
            quit_program(QUIT_WAYS[i], ids[MAIN], proc.pid, env, proc)
            proc = None
            stored.append(read_positions(ini))
        problems = check(starts, held, dropped, stored)
        print(describe(starts, held, dropped, stored, QUIT_WAYS))
        if problems:
            print("FAIL: the windows do not keep their places across restarts:")
            for p in problems:
                print("  - " + p)
            return 1
        print("PASS: %d starts, every window came back within %d px (the dragged one where "
              "it was dropped), the stored positions held still" % (STARTS, TOLERANCE_PX))
        return 0
    except Failure as e:
        print(describe(starts, held, dropped, stored, QUIT_WAYS))
        where = "at start %d" % current if current else "before the first start"
        print("FAIL %s: %s" % (where, e))
        if args.shots and screen.env:
            shot = screenshot(screen.env, os.path.join(args.shots, "failure.png"))
            if shot:
                print("screen at the failure: %s" % shot)
        text = screen.log_text("program.log")
        if text.strip():
            print("program output:\n" + text)
        return 1
    finally:
        signal.alarm(0)
        stop(proc)
        screen.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

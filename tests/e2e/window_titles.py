"""Every window's title drawn whole by the window manager (openbox with Debian's default theme).

The program starts on a virtual X screen under openbox and every window the menus open is
opened. For each window, the title openbox draws in its title bar is compared with the same title
drawn in a wide window's title bar (a message window given that title for a moment):
the whole title's picture must appear in the window's own title bar, where openbox would
otherwise draw it cut in the middle ("Inter… Setup").

Runs inside xvfb-run and dbus-run-session (see CMakeLists.txt).
Usage: window_titles.py PROGRAM [SHOTS_FOLDER]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessible import Failure, run_test  # noqa: E402

PROGRAM = sys.argv[1]
SHOTS = sys.argv[2] if len(sys.argv) > 2 else None
MAIN = "Ombrel - CCD Camera Controller"
# What the menus open: (menu, item, the window's title).
OPENED = [("Setup", "Directories", "Directory Setup"),
          ("Setup", "Fits Header", "Fits Header Information"),
          ("Setup", "Filters", "Filter Transport Setup"), ("Setup", "Camera", "Camera Setup"),
          ("Setup", "Interface", "Interface Setup"), ("Setup", "Dark Library...", "Dark Library"),
          ("Help", "About", "About Ombrel")]


def tool(args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout


def window_id(title, pid):
    ids = tool(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name",
                "^" + title.replace("(", "\\(").replace(")", "\\)") + "$"], check=False).split()
    return int(ids[0]) if ids else None


def window_id_any(title):
    ids = tool(["xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"],
               check=False).split()
    return int(ids[0]) if ids else None


def frame_extents(window):
    """(left, right, top, bottom) of openbox's frame around the window."""
    text = tool(["xprop", "-id", str(window), "_NET_FRAME_EXTENTS"])
    if "=" not in text:
        return None
    return tuple(int(v) for v in text.split("=")[1].split(","))


def client_geometry(window):
    out = tool(["xwininfo", "-id", str(window)])
    value = {}
    for line in out.splitlines():
        line = line.strip()
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
            if line.startswith(key + ":"):
                value[key] = int(line.split(":")[1])
    return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"],
            value["Height"])


def title_bar_ink(window):
    """The title bar's picture as ink: for each row, which pixels differ from the row's
    commonest colour (the theme's gradient runs top to bottom, so that colour is the bar's)."""
    x, y, w, _ = client_geometry(window)
    left, right, top, _ = frame_extents(window)
    fx, fy, fw = x - left, y - top, w + left + right
    raw = subprocess.run(["import", "-window", "root", "-crop", f"{fw}x{top}+{fx}+{fy}",
                          "+repage", "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    rows = []
    for r in range(top):
        line = raw[r * fw * 3:(r + 1) * fw * 3]
        pixels = [tuple(line[i:i + 3]) for i in range(0, len(line), 3)]
        counts = {}
        for p in pixels:
            counts[p] = counts.get(p, 0) + 1
        bar = max(counts, key=counts.get)
        rows.append([sum(abs(a - b) for a, b in zip(p, bar)) > 90 for p in pixels])
    return rows


def title_ink(rows):
    """The columns of the title's text in a wide title bar: the ink nearest the middle, with the
    gaps between its letters."""
    width = len(rows[0])
    inked = [any(row[c] for row in rows) for c in range(width)]
    middle = width // 2
    start = next((c for c in range(middle, width) if inked[c]), None)
    if start is None:
        raise Failure("no title drawn in the wide title bar")
    first = last = start
    c = start
    while c > 0 and any(inked[max(0, c - 12):c]):  # letters are closer than 12 pixels
        c -= 1
        if inked[c]:
            first = c
    c = start
    while c < width - 1 and any(inked[c + 1:c + 13]):
        c += 1
        if inked[c]:
            last = c
    return [row[first:last + 1] for row in rows]


def contains(rows, pattern):
    """True when the pattern (rows of ink) appears in the rows at some column."""
    if len(rows) != len(pattern):
        return False
    w = len(pattern[0])
    for at in range(0, len(rows[0]) - w + 1):
        if all(rows[r][at:at + w] == pattern[r] for r in range(len(rows))):
            return True
    return False


def activate(window):
    tool(["xdotool", "windowactivate", "--sync", str(window)], check=False)
    time.sleep(0.3)


def body(workdir, start):
    env = dict(os.environ, HOME=workdir, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"),
               XDG_DATA_HOME=os.path.join(workdir, "data"), OMBREL_PORT="simulator",
               OMBREL_PORT_TRACE="")
    wm_log_path = os.path.join(workdir, "openbox.log")
    with open(wm_log_path, "wb") as wm_log:
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=wm_log,
                              stderr=subprocess.STDOUT)
    try:
        deadline = time.monotonic() + 20
        while "window id" not in tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], False):
            if wm.poll() is not None or time.monotonic() > deadline:
                with open(wm_log_path, errors="replace") as said:
                    raise Failure(f"openbox did not take the screen {os.environ.get('DISPLAY')} "
                                  f"(exit {wm.poll()}):\n{said.read()[-2000:]}")
            time.sleep(0.1)
        session = start(PROGRAM, env)
        pid = session.process.pid
        for menu, item, _ in OPENED:
            session.press(item, "menu item")
        titles = [MAIN, "Setup Run", "Run", "Ombrel Stats"] + [t for _, _, t in OPENED]
        windows = {}
        for title in titles:
            windows[title] = session.wait_for(f'window "{title}"',
                                              lambda t=title: window_id(t, pid))
        time.sleep(1.0)
        # A wide window of another program, in a free part of the screen, for the reference.
        helper = subprocess.Popen(["xmessage", "-geometry", "900x40+40+940", "-title",
                                   "reference", "reference"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reference = session.wait_for("the reference window", lambda: window_id_any("reference"))
        cut = []
        drawn = 0
        for title, window in windows.items():
            if frame_extents(window)[2] == 0:
                continue  # a window without a title bar (the Info window)
            drawn += 1
            # The title as drawn whole, in the reference window's wide bar, then in its own.
            tool(["xdotool", "set_window", "--name", title, str(reference)])
            activate(reference)
            whole = title_ink(title_bar_ink(reference))
            activate(window)
            own = title_bar_ink(window)
            if SHOTS:
                os.makedirs(SHOTS, exist_ok=True)
                x, y, w, _ = client_geometry(window)
                left, right, top, _ = frame_extents(window)
                subprocess.run(["import", "-window", "root", "-crop",
                                f"{w + left + right}x{top}+{x - left}+{y - top}", "+repage",
                                os.path.join(SHOTS, "title-" + title.replace(" ", "_") + ".png")],
                               check=False)
            if not contains(own, whole):
                cut.append(f"{title!r} (window {client_geometry(window)[2]} pixels wide, the "
                           f"whole title {len(whole[0])} pixels)")
        helper.kill()
        helper.wait()
        if cut:
            raise Failure("titles cut by the window manager: " + "; ".join(cut))
        return f"{drawn} windows' titles drawn whole by openbox"
    finally:
        wm.kill()
        wm.wait()


if __name__ == "__main__":
    sys.exit(run_test(body))

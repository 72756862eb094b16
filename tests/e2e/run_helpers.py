"""What the end-to-end scripts of interrupted runs share: the program started again on the
accessibility bus of the first start, the run begun and its Message line read, and what a run
leaves on disk read without the program (FITS cards and sizes, the journal, the log of the
night). Used by kill_soak.py and full_disk_run.py, inside `xvfb-run` and `dbus-run-session`."""
import json
import os
import re
import shutil
import signal
import subprocess
import time

import pyatspi

from accessible import Failure, Session, find

# The simulated camera and wheel, with the light of a second in every exposure whatever its
# length, and no noise.
SIM = dict(OMBREL_PORT="simulator", OMBREL_SIM_WHEEL="lpt1", OMBREL_SIM_EXPOSURE="1",
           OMBREL_SIM_NOISE="0")
# Hang guard for one start: nothing is asserted about how fast the program is.
START_S = 900

LOG_LINE = re.compile(r"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}) (info|warning|error) .*")

# Whether astropy reads each file, verifies it without a warning and finds the frame its header
# promises; one line per file: the path, a tab, "ok" or the problem.
PEER = """
import sys
import warnings
from astropy.io import fits
for path in sys.argv[1:]:
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with fits.open(path, memmap=False) as hdul:
                hdul.verify("exception")
                header, data = hdul[0].header, hdul[0].data
                shape = (header["NAXIS2"], header["NAXIS1"])
                if data is None or data.shape != shape:
                    raise ValueError(f"data {None if data is None else data.shape}, not {shape}")
        print(path + "\\tok")
    except Exception as error:
        print(path + "\\t" + type(error).__name__ + ": " + str(error).replace("\\n", " "))
"""


def peer_problems(astropy_python, paths):
    """What astropy finds wrong with the files (empty when all read well)."""
    if not astropy_python or not paths:
        return []
    read = subprocess.run([astropy_python, "-c", PEER] + list(paths), capture_output=True,
                          text=True, timeout=300)
    lines = [line.split("\t", 1) for line in read.stdout.splitlines() if "\t" in line]
    problems = [f"astropy: {os.path.basename(p)}: {why}" for p, why in lines if why != "ok"]
    if len(lines) != len(paths):
        problems.append(f"astropy answered for {len(lines)} of {len(paths)} files: "
                        f"{read.stderr.strip()[-300:]}")
    return problems


# --- the files ---

def card_value(card):
    """The value of a FITS header card, a string's without its quotes."""
    text = card[10:].strip()
    if text.startswith("'"):
        value, i = "", 1
        while i < len(text):
            if text[i] == "'":
                if text[i + 1:i + 2] == "'":
                    value += "'"
                    i += 2
                    continue
                break
            value += text[i]
            i += 1
        return value.rstrip()
    return text.split("/", 1)[0].strip()


def read_fits(path):
    """(cards, problem): the header's keyword values, and what is wrong with the file's size
    (None when it is that of its header blocks and its data in whole 2880-byte blocks)."""
    with open(path, "rb") as f:
        data = f.read()
    cards, end = {}, None
    for at in range(0, len(data) - 79, 80):
        card = data[at:at + 80].decode("ascii", "replace")
        keyword = card[:8].strip()
        if keyword == "END":
            end = (at // 2880 + 1) * 2880
            break
        if card[8:10] == "= " and keyword not in cards:
            cards[keyword] = card_value(card)
    if end is None:
        return cards, f"no END card in its {len(data)} bytes"
    try:
        pixels = abs(int(cards["BITPIX"])) // 8 * int(cards["NAXIS1"]) * int(cards["NAXIS2"])
    except (KeyError, ValueError):
        return cards, "no BITPIX, NAXIS1 or NAXIS2"
    whole = end + (pixels + 2879) // 2880 * 2880
    if len(data) != whole:
        return cards, f"{len(data)} bytes, a whole file of its frame has {whole}"
    return cards, None


def folder_images(saves):
    """name -> (IMAGETYP, FILTER, NAXIS1 x NAXIS2, size problem) of every .fts file there."""
    found = {}
    for name in sorted(os.listdir(saves)):
        if name.endswith(".fts") and not name.startswith("."):
            cards, problem = read_fits(os.path.join(saves, name))
            found[name] = (cards.get("IMAGETYP"), cards.get("FILTER"),
                           f"{cards.get('NAXIS1')} x {cards.get('NAXIS2')}", problem)
    return found


def temporaries(saves):
    return sorted(n for n in os.listdir(saves) if n.endswith(".part"))


def journal_names(journal):
    """The file names the run's journal lists, or None when there is no journal."""
    try:
        with open(journal) as f:
            return [image["file"] for image in json.load(f)["images"]]
    except FileNotFoundError:
        return None
    except (ValueError, KeyError, TypeError) as error:
        raise Failure(f"the journal {journal} cannot be read: {error}")


def check_log(path):
    """What is wrong with a log of the night: a line not whole or not of the form, the time
    going back. Empty when it is in order."""
    with open(path, "rb") as f:
        data = f.read()
    problems = []
    if data and not data.endswith(b"\n"):
        cut = data.rsplit(b"\n", 1)[-1]
        problems.append(f"its last line is cut: {cut[:80]!r}")
    last = None
    for number, raw in enumerate(data.split(b"\n")[:-1], 1):
        try:
            line = raw.decode("utf-8")
        except UnicodeDecodeError:
            problems.append(f"line {number} is no UTF-8: {raw[:80]!r}")
            continue
        match = LOG_LINE.fullmatch(line)
        if not match:
            problems.append(f"line {number} is not a log line: {line[:80]!r}")
            continue
        if last is not None and match.group(1) < last:
            problems.append(f"line {number} goes back in time: {match.group(1)} after {last}")
        last = match.group(1)
    return problems


# --- the program ---

class Start(Session):
    """One more start of the program, on the accessibility bus the first session brought up
    (one bus for all: a bus per start would leave one behind at each kill). Found on the bus by
    its process id, as other programs of the same name may be there."""

    def __init__(self, program, env, desktop, log, seconds=START_S):
        self.deadline = time.monotonic() + seconds
        self.bus = None
        self.desktop = desktop
        env = dict(env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
        self.log = log
        self.process = subprocess.Popen([program], env=env, stdout=log, stderr=log)
        try:
            self.app = self.wait_for("program on the accessibility bus", self._ombrel)
            self.wait_for("Messages line", lambda: find(self.app, "Messages"))
        except Failure:
            self.close()
            raise

    def close(self):
        super().close()
        self.log.close()

    def _ombrel(self):
        for i in range(self.desktop.childCount):
            app = self.desktop.getChildAtIndex(i)
            try:
                if (app is not None and app.name == "Ombrel"
                        and app.get_process_id() == self.process.pid):
                    return app
            except Exception:  # an application that went away while we looked
                continue
        return None


def message(session):
    """The Message line's text, read from its node found once (a search of the whole tree at
    every look would load the program and the bus while it is timed)."""
    node = getattr(session, "messages_node", None)
    try:
        if node is None:
            node = session.messages_node = session.find("Messages")
        text = node.queryText()
        return text.getText(0, text.characterCount) or ""
    except Exception:  # the node went away: found again at the next look
        session.messages_node = None
        return ""


def begin_run(session):
    """A fresh run: the focus display off, exposures of 0.1 s when they can be set, Save All
    set, Start Full Frame. True when the exposures are of 0.1 s."""
    if find(session.app, "Focus Off", "push button") is not None:
        session.press("Focus Off")
    short = short_exposures(session)
    save_all = session.find("Save All", "check box")
    if not save_all.getState().contains(pyatspi.STATE_CHECKED):
        session.press("Save All", "check box")
    session.press("Start Full Frame")
    return short


def start_stop_button(session):
    """The Run window's start button under whatever caption it has now ("Start Full Frame",
    "Start Full" to go on after a pause, "Stop Full" while a run goes)."""
    return session.wait_for("the start button", lambda: _start_stop(session.app))


def _start_stop(node):
    try:
        if node.getRoleName() == "push button" and re.fullmatch(r"(Start|Stop) (Full|Focus).*",
                                                                 node.name or ""):
            return node
        for i in range(node.childCount):
            found = _start_stop(node.getChildAtIndex(i))
            if found is not None:
                return found
    except Exception:  # a node that went away while we looked
        return None
    return None


def short_exposures(session):
    """The full frame's time scale to 10ths, so that the exposures take 0.1 s: the list opened
    through its accessible action, the keys go to it once it shows. Only to save time: when it
    does not take, the run goes on with exposures of a second."""
    if shutil.which("xdotool") is None:
        return False
    panel = session.find("Full Frame Exposures", "panel")
    for _ in range(3):
        combo = None
        for i in range(panel.childCount):
            child = panel.getChildAtIndex(i)
            if child is not None and child.getRoleName() == "combo box":
                combo = child
        if combo is None:
            return False
        if (session.text_of("Full frame exposure") or "").startswith("0.10"):
            return True
        combo.queryAction().doAction(0)  # ShowMenu
        listed = combo.getChildAtIndex(0)
        end = time.monotonic() + 5
        while time.monotonic() < end and not (
                listed.getState().contains(pyatspi.STATE_SHOWING)
                and combo.getState().contains(pyatspi.STATE_EXPANDED)):
            time.sleep(0.05)
        if not listed.getState().contains(pyatspi.STATE_SHOWING):
            continue
        rows = [listed.getChildAtIndex(i).name for i in range(listed.childCount)]
        steps = rows.index("10ths") - rows.index(combo.name) if combo.name in rows else 1
        keys = ["Down"] * max(0, steps) + ["Up"] * max(0, -steps) + ["Return"]
        subprocess.run(["xdotool", "key"] + keys, check=False)
        end = time.monotonic() + 3
        while time.monotonic() < end:
            if (session.text_of("Full frame exposure") or "").startswith("0.10"):
                return True
            time.sleep(0.05)
    return False


def launcher_children(bus):
    """The processes the accessibility bus launcher started (its bus): they outlive it, and
    outlive the session too (busy), unless ended with end_processes at the end of the test."""
    children = []
    try:
        for task in os.listdir(f"/proc/{bus.pid}/task"):
            with open(f"/proc/{bus.pid}/task/{task}/children") as f:
                children += [int(pid) for pid in f.read().split()]
    except OSError:
        pass
    return children


def end_processes(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

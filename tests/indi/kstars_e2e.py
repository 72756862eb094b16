"""KStars as the client of indi_ombrel_ccd. KStars (Debian 12's 3.6.2) runs with a HOME of its own
and is driven through its D-Bus INDI interface as a script would drive it: it connects to
indiserver with the driver, turns the simulated camera on, connects it and takes one exposure;
then it sets a sub-frame, starts the video stream, stops it, and takes a Bias frame.

KStars opens a second INDI connection for images, so its D-Bus getBLOBFile gives nothing back: the
frame is judged by KStars' log ("Image received ... Size: N", the size of the FITS file the test's
own client received), and so is every complaint about the driver that KStars logged: a property
dropped for having no member, the refusal to change the camera, a warning or an error from the
device. With this kstarsrc KStars logs to its standard error (to a file under
~/.local/share/kstars/logs only with LogToFile), and INDI's client library inside it writes its
own complaints (a property with no member) there and nowhere else: the test reads that.

KStars 3.6.2 logs nothing for a stream frame: the stream's frames are seen where its user sees
them, in the Live Video window it opens for the camera (a screenshot of it, which must show the
simulated stars), while the test's own client counts the stream frames the server sends.

Runs inside `xvfb-run` and `dbus-run-session` (see CMakeLists.txt). Exits 77 (skipped) when KStars
is not installed.

    kstars_e2e.py <path to indi_ombrel_ccd>"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver_e2e import COVER, REFUSAL, Server, check, has_star  # noqa: E402
from indi_client import DEVICE  # noqa: E402

KSTARSRC = """[GUI]
RunStartupWizard=false

[General]
KStarsFirstRun=false
VerboseLogging=true
INDILogging=true

[TipOfDay]
RunOnStart=false
"""
# KStars 3.6.2 now and then crashes while it loads its catalogues, before it answers on D-Bus
# (a race between two of its threads, whatever the driver): such a start is tried again.
STARTS = 3
IMAGE = re.compile(r"Image received\..*Size: (\d+)")
# libindi's client library says so when it opens a connection; KStars opens its second, for
# images, when the camera's image property is defined.
NEW_CONNECTION = "connectServer: creating new connection"


def qdbus_program():
    # Debian's qdbus-qt5 installs it here; /usr/bin/qdbus is qtchooser's, which may be missing.
    for path in ("/usr/lib/qt5/bin/qdbus", shutil.which("qdbus")):
        if path and os.access(path, os.X_OK):
            return path
    raise AssertionError("qdbus (qdbus-qt5) is not installed")


class KStars:
    def __init__(self, home):
        self.home = home
        self.qdbus = qdbus_program()
        self.log_path = os.path.join(home, "kstars.log")
        self.proc = None
        os.makedirs(os.path.join(home, ".config"), exist_ok=True)
        with open(os.path.join(home, ".config", "kstarsrc"), "w") as rc:
            rc.write(KSTARSRC)
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")}
        self.env.update(HOME=home, XDG_RUNTIME_DIR=runtime)

    def start(self, timeout=90):
        """Starts KStars until it answers on D-Bus, again after a crash at start."""
        for attempt in range(1, STARTS + 1):
            with open(self.log_path, "a") as log:
                log.write(f"--- start {attempt}\n")
                # A session of its own: whatever KStars starts ends with it.
                self.proc = subprocess.Popen(["kstars"], env=self.env, stdin=subprocess.DEVNULL,
                                             stdout=log, stderr=subprocess.STDOUT,
                                             start_new_session=True)
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline and self.proc.poll() is None:
                if self.answers():
                    return
                time.sleep(0.5)
            if self.proc.poll() is None:
                raise AssertionError(f"KStars did not answer on D-Bus in {timeout} s")
            if self.proc.returncode >= 0:  # it ended of itself: no crash to try again after
                raise AssertionError(f"KStars ended at start ({self.proc.returncode}):\n"
                                     f"{self.log()[-3000:]}")
            sys.stderr.write(f"KStars crashed at start ({self.proc.returncode}); again\n")
            self.stop()
        raise AssertionError(f"KStars crashed at each of {STARTS} starts:\n{self.log()[-3000:]}")

    def qdbus_run(self, *args):
        return subprocess.run([self.qdbus, "org.kde.kstars", "/KStars/INDI", *args], env=self.env,
                              capture_output=True, text=True, timeout=30)

    def answers(self):
        """Whether KStars' INDI interface is on the session bus."""
        run = self.qdbus_run()
        return run.returncode == 0 and "org.kde.kstars.INDI.connect" in run.stdout

    def call(self, method, *args):
        run = self.qdbus_run(f"org.kde.kstars.INDI.{method}", *args)
        return run.returncode, run.stdout.strip()

    def order(self, method, *args):
        rc, out = self.call(method, *args)
        check(rc == 0 and out == "true", f"KStars' {method}{args}: {rc} {out!r}")

    def wait_for(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while not condition():
            if self.proc.poll() is not None:
                raise AssertionError(f"KStars ended ({self.proc.returncode}) waiting for {what}")
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.3)

    def set_numbers(self, prop, **values):
        for element, value in values.items():
            self.order("setNumber", DEVICE, prop, element, str(value))
        self.order("sendProperty", DEVICE, prop)

    def set_switch(self, prop, element):
        self.order("setSwitch", DEVICE, prop, element, "On")
        self.order("sendProperty", DEVICE, prop)

    def window_picture(self, title):
        """A screenshot of the window of that title, grey levels, or None while there is none."""
        found = subprocess.run(["xdotool", "search", "--name", title], env=self.env,
                               capture_output=True, text=True)
        if not found.stdout.split():
            return None
        shot = subprocess.run(["import", "-window", found.stdout.split()[0], "ppm:-"],
                              env=self.env, capture_output=True)
        if shot.returncode != 0:
            return None
        return grey_levels(shot.stdout)

    def properties(self):
        """The device's properties as KStars lists them (one "device.property.element" a line)."""
        return self.call("getProperties", DEVICE)[1]

    def log(self):
        if not os.path.exists(self.log_path):
            return ""
        with open(self.log_path, errors="replace") as log:
            return log.read()

    def stop(self):
        if self.proc is None:
            return
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)  # whatever of its session is left
        except ProcessLookupError:
            pass
        self.proc.wait()


def grey_levels(ppm):
    """The grey levels of a binary PPM (P6) of 8 or 16 bits, as ImageMagick writes it."""
    fields, at = [], 0
    while len(fields) < 4:
        end = ppm.index(b"\n", at)
        line = ppm[at:end].split(b"#")[0]
        fields += line.split()
        at = end + 1
    check(fields[0] == b"P6" and fields[3] in (b"255", b"65535"), f"not a PPM: {fields}")
    width, height = int(fields[1]), int(fields[2])
    dtype = np.uint8 if fields[3] == b"255" else np.dtype(">u2")
    rgb = np.frombuffer(ppm, dtype=dtype, count=width * height * 3, offset=at)
    return rgb.reshape(height, width, 3).astype(np.int64).sum(axis=2)


def shown_frame(picture):
    """The part of a Live Video window that is not black: the frame as shown, None if none."""
    if picture is None:
        return None
    video = picture[picture.shape[0] // 5:, :]  # below the window's tool bar
    rows = np.flatnonzero(video.max(axis=1) > 0)
    columns = np.flatnonzero(video.max(axis=0) > 0)
    if len(rows) < 20 or len(columns) < 20:
        return None
    return video[rows[0]:rows[-1] + 1, columns[0]:columns[-1] + 1]


def complaints(log):
    """The lines of KStars' log that find fault with the driver."""
    return [line for line in log.splitlines()
            if "no valid members" in line or REFUSAL in line or
            (DEVICE in line and ("[WARNING]" in line or "[ERROR]" in line))]


def run(server, kstars):
    c = server.client
    kstars.start()
    kstars.order("connect", "localhost", str(server.port))
    kstars.wait_for(lambda: ".OMBREL_SIMULATED." in kstars.properties(), 30, "the device in KStars")

    kstars.order("setSwitch", DEVICE, "OMBREL_SIMULATED", "ON", "On")
    kstars.order("sendProperty", DEVICE, "OMBREL_SIMULATED")
    c.wait(lambda: c.value("OMBREL_SIMULATED", "ON") == "On", 10, "the simulated camera")
    kstars.order("setSwitch", DEVICE, "CONNECTION", "CONNECT", "On")
    kstars.order("sendProperty", DEVICE, "CONNECTION")
    c.wait(lambda: c.value("CONNECTION", "CONNECT") == "On" and c.state("CONNECTION") == "Ok",
           30, "the connection")
    kstars.wait_for(lambda: ".CCD_EXPOSURE." in kstars.properties(), 30, "the camera in KStars")
    kstars.wait_for(lambda: kstars.log().count(NEW_CONNECTION) >= 2, 30,
                    "KStars' connection for images")

    blobs = len(c.blobs)
    kstars.order("setNumber", DEVICE, "CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", "0.1")
    kstars.order("sendProperty", DEVICE, "CCD_EXPOSURE")
    kstars.wait_for(lambda: IMAGE.search(kstars.log()), 60, "the image in KStars")
    c.wait(lambda: len(c.blobs) > blobs, 10, "the frame at the test's client")
    size = int(IMAGE.search(kstars.log()).group(1))
    sent = len(c.blobs[blobs][3])
    check(size == sent, f"KStars received {size} bytes of a {sent}-byte frame")
    stream_and_bias(c, kstars)
    time.sleep(1.0)  # anything the driver says after the frame reaches the log too

    found = complaints(kstars.log())
    said = [m for m in c.messages if REFUSAL in m or "[WARNING]" in m or "[ERROR]" in m]
    check(found == [] and said == [],
          "complaints about the driver:\n  " + "\n  ".join(found + said))
    print(f"KStars received the frame ({size} bytes), showed the stream, received a bias frame "
          "and logged no complaint about the driver")


def stream_and_bias(c, kstars):
    """KStars sets a sub-frame and the stream's exposure and starts the stream: it opens the
    camera's Live Video window and shows the frames there (the simulated stars), while the test's
    client receives them; KStars stops the stream, and the frames stop. Then a Bias frame: it
    reaches KStars, and the driver says once that the telescope must be covered (no wheel)."""
    kstars.set_numbers("CCD_FRAME", X=150, Y=150, WIDTH=200, HEIGHT=160)
    c.wait(lambda: c.value("CCD_FRAME", "WIDTH") == "200", 10, "the sub-frame")
    kstars.set_numbers("STREAMING_EXPOSURE", STREAMING_EXPOSURE_VALUE=0.05)
    c.wait(lambda: float(c.value("STREAMING_EXPOSURE", "STREAMING_EXPOSURE_VALUE")) == 0.05, 10,
           "the stream's exposure")
    streamed = len(c.blobs)
    kstars.set_switch("CCD_VIDEO_STREAM", "STREAM_ON")
    c.wait(lambda: sum(b[4] == ".stream" for b in c.blobs[streamed:]) >= 3, 30,
           "stream frames at the test's client")
    title = f"{DEVICE} Live Video"
    kstars.wait_for(lambda: shown_frame(kstars.window_picture(title)) is not None, 30,
                    "a frame in KStars' Live Video window")
    frame = shown_frame(kstars.window_picture(title))
    check(has_star(frame), f"no star in the frame KStars shows ({frame.shape}, max "
          f"{frame.max()}, median {np.median(frame)})")

    kstars.set_switch("CCD_VIDEO_STREAM", "STREAM_OFF")
    c.wait(lambda: c.value("CCD_VIDEO_STREAM", "STREAM_OFF") == "On" and
           c.state("CCD_VIDEO_STREAM") == "Idle", 10, "the stream off")
    stopped = len(c.blobs)
    time.sleep(1.0)
    check(len(c.blobs) - stopped <= 1, f"{len(c.blobs) - stopped} stream frames after the stop")

    images = len(IMAGE.findall(kstars.log()))
    kstars.set_switch("CCD_FRAME_TYPE", "FRAME_BIAS")
    c.wait(lambda: c.value("CCD_FRAME_TYPE", "FRAME_BIAS") == "On", 10, "the bias frame type")
    kstars.set_numbers("CCD_EXPOSURE", CCD_EXPOSURE_VALUE=0)
    kstars.wait_for(lambda: len(IMAGE.findall(kstars.log())) > images, 60,
                    "the bias frame in KStars")
    kstars.wait_for(lambda: COVER in kstars.log(), 10, "the word on covering the telescope")


def main():
    driver = os.path.abspath(sys.argv[1])
    if shutil.which("kstars") is None:
        print("KStars is not installed: skipped")
        sys.exit(77)
    check(os.environ.get("DISPLAY") and os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
          "run inside xvfb-run and dbus-run-session")
    # Stopped from outside, KStars and indiserver are stopped too (on the way out below).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    with tempfile.TemporaryDirectory() as home:
        os.environ["HOME"] = home
        server = Server(driver, home)
        kstars = KStars(home)
        try:
            run(server, kstars)
        except Exception:
            kstars.stop()
            sys.stderr.write("--- KStars' log (end)\n" + kstars.log()[-6000:])
            with open(os.path.join(home, "indiserver.log")) as log:
                sys.stderr.write("--- indiserver's log (end)\n" + log.read()[-3000:])
            raise
        finally:
            kstars.stop()
            server.stop()


if __name__ == "__main__":
    main()

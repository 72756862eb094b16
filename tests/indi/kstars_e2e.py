"""KStars as the client of indi_ombrel_ccd. KStars (Debian 12's 3.6.2) runs with a HOME of its own
and is driven through its D-Bus INDI interface as a script would drive it: it connects to
indiserver with the driver, turns the simulated camera on, connects it and takes one exposure.

KStars opens a second INDI connection for images, so its D-Bus getBLOBFile gives nothing back: the
frame is judged by KStars' log ("Image received ... Size: N", the size of the FITS file the test's
own client received), and so is every complaint about the driver that KStars logged: a property
dropped for having no member, the refusal to change the camera, a warning or an error from the
device. With this kstarsrc KStars logs to its standard error (to a file under
~/.local/share/kstars/logs only with LogToFile), and INDI's client library inside it writes its
own complaints (a property with no member) there and nowhere else: the test reads that.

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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from driver_e2e import REFUSAL, Server, check  # noqa: E402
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
    time.sleep(1.0)  # anything the driver says after the frame reaches the log too

    found = complaints(kstars.log())
    said = [m for m in c.messages if REFUSAL in m or "[WARNING]" in m or "[ERROR]" in m]
    check(found == [] and said == [],
          "complaints about the driver:\n  " + "\n  ".join(found + said))
    print(f"KStars received the frame ({size} bytes) and logged no complaint about the driver")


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

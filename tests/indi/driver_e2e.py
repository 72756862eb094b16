"""End-to-end runs of indi_ombrel_ccd under INDI's own server and tools (indiserver, indi_setprop,
indi_getprop, indi_eval) on the simulated cameras and wheel, each on a private port with HOME in a
temporary folder. Frames arrive as FITS BLOBs through indi_client.py and are read with astropy.

    driver_e2e.py <scenario> <path to indi_ombrel_ccd>

Scenarios: frames, subframe, wheel, bias, abort, badvalues, stream, record, config, clients,
telescope."""
import io
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time

import numpy as np
from astropy.io import fits

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from indi_client import DEVICE, IndiClient  # noqa: E402

FRAMES = {"SXL8": (512, 512), "HX516": (660, 500), "MX516": (510, 290)}
REFUSAL = "Disconnect before changing the camera, its port or the simulator"
COVER = "Dark and bias frames need the telescope covered"
STREAMING = "No single exposure while the video stream runs"


def free_port():
    with socket.socket() as s:
        s.bind(("localhost", 0))
        return s.getsockname()[1]


class Server:
    """indiserver with the driver (and `others`, more drivers beside it), on a private port, HOME
    in a temporary folder."""

    def __init__(self, driver, home, extra_env=None, others=()):
        self.port = free_port()
        env = {k: v for k, v in os.environ.items() if not k.startswith("OMBREL_")}
        # The simulated camera comes from the driver's own "Simulated camera" setting; the sky
        # repeats exactly from frame to frame.
        env.update(HOME=home, OMBREL_SIM_NOISE="0", OMBREL_SIM_EXPOSURE="1")
        env.update(extra_env or {})
        self.log = open(os.path.join(home, "indiserver.log"), "a")
        # The local socket too is private: two servers on one machine share its default name.
        local = os.path.join(home, f"indiserver-{self.port}")
        self.proc = subprocess.Popen(["indiserver", "-p", str(self.port), "-u", local, driver,
                                      *others],
                                     env=env, stdout=self.log, stderr=self.log)
        try:
            self.client = IndiClient(self.port)
        except OSError:
            self.proc.kill()
            self.log.close()
            with open(os.path.join(home, "indiserver.log")) as log:
                sys.stderr.write(log.read()[-3000:])
            raise
        self.client.wait(lambda: "OMBREL_SIMULATED" in self.client.props, 20, "the driver")

    def tool(self, *args, check=True):
        run = subprocess.run([args[0], "-p", str(self.port), *args[1:]], capture_output=True,
                             text=True, timeout=30)
        if check and run.returncode != 0:
            raise AssertionError(f"{' '.join(args)} failed: {run.stdout} {run.stderr}")
        return run

    def setprop(self, setting):
        self.tool("indi_setprop", f"{DEVICE}.{setting}")

    def getprop(self, setting):
        return self.tool("indi_getprop", "-1", f"{DEVICE}.{setting}").stdout.strip()

    def setprop_and_wait(self, setting, seconds=10):
        """Sets `device.property.a;b=1;2` on any device and waits until it reads back."""
        self.tool("indi_setprop", setting)
        path, values = setting.split("=")
        device, prop, elements = path.split(".")
        expression = " && ".join(f'"{device}.{prop}.{e}"=={v}'
                                 for e, v in zip(elements.split(";"), values.split(";")))
        check(self.eval_true(expression, seconds), f"{setting} not taken")

    def eval_true(self, expression, seconds):
        return self.tool("indi_eval", "-t", str(seconds), "-w", expression,
                         check=False).returncode == 0

    def stop(self):
        if self.proc.poll() is not None:
            return
        self.client.close()
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.log.close()


def image(data):
    with fits.open(io.BytesIO(data)) as hdul:
        return hdul[0].header.copy(), np.asarray(hdul[0].data, dtype=np.int64)


def has_star(pixels):
    """A star: a pixel four times the sky with at least two of its four neighbours twice the sky
    (the simulated sky's hot pixels stand alone)."""
    median = float(np.median(pixels))
    if median <= 0:
        return False
    lit = pixels > 2 * median
    neighbours = np.zeros(pixels.shape, dtype=int)
    neighbours[1:, :] += lit[:-1, :]
    neighbours[:-1, :] += lit[1:, :]
    neighbours[:, 1:] += lit[:, :-1]
    neighbours[:, :-1] += lit[:, 1:]
    return bool(np.any((pixels > 4 * median) & (neighbours >= 2)))


def setup(server, model="SXL8", wheel=None):
    c = server.client
    c.switch("OMBREL_SIMULATED", "ON")
    c.switch("OMBREL_CAMERA_MODEL", model)
    if wheel:
        c.switch("OMBREL_WHEEL_TYPE", wheel)
        c.switch("OMBREL_WHEEL_PORT", "LPT1")
    c.settle("OMBREL_CAMERA_MODEL")
    c.connect()


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def frames(server):
    """A full frame of each model arrives as a FITS BLOB of the model's size with a star in it."""
    c = server.client
    c.switch("OMBREL_SIMULATED", "ON")
    for model, (columns, rows) in FRAMES.items():
        c.switch("OMBREL_CAMERA_MODEL", model)
        check(c.settle("OMBREL_CAMERA_MODEL") == "Ok", f"{model} chosen")
        c.connect()
        data, _ = c.expose(0.1)
        header, pixels = image(data)
        check(pixels.shape == (rows, columns), f"{model}: frame {pixels.shape}")
        check(len(data) % 2880 == 0 and len(data) >= rows * columns * 2, f"{model}: FITS size")
        check(has_star(pixels), f"{model}: no star (median {np.median(pixels)}, max "
              f"{pixels.max()})")
        check(header["INSTRUME"] == DEVICE and header["IMAGETYP"] == "Light Frame" and
              header["XBINNING"] == 1 and header["YBINNING"] == 1, f"{model}: header {header}")
        c.disconnect()
    # The fast interface (its window reads take a row more): a full frame and a sub-frame.
    c.switch("OMBREL_INTERFACE", "FAST")
    check(c.settle("OMBREL_INTERFACE") == "Ok", "fast interface chosen")
    c.connect()
    _, pixels = image(c.expose(0.1)[0])
    check(pixels.shape == (290, 510) and has_star(pixels), "MX516 fast full frame")
    c.number("CCD_FRAME", X=200, Y=100, WIDTH=100, HEIGHT=60)
    check(c.settle("CCD_FRAME") == "Ok", "sub-frame set")
    _, sub = image(c.expose(0.1)[0])
    check(sub.shape == (60, 100) and np.median(sub) > 0, f"MX516 fast sub-frame {sub.shape}")


def brightest(pixels, margin):
    inner = pixels[margin:-margin, margin:-margin]
    r, col = np.unravel_index(np.argmax(inner), inner.shape)
    return r + margin, col + margin


def subframe(server):
    """A 2 x 2 binned sub-frame has the binned size and is the same area of a binned full frame
    of the same scene, pixel for pixel; so is an unbinned one of an unbinned full frame."""
    c = server.client
    setup(server, "SXL8")
    for binning in (2, 1):
        c.number("CCD_BINNING", HOR_BIN=binning, VER_BIN=binning)
        c.number("CCD_FRAME", X=0, Y=0, WIDTH=512, HEIGHT=512)
        check(c.settle("CCD_FRAME") == "Ok", "full frame set")
        _, full = image(c.expose(0.1)[0])
        check(full.shape == (512 // binning, 512 // binning), f"binned full frame {full.shape}")
        row, col = brightest(full, 40 // binning)
        # An area around the star, in unbinned sensor pixels as INDI gives it.
        x, y, w, h = (col - 12) * binning, (row - 9) * binning, 60, 44
        c.number("CCD_FRAME", X=x, Y=y, WIDTH=w, HEIGHT=h)
        check(c.settle("CCD_FRAME") == "Ok", "sub-frame set")
        header, sub = image(c.expose(0.1)[0])
        check(sub.shape == (h // binning, w // binning), f"sub-frame {sub.shape}")
        check(header["XBINNING"] == binning and header["YBINNING"] == binning,
              f"binning in header {header['XBINNING']}")
        area = full[y // binning:(y + h) // binning, x // binning:(x + w) // binning]
        differing = int(np.count_nonzero(sub != area))
        check(has_star(sub), "no star in the sub-frame")
        check(differing == 0, f"binning {binning}: {differing} pixels differ from the full frame")


def wheel(server):
    """The filter slot turns the simulated wheel (the Red filter passes less light than Clear),
    the FITS header names the filter, a renamed filter is named so, and a Dark frame turns to the
    dark position first (no star) and back after."""
    c = server.client
    setup(server, "MX516", wheel="HOMEYER")
    # The camera's and the wheel's calls with their durations among the messages: debug on.
    c.switch("DEBUG", "ENABLE")
    c.settle("DEBUG")
    c.switch("DEBUG_LEVEL", "DBG_DEBUG")
    c.settle("DEBUG_LEVEL")
    check(c.value("FILTER_NAME", "FILTER_SLOT_NAME_4") == "Red", "default names")
    c.number("FILTER_SLOT", FILTER_SLOT_VALUE=1)
    check(c.settle("FILTER_SLOT") == "Ok", "slot 1")
    header, clear = image(c.expose(0.1)[0])
    check(header["FILTER"] == "Clear", f"FILTER {header['FILTER']}")
    c.text("FILTER_NAME", FILTER_SLOT_NAME_4="Hydrogen")
    c.number("FILTER_SLOT", FILTER_SLOT_VALUE=4)
    check(c.settle("FILTER_SLOT") == "Ok", "slot 4")
    header, red = image(c.expose(0.1)[0])
    check(header["FILTER"] == "Hydrogen", f"FILTER {header['FILTER']}")
    sky = float(np.median(clear))
    check(red.max() < 0.6 * clear.max() and has_star(red), "the Red filter passed as much light "
          f"as Clear ({red.max()} against {clear.max()}, sky {sky})")

    c.switch("CCD_FRAME_TYPE", "FRAME_DARK")
    header, dark = image(c.expose(0.1)[0])
    check(header["IMAGETYP"] == "Dark Frame", f"IMAGETYP {header['IMAGETYP']}")
    check(not has_star(dark),
          f"a star in the dark frame (max {dark.max()}, median {np.median(dark)})")
    c.switch("CCD_FRAME_TYPE", "FRAME_LIGHT")
    _, again = image(c.expose(0.1)[0])
    check(np.array_equal(again, red), "the wheel did not come back to the Red filter")
    for call in ("start exposure", "end exposure and read full frame", "wheel move"):
        check(any(f"Camera call {call} ended after " in m for m in c.messages),
              f"no duration of the {call} in the messages: {c.messages[-5:]}")


def bias(server):
    """A Bias frame is taken through the wheel's dark position, as a Dark frame is: no star
    (the simulated exposure lasts a second whatever is asked, so an open filter would show the
    stars) and the wheel back where it was after. With no motorised wheel, darks and biases say
    once per connection that the telescope must be covered, and nothing else warns of it."""
    c = server.client
    setup(server, "MX516", wheel="HOMEYER")
    c.number("FILTER_SLOT", FILTER_SLOT_VALUE=4)
    check(c.settle("FILTER_SLOT") == "Ok", "slot 4")
    _, red = image(c.expose(0.1)[0])
    check(has_star(red), "no star through the Red filter")
    c.switch("CCD_FRAME_TYPE", "FRAME_BIAS")
    header, frame = image(c.expose(0)[0])
    check(header["IMAGETYP"] == "Bias Frame" and header["FILTER"] == "Dark",
          f"bias header {header['IMAGETYP']}, {header['FILTER']}")
    check(not has_star(frame), f"a star in the bias frame (max {frame.max()})")
    check(c.value("FILTER_SLOT", "FILTER_SLOT_VALUE") == "4", "the slot moved")
    c.switch("CCD_FRAME_TYPE", "FRAME_LIGHT")
    _, again = image(c.expose(0.1)[0])
    check(np.array_equal(again, red), "the wheel did not come back to the Red filter")
    check(not any(COVER in m for m in c.messages), "a motorised wheel asked for a cover")
    c.disconnect()

    # No wheel: the frames show the sky, and the message comes once per connection.
    c.switch("OMBREL_WHEEL_TYPE", "NONE")
    check(c.settle("OMBREL_WHEEL_TYPE") == "Ok", "no wheel")
    for connection in (1, 2):
        c.connect()
        for kind in ("FRAME_BIAS", "FRAME_DARK", "FRAME_BIAS"):
            c.switch("CCD_FRAME_TYPE", kind)
            c.expose(0)
        quiet(c, 0.3)
        told = sum(COVER in m for m in c.messages)
        check(told == connection, f"connection {connection}: told {told} times")
        c.disconnect()
    # Nothing else warns of the cover (INDI's own warning comes at every switch to Bias or Dark).
    warnings = [m for m in c.messages if "[WARNING]" in m]
    check(warnings == [], f"warnings: {warnings}")


def quiet(client, seconds):
    """Reads what the server sends for `seconds`."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        client._pump(0.2)


def abort(server):
    """An abort during the exposure's time, or in the middle of a readout, brings the exposure
    back to Idle at once (before the readout could have ended) and delivers no frame; the port
    is not read twice at once, so the next frame is the same as one taken without an abort."""
    c = server.client
    setup(server, "SXL8")
    first, _ = c.expose(0.1)
    readout = float(c.value("OMBREL_TIMING", "READOUT"))
    check(readout > 1.0, f"readout {readout} s too short to abort in")
    blobs = len(c.blobs)
    c.number("CCD_EXPOSURE", CCD_EXPOSURE_VALUE=1.0)
    c.wait(lambda: c.state("CCD_EXPOSURE") == "Busy", 10, "the exposure")
    c.switch("CCD_ABORT_EXPOSURE", "ABORT")
    c.wait(lambda: c.state("CCD_EXPOSURE") == "Idle", readout, "Idle after the abort")
    quiet(c, 1.0 + readout)
    check(len(c.blobs) == blobs, "a frame arrived after an abort during the exposure")
    c.number("CCD_EXPOSURE", CCD_EXPOSURE_VALUE=0.1)
    c.wait(lambda: c.state("CCD_EXPOSURE") == "Busy", 10, "the exposure")
    time.sleep(0.1 + 0.3 * readout)  # the exposure is over: the readout is on
    c.switch("CCD_ABORT_EXPOSURE", "ABORT")
    aborted = time.monotonic()
    c.wait(lambda: c.state("CCD_EXPOSURE") == "Idle", readout, "Idle after the abort")
    to_idle = time.monotonic() - aborted
    check(to_idle < 0.5 * readout, f"Idle only {to_idle:.2f} s after the abort")
    # While the dropped readout runs on, the device answers: its filter slot reads back.
    check(server.getprop("CCD_FRAME.WIDTH") == "512", "no answer during the dropped readout")
    quiet(c, readout + 1.0)
    check(len(c.blobs) == blobs, "a frame arrived after an abort in the readout")
    data, _ = c.expose(0.1)
    check(np.array_equal(image(data)[1], image(first)[1]),
          "the frame after an abort differs from one taken without")


def badvalues(server):
    """Bad values end in Alert with a message, and nothing reaches the port: neither does an
    exposure or a wheel move asked of the camera once it is disconnected. A one-of-many switch
    that a request would leave with none on keeps the one it had."""
    trace = os.path.join(os.environ["HOME"], "port.trace")
    c = server.client
    setup(server, "SXL8", wheel="HOMEYER")
    cases = [("FILTER_SLOT.FILTER_SLOT_VALUE=7", "FILTER_SLOT"),
             ("CCD_BINNING.HOR_BIN;VER_BIN=3;3", "CCD_BINNING"),
             ("CCD_FRAME.X;Y;WIDTH;HEIGHT=400;400;200;100", "CCD_FRAME"),
             ("CCD_FRAME.X;Y;WIDTH;HEIGHT=2147483647;0;2147483647;100", "CCD_FRAME"),
             ("CCD_EXPOSURE.CCD_EXPOSURE_VALUE=-1", "CCD_EXPOSURE"),
             ("CCD_EXPOSURE.CCD_EXPOSURE_VALUE=nan", "CCD_EXPOSURE"),
             ("CCD_CAPTURE_FORMAT.INDI_MONO=Off", "CCD_CAPTURE_FORMAT"),
             ("STREAMING_EXPOSURE.STREAMING_EXPOSURE_VALUE=nan", "STREAMING_EXPOSURE"),
             ("CCD_STREAM_FRAME.X;Y;WIDTH;HEIGHT=nan;0;20;20", "CCD_STREAM_FRAME"),
             ("CCD_STREAM_FRAME.X;Y;WIDTH;HEIGHT=0;0;inf;20", "CCD_STREAM_FRAME")]
    # A small frame first: the trace records, and holds everything sent so far.
    c.number("CCD_FRAME", X=100, Y=100, WIDTH=10, HEIGHT=10)
    check(c.settle("CCD_FRAME") == "Ok", "small frame set")
    c.expose(0)
    size = os.path.getsize(trace)
    check(size > 0, "the port trace records nothing")
    for setting, name in cases:
        messages = len(c.messages)
        server.setprop(setting)
        check(server.eval_true(f'"{DEVICE}.{name}._STATE"==3', 5), f"{setting}: no Alert")
        c.wait(lambda: len(c.messages) > messages, 5, f"a message for {setting}")
    # An empty record folder (INDI's stream would read its last character at the next recording).
    messages = len(c.messages)
    folder = c.value("RECORD_FILE", "RECORD_FILE_DIR")
    c.text("RECORD_FILE", RECORD_FILE_DIR="")
    check(c.settle("RECORD_FILE") == "Alert", "RECORD_FILE.RECORD_FILE_DIR empty: no Alert")
    c.wait(lambda: len(c.messages) > messages, 5, "a message for RECORD_FILE")
    check(c.value("RECORD_FILE", "RECORD_FILE_DIR") == folder,
          f"the record folder changed to {c.value('RECORD_FILE', 'RECORD_FILE_DIR')!r}")
    # A switch the property does not have (INDI's update turns every switch off before it looks).
    messages = len(c.messages)
    c.switch("OMBREL_INTERFACE", "PARALLEL")
    check(c.settle("OMBREL_INTERFACE") == "Alert", "OMBREL_INTERFACE.PARALLEL: no Alert")
    c.wait(lambda: len(c.messages) > messages, 5, "a message for OMBREL_INTERFACE.PARALLEL")
    # The same of the stream's recorder, which INDI's stream would read with none on.
    messages = len(c.messages)
    c.switch("CCD_STREAM_RECORDER", "NO_SUCH_RECORDER")
    check(c.settle("CCD_STREAM_RECORDER") == "Alert", "CCD_STREAM_RECORDER.NO_SUCH_RECORDER: no Alert")
    c.wait(lambda: len(c.messages) > messages, 5, "a message for CCD_STREAM_RECORDER")
    time.sleep(0.5)
    check(os.path.getsize(trace) == size, "a bad value reached the port")
    for setting in ("CCD_CAPTURE_FORMAT.INDI_MONO", "OMBREL_INTERFACE.NORMAL"):
        check(server.getprop(setting) == "On", f"{setting} no longer on")

    c.switch("CONNECTION", "DISCONNECT")
    c.wait(lambda: c.value("CONNECTION", "DISCONNECT") == "On", 10, "the disconnection")
    messages = len(c.messages)
    c.number("FILTER_SLOT", FILTER_SLOT_VALUE=2)
    c.number("CCD_EXPOSURE", CCD_EXPOSURE_VALUE=0)
    quiet(c, 1.5)
    check(os.path.getsize(trace) == size, "a request reached the port of a disconnected camera")
    check(len(c.messages) >= messages + 2, f"not refused with a message: {c.messages[messages:]}")


def read_ser(path):
    """A SER file as the stream recorded it: its header's width, height, bit depth and frame
    count, the frames, and the time stamps after them (one per frame, 100 ns units)."""
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) >= 178, f"{path}: {len(data)} bytes, shorter than a SER header")
    # The 14-byte file id, the camera id, then colour, byte order (a flag SER readers take
    # either way round; these pixels are little-endian), width, height, bits, frames.
    color, _, width, height, depth, count = struct.unpack_from("<6I", data, 18)
    check(color == 0, f"colour id {color}: not monochrome")
    size = width * height * (2 if depth > 8 else 1)
    header = 178
    check(len(data) == header + count * (size + 8),
          f"{len(data)} bytes for {count} frames of {width} x {height}")
    dtype = "<u2" if depth > 8 else "u1"
    frames = np.frombuffer(data, dtype=dtype, count=count * width * height, offset=header)
    stamps = struct.unpack_from(f"<{count}Q", data, header + count * size)
    return width, height, depth, frames.reshape(count, height, width), stamps


def stream_setup(server, exposure, model="SXL8", interface="NORMAL", binning=2):
    """A sub-frame around the brightest star and a sub-frame of the stream within it, 34 x 26
    (binned) pixels. Gives the stream's area as an unbinned CCD_FRAME."""
    c = server.client
    c.switch("OMBREL_INTERFACE", interface)
    check(c.settle("OMBREL_INTERFACE") == "Ok", "interface")
    setup(server, model)
    c.number("CCD_BINNING", HOR_BIN=binning, VER_BIN=binning)
    check(c.settle("CCD_BINNING") == "Ok", "binning")
    _, full = image(c.expose(0.1)[0])
    row, col = brightest(full, 40)
    # The frame set (unbinned) and, in its binned pixels, the stream's sub-frame around the star.
    x, y = (col - 30) * binning, (row - 30) * binning
    c.number("CCD_FRAME", X=x, Y=y, WIDTH=60 * binning, HEIGHT=55 * binning)
    check(c.settle("CCD_FRAME") == "Ok", "sub-frame set")
    within = dict(X=14, Y=17, WIDTH=34, HEIGHT=26)
    c.number("CCD_STREAM_FRAME", **within)
    check(c.settle("CCD_STREAM_FRAME") == "Ok", "stream sub-frame set")
    c.number("STREAMING_EXPOSURE", STREAMING_EXPOSURE_VALUE=exposure)
    check(c.settle("STREAMING_EXPOSURE") == "Ok", "stream exposure set")
    c.number("LIMITS", LIMITS_PREVIEW_FPS=120)
    check(c.settle("LIMITS") == "Ok", "preview limit set")
    return dict(X=x + binning * within["X"], Y=y + binning * within["Y"],
                WIDTH=binning * within["WIDTH"], HEIGHT=binning * within["HEIGHT"])


def record(client, folder, name, frames, switch):
    """Records `frames` frames with the record switch given and waits until the file is shut."""
    client.text("RECORD_FILE", RECORD_FILE_DIR=folder, RECORD_FILE_NAME=name)
    client.wait(lambda: client.value("RECORD_FILE", "RECORD_FILE_NAME") == name, 10,
                "the record file")
    client.number("RECORD_OPTIONS", RECORD_FRAME_TOTAL=frames)
    check(client.settle("RECORD_OPTIONS") == "Ok", "record options set")
    said = len(client.messages)
    client.switch("RECORD_STREAM", switch)
    client.wait(lambda: any("Record Duration" in m for m in client.messages[said:]), 60,
                "the end of the recording")
    return os.path.join(folder, name + ".ser")


def stream(server):
    """The video stream on a binned sub-frame with a sub-frame of its own: the frames arrive as
    8-bit stream BLOBs of the stream's size; recorded meanwhile, the SER file holds exactly the
    frames asked for, 16 bits of the stream's size, each later than the one before and each the
    very pixels a single exposure of that area gives. A single exposure during the stream is
    refused with a message; the frame and binning stay. After Stream Off at most the frame then
    in hand arrives, and a single exposure is taken again."""
    c = server.client
    area = stream_setup(server, 0.01)
    before = len(c.blobs)
    c.switch("CCD_VIDEO_STREAM", "STREAM_ON")
    c.wait(lambda: c.value("CCD_VIDEO_STREAM", "STREAM_ON") == "On" and
           c.state("CCD_VIDEO_STREAM") == "Busy", 10, "the stream on")
    c.wait(lambda: len(c.blobs) >= before + 5, 30, "five stream frames")
    streamed = c.blobs[before:]
    check(all(b[1] == "CCD1" and b[4] == ".stream" and len(b[3]) == 34 * 26 for b in streamed),
          f"stream BLOBs {[(b[4], len(b[3])) for b in streamed[:3]]}")

    # Refused while streaming, with the reason: a single exposure, a new frame or binning.
    for name, values in (("CCD_EXPOSURE", dict(CCD_EXPOSURE_VALUE=0.1)),
                         ("CCD_FRAME", dict(X=0, Y=0, WIDTH=100, HEIGHT=100)),
                         ("CCD_BINNING", dict(HOR_BIN=1, VER_BIN=1))):
        said = len(c.messages)
        c.number(name, **values)
        check(c.settle(name) == "Alert", f"{name} taken during the stream")
        check(any("video stream runs" in m for m in c.messages[said:]),
              f"{name}: no reason given: {c.messages[said:]}")

    # A connection request that turns no switch on is refused without touching the connection
    # (the base class takes a connection that is not Ok for none, and would connect again
    # under the running stream); the stream goes on.
    c.send(f'<newSwitchVector device="{DEVICE}" name="CONNECTION">'
           '<oneSwitch name="CONNECT">Off</oneSwitch></newSwitchVector>')
    check(c.settle("CONNECTION") == "Ok" and c.value("CONNECTION", "CONNECT") == "On",
          f"the connection after CONNECT=Off: {c.props['CONNECTION']}")
    c.switch("CONNECTION", "CONNECT")
    check(c.settle("CONNECTION") == "Ok", "the connection asked for again")
    before = len(c.blobs)
    c.wait(lambda: len(c.blobs) >= before + 3, 30, "stream frames after the connection requests")

    folder = os.path.join(os.environ["HOME"], "records")
    path = record(c, folder, "stream", 12, "RECORD_FRAME_ON")
    width, height, depth, frames, stamps = read_ser(path)
    # INDI's recorder counts the frames handed to it once recording, but writes what it takes
    # from its queue: a frame read just before the recording began may be kept as one more.
    check((width, height, depth) == (34, 26, 16) and len(frames) in (12, 13),
          f"SER {width} x {height}, {depth} bits, {len(frames)} frames")
    check(all(b > a for a, b in zip(stamps, stamps[1:])), f"time stamps not increasing {stamps}")
    check(c.value("CCD_VIDEO_STREAM", "STREAM_ON") == "On", "the recording stopped the stream")

    c.switch("CCD_VIDEO_STREAM", "STREAM_OFF")
    c.wait(lambda: c.value("CCD_VIDEO_STREAM", "STREAM_OFF") == "On" and
           c.state("CCD_VIDEO_STREAM") == "Idle", 10, "stream off")
    stopped = len(c.blobs)
    quiet(c, 1.5)
    check(len(c.blobs) - stopped <= 1, f"{len(c.blobs) - stopped} frames after Stream Off")

    # The same area as a single exposure: the SER frames are its pixels.
    same_as_single_exposure(c, area, frames)


def same_as_single_exposure(c, area, frames):
    """The stream's area taken as a single exposure: every frame holds its very pixels."""
    c.number("CCD_FRAME", **area)
    check(c.settle("CCD_FRAME") == "Ok", f"the stream's area as the frame: {c.props['CCD_FRAME']}")
    _, single = image(c.expose(0.1)[0])
    check(single.shape == (26, 34) and has_star(single), f"single exposure {single.shape}")
    differing = [int(np.count_nonzero(f != single)) for f in frames]
    check(differing == [0] * len(frames), f"pixels differing from the single exposure: {differing}")


def record_alone(server):
    """A recording asked with the stream off starts the stream for itself and stops it after the
    frames asked for: the file holds them, no stream frame arrives after, and a single exposure
    is taken again. On the MX516's fast interface unbinned, whose window reads take a row more
    than they give: the frames are the very pixels of a single exposure of that area."""
    c = server.client
    area = stream_setup(server, 0.02, "MX516", "FAST", 1)
    folder = os.path.join(os.environ["HOME"], "records")
    # No stream ran before: no frame of it waits in the recorder's queue.
    width, height, _, frames, _ = read_ser(record(c, folder, "alone", 7, "RECORD_FRAME_ON"))
    check((width, height, len(frames)) == (34, 26, 7), f"SER {width} x {height}, {len(frames)}")
    ended = len(c.blobs)
    quiet(c, 1.0)
    check(len(c.blobs) - ended <= 1, f"{len(c.blobs) - ended} frames after the recording")
    same_as_single_exposure(c, area, frames)


def config(server, driver, home):
    """The camera, port, interface, wheel and simulator settings come back from the config."""
    server.setprop("OMBREL_SIMULATED.ON=On")
    server.setprop("OMBREL_CAMERA_MODEL.MX516=On")
    server.setprop("OMBREL_CAMERA_PORT.278=On")
    server.setprop("OMBREL_INTERFACE.FAST=On")
    server.setprop("OMBREL_WHEEL_TYPE.CFW8=On")
    server.setprop("OMBREL_WHEEL_PORT.COM2=On")
    check(server.eval_true(f'"{DEVICE}.OMBREL_WHEEL_PORT.COM2"==1', 5), "COM2 set")
    server.stop()
    again = Server(driver, home)
    try:
        for setting in ("OMBREL_SIMULATED.ON", "OMBREL_CAMERA_MODEL.MX516", "OMBREL_CAMERA_PORT.278",
                     "OMBREL_INTERFACE.FAST", "OMBREL_WHEEL_TYPE.CFW8", "OMBREL_WHEEL_PORT.COM2"):
            check(again.getprop(setting) == "On", f"{setting} not kept")
        # The simulated MX516 on 278 connects from the stored settings, the CFW-8 has 5 slots.
        again.client.connect()
        again.client.wait(lambda: "FILTER_SLOT" in again.client.props, 10, "the wheel")
        again.client.number("FILTER_SLOT", FILTER_SLOT_VALUE=6)
        check(again.client.settle("FILTER_SLOT") == "Alert", "slot 6 of a CFW-8 accepted")
    finally:
        again.stop()


def clients(server):
    """What a client meets while the camera is connected. Every property the driver defines has a
    member, a one-of-many switch no more than one on, and the capture format its one on. A second
    client's arrival sends no message to either client. A change of the camera, its port or the
    simulator is refused with a message and leaves it as it was; a request for what is already
    set is no change and goes through."""
    c = server.client
    setup(server, "SXL8")
    before = len(c.messages)
    second = IndiClient(server.port)
    try:
        second.wait(lambda: set(c.props) <= set(second.props), 10, "the definitions")
        quiet(second, 1.0)
        quiet(c, 0.2)
        check(second.messages == [] and c.messages[before:] == [],
              f"messages on a client's arrival: {second.messages}, {c.messages[before:]}")
        check(second.value("CCD_CAPTURE_FORMAT", "INDI_MONO") == "On",
              f"capture format {second.props.get('CCD_CAPTURE_FORMAT')}")
        for name, prop in second.props.items():
            check(prop.get("members", 0) >= 1, f"{name} defined with no member")
            on = [e for e, v in prop["values"].items() if v == "On"]
            check(prop.get("rule") != "OneOfMany" or len(on) <= 1, f"{name}: {on} on")
    finally:
        second.close()

    cases = [("OMBREL_CAMERA_MODEL", "HX516", "Alert"),
             ("OMBREL_CAMERA_PORT", "278", "Alert"),
             ("OMBREL_SIMULATED", "OFF", "Alert"),
             ("OMBREL_CAMERA_MODEL", "SXL8", "Ok"),
             ("OMBREL_SIMULATED", "ON", "Ok")]
    for name, element, state in cases:
        before = len(c.messages)
        values = dict(c.props[name]["values"])
        c.switch(name, element)
        check(c.settle(name) == state, f"{name}.{element}: {c.state(name)}")
        check(c.props[name]["values"] == values, f"{name}.{element}: now {c.props[name]}")
        said = c.messages[before:]
        check(said == ([REFUSAL] if state == "Alert" else []), f"{name}.{element}: {said}")
    _, pixels = image(c.expose(0.1)[0])
    check(pixels.shape == (512, 512), f"the SXL8 changed under the connection: {pixels.shape}")


def telescope(server, driver, home):
    """The FITS header names a telescope, and gives its focal length and aperture, only from a
    telescope that has answered (INDI's simulator, its optics set) or as set in the driver's
    Scope; with neither there are no such cards, and no frame warns of their absence."""
    cases = [  # other drivers, settings made once connected, the cards (None: absent)
        ((), [], {"TELESCOP": None, "FOCALLEN": None, "APTDIA": None, "SCALE": None}),
        (("indi_simulator_telescope",),
         ["Telescope Simulator.TELESCOPE_INFO.TELESCOPE_APERTURE;TELESCOPE_FOCAL_LENGTH=100;800"],
         {"TELESCOP": "Telescope Simulator", "FOCALLEN": 800.0, "APTDIA": 100.0}),
        ((), [f"{DEVICE}.SCOPE_INFO.FOCAL_LENGTH;APERTURE=500;80"],
         {"TELESCOP": None, "FOCALLEN": 500.0, "APTDIA": 80.0}),
    ]
    for others, settings, cards in cases:
        if server is None:
            server = Server(driver, home, others=others)
        try:
            setup(server, "SXL8")
            for setting in settings:
                server.setprop_and_wait(setting)
            c = server.client
            before = len(c.messages)
            header, _ = image(c.expose(0.1)[0])
            quiet(c, 0.5)
            found = {key: header.get(key) for key in cards}
            check(found == cards, f"{others} {settings}: {found}")
            warnings = [m for m in c.messages[before:] if "WARNING" in m]
            check(warnings == [], f"{others} {settings}: {warnings}")
        finally:
            server.stop()
            server = None


# Scenario names that are not their function's.
SCENARIOS = {"record": "record_alone"}


def main():
    scenario, driver = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as home:
        os.environ["HOME"] = home
        # The bad values are checked against the port trace; the other runs need none.
        extra = {"OMBREL_PORT_TRACE": os.path.join(home, "port.trace")} \
            if scenario == "badvalues" else {}
        server = Server(driver, home, extra)
        try:
            if scenario in ("config", "telescope"):
                globals()[scenario](server, driver, home)
            else:
                globals()[SCENARIOS.get(scenario, scenario)](server)
        except Exception:
            with open(os.path.join(home, "indiserver.log")) as log:
                sys.stderr.write(log.read()[-3000:])
            raise
        finally:
            server.stop()
    print(f"{scenario}: passed")


if __name__ == "__main__":
    main()

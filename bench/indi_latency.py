"""Measures indi_ombrel_ccd on the simulated cameras under indiserver: for each model's full frame
and for a 100 x 100 sub-frame, the time from the end of the exposure to the FITS BLOB in the
client, against the readout alone (the driver's own OMBREL_TIMING.READOUT: transfer and read on
the port thread); and how long an abort in the middle of a readout takes to bring the exposure
back to Idle. Numbers only, never pass or fail.

    python3 bench/indi_latency.py build/bin/indi_ombrel_ccd [repeats]

The end of the exposure is taken as the request's time plus the wipe and clear (OMBREL_TIMING.
START) plus the exposure, so the overhead below also holds the request's way in and the timer's
lateness."""
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "indi"))
from driver_e2e import FRAMES, Server  # noqa: E402

EXPOSURE = 0.5


def measure(client, repeats):
    overheads, readouts = [], []
    for _ in range(repeats):
        _, elapsed = client.expose(EXPOSURE)
        start = float(client.value("OMBREL_TIMING", "START"))
        readout = float(client.value("OMBREL_TIMING", "READOUT"))
        overheads.append(elapsed - EXPOSURE - start - readout)
        readouts.append(readout)
    return statistics.median(readouts), statistics.median(overheads)


def abort_latency(client):
    client.number("CCD_FRAME", X=0, Y=0, WIDTH=512, HEIGHT=512)
    client.settle("CCD_FRAME")
    client.number("CCD_EXPOSURE", CCD_EXPOSURE_VALUE=0.1)
    client.wait(lambda: client.state("CCD_EXPOSURE") == "Busy", 10, "the exposure")
    time.sleep(0.6)
    client.switch("CCD_ABORT_EXPOSURE", "ABORT")
    sent = time.monotonic()
    client.wait(lambda: client.state("CCD_EXPOSURE") == "Idle", 10, "Idle")
    return time.monotonic() - sent


def main():
    driver = os.path.abspath(sys.argv[1])
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    print(f"{'frame':<22}{'readout ms':>12}{'overhead ms':>13}{'overhead %':>12}")
    with tempfile.TemporaryDirectory() as home:
        os.environ["HOME"] = home
        server = Server(driver, home)
        c = server.client
        try:
            c.switch("OMBREL_SIMULATED", "ON")
            for model, (columns, rows) in FRAMES.items():
                c.switch("OMBREL_CAMERA_MODEL", model)
                c.settle("OMBREL_CAMERA_MODEL")
                c.connect()
                for label, frame in ((f"{model} full {columns}x{rows}", (0, 0, columns, rows)),
                                     (f"{model} sub 100x100", (200, 100, 100, 100))):
                    x, y, w, h = frame
                    c.number("CCD_FRAME", X=x, Y=y, WIDTH=w, HEIGHT=h)
                    c.settle("CCD_FRAME")
                    readout, overhead = measure(c, repeats)
                    print(f"{label:<22}{readout * 1e3:>12.1f}{overhead * 1e3:>13.1f}"
                          f"{100 * overhead / readout:>12.1f}")
                if model == "SXL8":
                    print(f"abort in an SXL8 readout: Idle after {abort_latency(c) * 1e3:.1f} ms")
                c.disconnect()
        finally:
            server.stop()


if __name__ == "__main__":
    main()

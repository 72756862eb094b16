"""A small INDI client for the driver's end-to-end tests and its measurement: it talks INDI's
XML to an indiserver, sets properties, waits for their state and receives image BLOBs."""
import base64
import socket
import time
import xml.etree.ElementTree as ET

DEVICE = "Ombrel CCD"


class IndiClient:
    def __init__(self, port, host="localhost", timeout=30.0):
        deadline = time.monotonic() + timeout
        while True:
            try:
                self.sock = socket.create_connection((host, port), timeout=1.0)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)
        self.parser = ET.XMLPullParser(events=("start", "end"))
        self.parser.feed(b"<stream>")
        self.depth = 0
        # name -> {"state": ..., "values": {element: text}, "sets": count, and from its
        # definition "members": count, "rule": a switch's rule}
        self.props = {}
        self.messages = []
        self.blobs = []    # (arrival time, property, element, bytes, format)
        self.send(f'<getProperties version="1.7" device="{DEVICE}"/>')
        self.send(f'<enableBLOB device="{DEVICE}">Also</enableBLOB>')

    def close(self):
        self.sock.close()

    def send(self, text):
        self.sock.sendall(text.encode())

    def _pump(self, wait):
        self.sock.settimeout(wait)
        try:
            data = self.sock.recv(1 << 20)
        except socket.timeout:
            return
        if not data:
            raise ConnectionError("indiserver closed the connection")
        arrived = time.monotonic()
        self.parser.feed(data)
        for event, element in self.parser.read_events():
            if event == "start":
                self.depth += 1
                continue
            self.depth -= 1
            if self.depth != 1:
                continue
            self._take(element, arrived)
            element.clear()

    def _take(self, element, arrived):
        if element.get("device") not in (None, DEVICE):
            return
        tag = element.tag
        if tag == "message":
            self.messages.append(element.get("message", ""))
            return
        if tag.startswith("del"):
            self.props.pop(element.get("name"), None)
            return
        name = element.get("name")
        if name is None:
            return
        prop = self.props.setdefault(name, {"state": None, "values": {}, "sets": 0})
        if tag.startswith("set"):
            prop["sets"] = prop.get("sets", 0) + 1
        if tag.startswith("def"):
            prop["members"] = len(element)
            prop["rule"] = element.get("rule")
        if element.get("state"):
            prop["state"] = element.get("state")
        if element.get("message"):
            self.messages.append(element.get("message"))
        for child in element:
            if child.tag == "oneBLOB":
                data = base64.b64decode("".join((child.text or "").split()))
                self.blobs.append((arrived, name, child.get("name"), data, child.get("format")))
            else:
                prop["values"][child.get("name")] = (child.text or "").strip()

    def wait(self, condition, timeout, what):
        deadline = time.monotonic() + timeout
        while not condition():
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"timed out waiting for {what}; messages: {self.messages[-5:]}")
            self._pump(min(left, 0.5))

    def state(self, name):
        return self.props.get(name, {}).get("state")

    def value(self, name, element):
        return self.props.get(name, {}).get("values", {}).get(element)

    def switch(self, name, element):
        self.send(f'<newSwitchVector device="{DEVICE}" name="{name}">'
                  f'<oneSwitch name="{element}">On</oneSwitch></newSwitchVector>')

    def number(self, name, **values):
        body = "".join(f'<oneNumber name="{k}">{v}</oneNumber>' for k, v in values.items())
        self.send(f'<newNumberVector device="{DEVICE}" name="{name}">{body}</newNumberVector>')

    def text(self, name, **values):
        body = "".join(f'<oneText name="{k}">{v}</oneText>' for k, v in values.items())
        self.send(f'<newTextVector device="{DEVICE}" name="{name}">{body}</newTextVector>')

    def settle(self, name, timeout=10.0):
        """Waits for the driver's answer to a change of `name` just sent, Ok or Alert (an Idle
        update may come first, from the connection), and gives its state."""
        before = self.props.get(name, {}).get("sets", 0)
        self.wait(lambda: self.props.get(name, {}).get("sets", 0) > before and
                  self.state(name) in ("Ok", "Alert"), timeout, f"{name} to settle")
        return self.state(name)

    def connect(self, timeout=30.0):
        self.wait(lambda: "CONNECTION" in self.props, timeout, "the device")
        self.switch("CONNECTION", "CONNECT")
        self.wait(lambda: self.value("CONNECTION", "CONNECT") == "On" and
                  self.state("CONNECTION") == "Ok" and "CCD_FRAME" in self.props,
                  timeout, "the connection")

    def disconnect(self, timeout=30.0):
        self.switch("CONNECTION", "DISCONNECT")
        self.wait(lambda: self.value("CONNECTION", "DISCONNECT") == "On", timeout,
                  "the disconnection")

    def expose(self, seconds, timeout=60.0):
        """Takes one exposure and gives the FITS bytes and the time from the request to them."""
        before = len(self.blobs)
        sent = time.monotonic()
        self.number("CCD_EXPOSURE", CCD_EXPOSURE_VALUE=seconds)
        self.wait(lambda: len(self.blobs) > before, timeout, "the frame")
        arrived, _, _, data, _ = self.blobs[before]
        return data, arrived - sent

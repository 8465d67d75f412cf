"""Pieces the end-to-end scenarios are made of: the HTTPS page server that also collects
what the pages report, the program under test, the X tools (window search, keys, close
requests, screenshots) and the check list that makes a scenario pass or fail.

Everything here runs inside the private virtual display that run_e2e.py sets up.
"""

import ctypes
import json
import os
import signal
import ssl
import subprocess
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

CONTENT_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".json": "application/json",
    ".css": "text/css",
    ".txt": "text/plain; charset=utf-8",
}


# The bridge's page scripts, as the program embeds them.
SHELL_SCRIPTS = (Path(__file__).resolve().parent.parent.parent / "src" / "bridge" / "scripts").resolve()


# A run's status when the virtual display it was given does not answer, or goes away
# before the program could open it (two xvfb-run started at the same moment can pick the
# same display number): worth a retry with a new display.
NO_DISPLAY_STATUS = 75

class HarnessError(Exception):
    """Something the scenario needs did not happen (no window, no report, a tool failed)."""


class Reports:
    """What the pages posted to /report, in arrival order, shared by every server."""

    def __init__(self):
        self._items = []
        self._loads = {}
        self._released = set()
        self._condition = threading.Condition()

    def release(self, name):
        """Lets the requests held under `name` (see /release-held) be answered."""
        with self._condition:
            self._released.add(name)
            self._condition.notify_all()

    def wait_released(self, name, timeout):
        with self._condition:
            return self._condition.wait_for(lambda: name in self._released, timeout)

    def add(self, name, data, origin):
        with self._condition:
            self._items.append({"name": name, "data": data, "origin": origin})
            self._condition.notify_all()

    def count_load(self, key):
        with self._condition:
            self._loads[key] = self._loads.get(key, 0) + 1
            self._condition.notify_all()

    def wait_until(self, what, predicate, timeout):
        """Waits until predicate(self) holds, re-checked whenever a report or a request
        arrives; HarnessError naming `what` when it does not come in time."""
        deadline = time.monotonic() + timeout
        with self._condition:
            while not predicate(self):
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise HarnessError(f"{what}: not within {timeout:.0f} s")
                self._condition.wait(remaining)

    def named(self, name):
        """The data of every report called `name`, in arrival order."""
        return [item["data"] for item in self._items if item["name"] == name]

    def loads(self, key):
        with self._condition:
            return self._loads.get(key, 0)

    def all(self):
        with self._condition:
            return list(self._items)

    def clear(self):
        with self._condition:
            self._items.clear()
            self._loads.clear()

    def wait(self, name, timeout):
        """The data of the first report called `name`; HarnessError when none comes in time."""
        deadline = time.monotonic() + timeout
        with self._condition:
            while True:
                for item in self._items:
                    if item["name"] == name:
                        return item["data"]
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    received = sorted({item["name"] for item in self._items})
                    raise HarnessError(
                        f"no report '{name}' from the page within {timeout:.0f} s "
                        f"(received so far: {', '.join(received) or 'nothing'})")
                self._condition.wait(remaining)


class PageServer:
    """Serves the fixture pages of one folder on 127.0.0.1:<port>, over TLS when given a
    certificate. '/' (whatever its query) is the scenario's entry page. A file X may carry
    extra response headers in a file X.headers ("Name: value" lines). Paths under
    /harness/ answer with values the scenario sets (JSON). For navigations that stay under
    way as long as a scenario needs: /redirect?to=URL answers 302 to URL;
    /release-held?name=N&then=URL answers only once the scenario has released N, with a
    302 to URL, or 204 without one; /nocontent answers 204; /loads?key=K tells how often
    the path K (port and path) was requested; /shell-scripts/NAME is the bridge's page
    script NAME from src/bridge/scripts, for pages that load one with a plain <script src>."""

    def __init__(self, port, pages_dir, reports, entry_page, cert=None, key=None, log_path=None):
        self.port = port
        self.pages_dir = Path(pages_dir).resolve()
        self.reports = reports
        self.entry_page = entry_page
        self.values = {}
        self._log = open(log_path, "a", encoding="utf-8") if log_path else None
        server = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, format, *args):  # noqa: A002 (the base class's name)
                if server._log:
                    server._log.write(f"{server.port} {format % args}\n")
                    server._log.flush()

            def _send(self, status, body=b"", content_type="text/plain", extra=()):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.send_header("Access-Control-Allow-Origin", "*")
                for name, value in extra:
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    self.wfile.write(body)

            def do_OPTIONS(self):
                self._send(204, extra=[("Access-Control-Allow-Methods", "GET, POST"),
                                       ("Access-Control-Allow-Headers", "*")])

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length)
                path = urllib.parse.urlsplit(self.path).path
                if path != "/report":
                    return self._send(404, b"not found")
                try:
                    message = json.loads(body.decode("utf-8"))
                    name, data = message["name"], message.get("data")
                except (ValueError, KeyError, TypeError) as error:
                    return self._send(400, f"bad report: {error}".encode())
                server.reports.add(name, data, self.headers.get("Origin"))
                self._send(204)

            def do_GET(self):
                parts = urllib.parse.urlsplit(self.path)
                path = urllib.parse.unquote(parts.path)
                query = dict(urllib.parse.parse_qsl(parts.query))
                server.reports.count_load(f"{server.port}{path}")
                if path == "/redirect":
                    return self._send(302, extra=[("Location", query.get("to", "/"))])
                if path == "/release-held":
                    if not server.reports.wait_released(query.get("name", ""), 120):
                        return self._send(504, b"never released")
                    if "then" in query:
                        return self._send(302, extra=[("Location", query["then"])])
                    return self._send(204)
                if path.startswith("/nocontent"):
                    return self._send(204)
                if path == "/loads":
                    return self._send(200, json.dumps(server.reports.loads(query.get("key", ""))).encode(),
                                      "application/json")
                if path.startswith("/harness/"):
                    name = path[len("/harness/"):]
                    if name not in server.values:
                        return self._send(404, b"no such value")
                    return self._send(200, json.dumps(server.values[name]).encode(), "application/json")
                folder = server.pages_dir
                if path.startswith("/shell-scripts/"):
                    folder, path = SHELL_SCRIPTS, path[len("/shell-scripts"):]
                file_name = server.entry_page if path == "/" else path.lstrip("/")
                file = (folder / file_name).resolve()
                if folder not in file.parents or not file.is_file():
                    return self._send(404, b"not found")
                extra = []
                headers_file = file.with_name(file.name + ".headers")
                if headers_file.is_file():
                    for line in headers_file.read_text(encoding="utf-8").splitlines():
                        if ":" in line:
                            name, value = line.split(":", 1)
                            extra.append((name.strip(), value.strip()))
                content_type = CONTENT_TYPES.get(file.suffix, "application/octet-stream")
                self._send(200, file.read_bytes(), content_type, extra)

            do_HEAD = do_GET

        class Server(ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        try:
            self._httpd = Server(("127.0.0.1", port), Handler)
        except OSError as error:
            raise HarnessError(f"cannot listen on 127.0.0.1:{port}: {error}") from error
        if cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            self._httpd.socket = context.wrap_socket(self._httpd.socket, server_side=True)
        self._thread = threading.Thread(target=self._httpd.serve_forever, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._httpd.shutdown()
        self._httpd.server_close()
        if self._log:
            self._log.close()


class Program:
    """The program under test, started once; its output goes to a log file."""

    def __init__(self, path, log_path, extra_env=None, args=()):
        env = dict(os.environ)
        env.update(extra_env or {})
        self.log_path = Path(log_path)
        self._log = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.process = subprocess.Popen([str(Path(path).resolve()), *args], stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT, env=env)

    def alive(self):
        return self.process.poll() is None

    def wait_exit(self, timeout):
        """The exit status, or None when the program is still running after `timeout`."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def describe_exit(self, status):
        if status is None:
            return "still running"
        if status < 0:
            return f"killed by signal {signal.Signals(-status).name}"
        return f"exit status {status}"

    def lost_display(self):
        """Whether the program ended because it could not use the virtual display (another
        run's X server took the display number and went away)."""
        return self.process.poll() == 101 and "failed to create the event loop (no display?)" in self.output_tail()

    def output_tail(self, lines=40):
        self._log.flush()
        text = self.log_path.read_text(encoding="utf-8", errors="replace").splitlines()
        return "\n".join(text[-lines:])

    def stop(self):
        if self.alive():
            self.process.terminate()
            if self.wait_exit(5) is None:
                self.process.kill()
                self.process.wait()
        self._log.close()


# --- X: windows, input, screenshots ------------------------------------------------------

def run_tool(*command, timeout=20):
    result = subprocess.run(command, capture_output=True, timeout=timeout)
    return result.returncode, result.stdout.decode(errors="replace"), result.stderr.decode(errors="replace")


def find_window(title, timeout):
    """The id of the visible window whose title is exactly `title`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        status, out, _ = run_tool("xdotool", "search", "--onlyvisible", "--name", f"^{title}$")
        ids = out.split()
        if status == 0 and ids:
            return int(ids[0])
        time.sleep(0.1)
    return None


def window_exists(window):
    status, _, _ = run_tool("xdotool", "getwindowname", str(window))
    return status == 0


def window_geometry(window):
    """(x, y, width, height) of the window on the screen."""
    status, out, err = run_tool("xdotool", "getwindowgeometry", "--shell", str(window))
    if status != 0:
        raise HarnessError(f"xdotool getwindowgeometry failed: {err.strip()}")
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def window_frame(window):
    """What the X server says of a top-level window: its position on the screen, its size,
    and the frame a window manager drew around it (_NET_FRAME_EXTENTS: left, right, top,
    bottom), as a dict."""
    status, out, err = run_tool("xwininfo", "-id", str(window))
    if status != 0:
        raise HarnessError(f"xwininfo failed: {err.strip()}")
    fields = {}
    for line in out.splitlines():
        name, _, value = line.strip().partition(":")
        fields[name] = value.strip()
    extents = [int(value) for value in property_values(window, "_NET_FRAME_EXTENTS")] or [0, 0, 0, 0]
    return {"x": int(fields["Absolute upper-left X"]), "y": int(fields["Absolute upper-left Y"]),
            "width": int(fields["Width"]), "height": int(fields["Height"]),
            "extents": dict(zip(("left", "right", "top", "bottom"), extents))}


def property_values(window, name):
    """The values of a window's property (xprop), as strings; "root" for the root window.
    Empty when the property is not set."""
    target = ["-root"] if window == "root" else ["-id", str(window)]
    status, out, err = run_tool("xprop", *target, name)
    if status != 0:
        raise HarnessError(f"xprop {name} failed: {err.strip()}")
    _, separator, values = out.partition(" = ")
    if not separator:
        _, separator, values = out.partition(": window id # ")
    return [value.strip() for value in values.split(",") if value.strip()] if separator else []


def screen_size():
    """(width, height) of the X screen in pixels (xdpyinfo)."""
    status, out, err = run_tool("xdpyinfo")
    if status != 0:
        raise HarnessError(f"xdpyinfo failed: {err.strip()}")
    for line in out.splitlines():
        if line.strip().startswith("dimensions:"):
            width, height = line.split()[1].split("x")
            return int(width), int(height)
    raise HarnessError("xdpyinfo names no screen dimensions")


class WindowManager:
    """A window manager (Openbox) on the virtual display, for scenarios that need one:
    maximising, frames and work areas are its business. Started before the program, ready
    once it has announced itself on the root window (_NET_SUPPORTING_WM_CHECK)."""

    def __init__(self, log_path, timeout=20):
        self._log = open(log_path, "wb")
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdin=subprocess.DEVNULL, stdout=self._log,
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while not property_values("root", "_NET_SUPPORTING_WM_CHECK"):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise HarnessError("the window manager did not start")
            time.sleep(0.05)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()


def send_keys(window, keys):
    """Types a key combination (xdotool syntax, e.g. "ctrl+w") into the window."""
    run_tool("xdotool", "windowfocus", "--sync", str(window))
    status, _, err = run_tool("xdotool", "key", "--clearmodifiers", keys)
    if status != 0:
        raise HarnessError(f"xdotool key {keys} failed: {err.strip()}")


def click(x, y):
    status, _, err = run_tool("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")
    if status != 0:
        raise HarnessError(f"xdotool click failed: {err.strip()}")


def request_close(window):
    """Asks the window to close the way a window manager does when its close button is
    pressed: a WM_DELETE_WINDOW message of the WM_PROTOCOLS protocol."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(Event)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        raise HarnessError("cannot open the X display")
    try:
        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not xlib.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise HarnessError("XSendEvent failed")
        xlib.XFlush(display)
    finally:
        xlib.XCloseDisplay(display)


class Screenshot:
    """The whole screen as RGB pixels (taken with ImageMagick's import)."""

    def __init__(self, save_as):
        save_as = Path(save_as)
        status, _, err = run_tool("import", "-window", "root", str(save_as))
        if status != 0:
            raise HarnessError(f"screenshot failed: {err.strip()}")
        status = subprocess.run(["convert", str(save_as), "ppm:-"], capture_output=True, timeout=30)
        if status.returncode != 0:
            raise HarnessError(f"cannot read the screenshot: {status.stderr.decode(errors='replace')}")
        self.path = save_as
        self.width, self.height, self._pixels = _parse_ppm(status.stdout)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self._pixels[offset:offset + 3])

    def region(self, x, y, width, height):
        """Every pixel of the rectangle (clipped to the screen), as (r, g, b) tuples."""
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        pixels = []
        for row in range(y0, y1):
            start = (row * self.width + x0) * 3
            line = self._pixels[start:(row * self.width + x1) * 3]
            pixels.extend(zip(line[0::3], line[1::3], line[2::3]))
        return pixels


def _parse_ppm(data):
    # Binary PPM: "P6", width, height, maxval, one whitespace byte, then the pixels.
    fields, position = [], 0
    while len(fields) < 4:
        while data[position:position + 1].isspace():
            position += 1
        if data[position:position + 1] == b"#":
            position = data.index(b"\n", position) + 1
            continue
        end = position
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[position:end])
        position = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise HarnessError("unexpected screenshot format")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[position + 1:position + 1 + width * height * 3]
    return width, height, pixels


def colour(hex_text):
    hex_text = hex_text.lstrip("#")
    return tuple(int(hex_text[index:index + 2], 16) for index in (0, 2, 4))


# --- the invoke key of a program whose entropy is fixed -----------------------------------

Z85_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#"


def z85_encode(data):
    text = []
    for start in range(0, len(data), 4):
        value = int.from_bytes(data[start:start + 4], "big")
        chunk = []
        for _ in range(5):
            value, digit = divmod(value, 85)
            chunk.append(Z85_ALPHABET[digit])
        text.extend(reversed(chunk))
    return "".join(text)


def fixed_entropy_bytes(length):
    """The bytes fixed_entropy.cpp hands out for a request of `length` bytes."""
    return bytes((0x5A + 37 * index) & 0xFF for index in range(length))


# --- checks -------------------------------------------------------------------------------

class Checks:
    """The outcome of a scenario: every check is printed, failures make it fail."""

    def __init__(self):
        self.failures = []
        self.count = 0

    def expect(self, condition, description, detail=""):
        self.count += 1
        if condition:
            print(f"ok    {description}", flush=True)
        else:
            message = f"{description}" + (f"\n      {detail}" if detail else "")
            print(f"FAIL  {message}", flush=True)
            self.failures.append(message)
        return bool(condition)

    def equal(self, actual, expected, description):
        return self.expect(actual == expected, description,
                           f"expected {json.dumps(expected)}, got {json.dumps(actual)}")

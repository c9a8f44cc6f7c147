"""End-to-end harness: the real lumo program under a private Xvfb.

Every test gets its own X server (a free display chosen by Xvfb itself), its own temporary
folder with a copy of a fixture title, its own XDG runtime, configuration, data and cache
folders and HOME, and its own audio capture files, so tests can run in parallel. Every wait
is bounded; teardown ends lumo's whole process group and the X server.

Environment:
  LUMO_BIN        the program (set by CTest); default: <repo>/build/lumo
  LUMO_BUILD_DIR  the build folder (to find the sample plug-in); default: dirname(LUMO_BIN)
  LUMO_E2E_KEEP   1: keep the temporary folders (trace, stderr, screenshots, captures)
"""
import array
import ctypes
import functools
import glob
import http.server
import json
import math
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
FIXTURES = os.path.join(REPO, "tests", "fixtures")
sys.path.insert(0, FIXTURES)
import make_media  # noqa: E402

LUMO_BIN = os.environ.get("LUMO_BIN") or os.path.join(REPO, "build", "lumo")
BUILD_DIR = os.environ.get("LUMO_BUILD_DIR") or os.path.dirname(LUMO_BIN)
KEEP = os.environ.get("LUMO_E2E_KEEP") == "1"

# Audio captured through LUMO_AUDIO_SINK: raw PCM, signed 16-bit little endian, stereo.
RATE = 44100
CHANNELS = 2
BYTES_PER_SECOND = RATE * CHANNELS * 2

# Names of the trace events this harness relies on.
LOAD_EVENTS = ("browser.load_finished",)

# Fixture pages put their links in a grid of 200x60 blocks: slot (row, col) has its top-left
# corner at page pixel (20 + 220*col, 20 + 80*row). The browser control of every window sits at
# (-2, -2) inside its window, so page pixel p is window pixel p - 2.
SLOT_W, SLOT_H = 200, 60
BROWSER_OFFSET = -2


def slot_center(row, col):
    return 20 + 220 * col + SLOT_W // 2, 20 + 80 * row + SLOT_H // 2


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = int(x), int(y), int(w), int(h)

    @classmethod
    def from_trace(cls, d):
        return cls(d["x"], d["y"], d["w"], d["h"])

    def tuple(self):
        return (self.x, self.y, self.w, self.h)

    def __eq__(self, other):
        return isinstance(other, Rect) and self.tuple() == other.tuple()

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls predicate() until it answers something true; returns that, or raises on timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def run_tool(args, env, timeout=10, check=True):
    r = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout, text=True)
    if check and r.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), r.returncode, r.stderr.strip()))
    return r


# ---------------------------------------------------------------------------------------------
# X server


class Xvfb:
    """A private X server. Xvfb picks a free display itself (-displayfd) and reports it when it
    accepts connections, so there is no race on display numbers."""

    def __init__(self, width=1024, height=768, logdir=None):
        self.width, self.height = width, height
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(logdir, "xvfb.log"), "wb") if logdir else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height),
             "+extension", "RANDR", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=log, stderr=log, start_new_session=True)
        os.close(write_fd)
        if log is not subprocess.DEVNULL:
            log.close()
        number = b""
        deadline = time.monotonic() + 15
        try:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                ready, _, _ = select.select([read_fd], [], [], max(0.0, left))
                if not ready:
                    raise RuntimeError("Xvfb did not report a display within 15 s")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended at start (exit %s)" % self.proc.poll())
                number += chunk
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_fd)
        self.display = ":" + number.decode().strip()

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def stop(self):
        end_process(self.proc)


def end_process(proc):
    """Ends a helper process (an X server, a compositor) in bounded time: SIGTERM, then SIGKILL."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)


class _ModeInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("width", ctypes.c_uint), ("height", ctypes.c_uint),
                ("dotClock", ctypes.c_ulong), ("hSyncStart", ctypes.c_uint), ("hSyncEnd", ctypes.c_uint),
                ("hTotal", ctypes.c_uint), ("hSkew", ctypes.c_uint), ("vSyncStart", ctypes.c_uint),
                ("vSyncEnd", ctypes.c_uint), ("vTotal", ctypes.c_uint), ("name", ctypes.c_char_p),
                ("nameLength", ctypes.c_uint), ("modeFlags", ctypes.c_ulong)]


class _ScreenResources(ctypes.Structure):
    _fields_ = [("timestamp", ctypes.c_ulong), ("configTimestamp", ctypes.c_ulong), ("ncrtc", ctypes.c_int),
                ("crtcs", ctypes.POINTER(ctypes.c_ulong)), ("noutput", ctypes.c_int),
                ("outputs", ctypes.POINTER(ctypes.c_ulong)), ("nmode", ctypes.c_int),
                ("modes", ctypes.POINTER(_ModeInfo))]


class ExtraMode:
    """Adds a 1024x768 mode to every output of an Xvfb (which offers only the size it was started
    with). The server drops a mode with the connection of the client that made it, so the
    connection stays open until close()."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        xrandr = ctypes.CDLL("libXrandr.so.2")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xrandr.XRRGetScreenResources.restype = ctypes.POINTER(_ScreenResources)
        xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xrandr.XRRFreeScreenResources.argtypes = [ctypes.POINTER(_ScreenResources)]
        xrandr.XRRCreateMode.restype = ctypes.c_ulong
        xrandr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_ModeInfo)]
        xrandr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open %s" % display)
        root = self.x11.XDefaultRootWindow(self.dpy)
        name = b"1024x768"
        mode = _ModeInfo(0, 1024, 768, 65000000, 1048, 1184, 1344, 0, 771, 777, 806, name, len(name), 0)
        mode_id = xrandr.XRRCreateMode(self.dpy, root, ctypes.byref(mode))
        res = xrandr.XRRGetScreenResources(self.dpy, root)
        for i in range(res.contents.noutput):
            xrandr.XRRAddOutputMode(self.dpy, res.contents.outputs[i], mode_id)
        xrandr.XRRFreeScreenResources(res)
        self.x11.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


# ---------------------------------------------------------------------------------------------
# Titles


def copy_fixture(name, dest):
    """Copies fixture title `name` to `dest` and writes its generated files (sounds)."""
    shutil.copytree(os.path.join(FIXTURES, name), dest, symlinks=True)
    make_media.fill_title(dest)
    # Scripts lose nothing through copytree, but a checkout may have dropped the exec bit.
    for script in glob.glob(os.path.join(dest, "**", "*.sh"), recursive=True):
        os.chmod(script, 0o755)
    return dest


def sample_plugin_path():
    """The sample plug-in built from examples/plugins, or None when it is not built (yet)."""
    found = sorted(glob.glob(os.path.join(BUILD_DIR, "examples", "plugins", "**", "*.so"), recursive=True))
    return found[0] if found else None


def write_ini(path, sections, encoding="utf-8"):
    """Writes an initialisation file from [(section, [(key, value), ...]), ...]."""
    lines = []
    for section, keys in sections:
        lines.append("[%s]" % section)
        lines.extend("%s=%s" % kv for kv in keys)
        lines.append("")
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode(encoding))


# ---------------------------------------------------------------------------------------------
# Audio captures


def read_pcm(path, start_byte=0):
    """Samples of a raw capture from byte `start_byte` on (whole frames only)."""
    if not os.path.exists(path):
        return array.array("h")
    with open(path, "rb") as f:
        f.seek(start_byte - start_byte % 4)
        data = f.read()
    data = data[: len(data) - len(data) % 4]
    samples = array.array("h")
    samples.frombytes(data)
    if sys.byteorder != "little":
        samples.byteswap()
    return samples


def rms_windows(samples, seconds=0.05):
    """RMS (0..1) of each window of `seconds` of a stereo capture."""
    step = int(RATE * seconds) * CHANNELS
    out = []
    for i in range(0, len(samples) - step + 1, step):
        window = samples[i:i + step]
        out.append(math.sqrt(sum(s * s for s in window) / len(window)) / 32768.0)
    return out


def loud_seconds(samples, threshold=0.005, seconds=0.05):
    """How many seconds of a capture are louder than `threshold` RMS."""
    return sum(1 for r in rms_windows(samples, seconds) if r > threshold) * seconds


def capture_seconds(path):
    return os.path.getsize(path) / BYTES_PER_SECOND if os.path.exists(path) else 0.0


# ---------------------------------------------------------------------------------------------
# The program


class Lumo:
    """One run of build/lumo on a title under an X server, with its trace and captures."""

    def __init__(self, x, workdir, title_dir, args=(), env=None, name="lumo", auto_dismiss=True,
                 lang="en_US.UTF-8", runtime_dir=None):
        self.x = x
        self.workdir = workdir
        self.title_dir = title_dir
        self.name = name
        self.trace_path = os.path.join(workdir, name + ".trace")
        self.stdout_path = os.path.join(workdir, name + ".stdout")
        self.stderr_path = os.path.join(workdir, name + ".stderr")
        self.music_capture = os.path.join(workdir, name + "-music.raw")
        self.sound_capture = os.path.join(workdir, name + "-sound.raw")
        # Every run has its own user folders; runs that are to meet (the single-instance rule)
        # share a runtime folder explicitly.
        self.user_dir = _private_dir(workdir, name + "-user")
        self.runtime_dir = runtime_dir or _private_dir(self.user_dir, "runtime")
        self.config_dir = _private_dir(self.user_dir, "config")
        e = x.env()
        e.update({
            "HOME": _private_dir(self.user_dir, "home"),
            "XDG_RUNTIME_DIR": self.runtime_dir,
            "XDG_CONFIG_HOME": self.config_dir,
            "XDG_DATA_HOME": _private_dir(self.user_dir, "data"),
            "XDG_CACHE_HOME": _private_dir(self.user_dir, "cache"),
            # GStreamer's plug-in registry is expensive to build: share one per user, not per run.
            "GST_REGISTRY_1_0": os.path.join(tempfile.gettempdir(), "lumo-e2e-gst-registry-%d.bin" % os.getuid()),
            "LUMO_AUDIO_SINK": "audio/x-raw,format=S16LE,rate=%d,channels=%d ! filesink location=%s append=true"
                               % (RATE, CHANNELS, os.path.join(workdir, name + "-%r.raw")),
            "LANG": lang,
            "LC_ALL": lang,
            "LANGUAGE": "",
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "GDK_BACKEND": "x11",
        })
        e.pop("LC_MESSAGES", None)
        e.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if auto_dismiss:
            e["LUMO_AUTO_DISMISS"] = "1"
        else:
            e.pop("LUMO_AUTO_DISMISS", None)
        if env:
            e.update(env)
        self.env = e
        # The X tools run in the C locale (the title's locale need not be installed).
        self.tool_env = x.env()
        self.tool_env.update({"LC_ALL": "C", "LANG": "C"})
        self._events = []
        self._trace_offset = 0
        self._partial = b""
        self._out = open(self.stdout_path, "wb")
        self._err = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([LUMO_BIN, "--trace", self.trace_path, *args, title_dir], env=e, cwd=workdir,
                                     stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._err,
                                     start_new_session=True)
        self.pgid = self.proc.pid

    # -- trace --

    def events(self, name=None):
        """Every trace event so far (refreshed from the file), or those named `name`."""
        self._read_trace()
        if name is None:
            return list(self._events)
        names = (name,) if isinstance(name, str) else tuple(name)
        return [e for e in self._events if e.get("ev") in names]

    def probe_reports(self, names=("dispatch",)):
        """What pages reported by loading probe.htm?<what> (a navigation the trace shows under
        `names`): each <what>, decoded, in order."""
        found = []
        for e in self.events(names):
            url = str(e.get("url", ""))
            if "probe.htm?" in url:
                found.append(urllib.parse.unquote(url.split("probe.htm?", 1)[1]))
        return found

    def since(self, mark, name=None):
        """The events after `mark` (see mark()), or those of them named `name`."""
        later = self.events()[mark:]
        if name is None:
            return later
        names = (name,) if isinstance(name, str) else tuple(name)
        return [e for e in later if e.get("ev") in names]

    def mark(self):
        """A position in the trace; wait_event(..., after=mark) looks only at later events."""
        self._read_trace()
        return len(self._events)

    def _read_trace(self):
        try:
            with open(self.trace_path, "rb") as f:
                f.seek(self._trace_offset)
                data = f.read()
        except FileNotFoundError:
            return
        self._trace_offset += len(data)
        data = self._partial + data
        lines = data.split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            if not line.strip():
                continue
            try:
                self._events.append(json.loads(line.decode("utf-8", "replace")))
            except ValueError:
                self._events.append({"ev": "unparsable", "line": line.decode("utf-8", "replace")})

    def find_event(self, event, /, after=0, **fields):
        """The first event named `event` (a name or a tuple of names) after `after` whose fields
        match (see wait_event), or None."""
        self._read_trace()
        names = (event,) if isinstance(event, str) else tuple(event)
        for e in self._events[after:]:
            if e.get("ev") in names and all(_field_matches(e.get(k), v) for k, v in fields.items()):
                return e
        return None

    def wait_event(self, event, /, timeout=15, after=0, **fields):
        """Waits for an event named `event` (a name or a tuple of names) whose fields match.

        A field value may be a plain value (equal), a callable (predicate) or a compiled regex.
        Fails early, with the trace and standard error, when the program ends first.
        """
        deadline = time.monotonic() + timeout
        while True:
            e = self.find_event(event, after=after, **fields)
            if e:
                return e
            if self.proc.poll() is not None:
                e = self.find_event(event, after=after, **fields)
                if e:
                    return e
                raise AssertionError("lumo ended (exit %s) before trace event %s %s\n%s"
                                     % (self.proc.returncode, event, fields, self.diagnostics()))
            if time.monotonic() >= deadline:
                raise AssertionError("no trace event %s %s within %.0f s\n%s" % (event, fields, timeout, self.diagnostics()))
            time.sleep(0.05)

    def wait_load(self, url_part=None, timeout=20, after=0):
        """Waits for a finished page load (of a URL containing `url_part`, any letter case)."""
        match = {}
        if url_part is not None:
            needle = _norm_url(url_part)
            match["url"] = lambda u: isinstance(u, str) and needle in _norm_url(u)
        e = self.wait_event(LOAD_EVENTS, timeout=timeout, after=after, **match)
        time.sleep(0.3)  # let the page lay out and paint before anything clicks it
        return e

    def wait_window(self, cls, timeout=15, after=0):
        """Waits for a window of class `cls` to open; answers its trace event."""
        return self.wait_event("window.open", timeout=timeout, after=after, **{"class": cls})

    def wait_window_closed(self, cls, timeout=15, after=0):
        return self.wait_event("window.close", timeout=timeout, after=after, **{"class": cls})

    def main_window_rect(self, timeout=20):
        return Rect.from_trace(self.wait_window("CMainBrowserDlg", timeout=timeout)["rect"])

    def diagnostics(self, lines=40):
        self._read_trace()
        tail = self._events[-lines:]
        try:
            with open(self.stderr_path, "rb") as f:
                err = f.read()[-4000:].decode("utf-8", "replace")
        except OSError:
            err = ""
        shot = self.screenshot("failure")
        return ("--- last %d trace events of %s ---\n%s\n--- stderr ---\n%s\n--- screenshot: %s"
                % (len(tail), self.name, "\n".join(json.dumps(e, ensure_ascii=False) for e in tail), err, shot))

    # -- process --

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("lumo did not end within %.0f s\n%s" % (timeout, self.diagnostics()))

    def stop(self):
        """Ends the program and everything it started (its process group), in bounded time."""
        if self.proc.poll() is None:
            _signal_group(self.pgid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        _signal_group(self.pgid, signal.SIGKILL)
        if self.proc.poll() is None:
            self.proc.kill()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                pass
        for f in (self._out, self._err):
            if not f.closed:
                f.close()

    # -- screen --

    def toplevels(self):
        return toplevel_windows(self.tool_env)

    def window_at(self, rect, timeout=5):
        """The viewable top-level X window with exactly `rect`; fails after `timeout`."""
        def find():
            for w in self.toplevels():
                if w.rect == rect:
                    return w
            return None
        try:
            return wait_until(find, timeout, what="an X window %r" % rect)
        except AssertionError:
            raise AssertionError("no viewable X window %r; windows: %s\n%s"
                                 % (rect, self.toplevels(), self.diagnostics()))

    def move_pointer(self, x, y):
        # "mousemove --sync" waits forever when the pointer is already there: check instead.
        run_tool(["xdotool", "mousemove", str(x), str(y)], self.tool_env)

        def arrived():
            out = run_tool(["xdotool", "getmouselocation"], self.tool_env, check=False).stdout
            return ("x:%d y:%d " % (x, y)) in out + " "
        try:
            wait_until(arrived, 2, 0.02, "the pointer at %d,%d" % (x, y))
        except AssertionError:
            pass  # a position off the screen is clamped; go on
        time.sleep(0.05)

    def click(self, x, y, button=1):
        self.move_pointer(x, y)
        run_tool(["xdotool", "click", str(button)], self.tool_env)

    def click_page(self, window_rect, px, py):
        """Clicks page pixel (px, py) of the browser control of the window at `window_rect`."""
        self.click(window_rect.x + BROWSER_OFFSET + px, window_rect.y + BROWSER_OFFSET + py)

    def click_slot(self, window_rect, row, col=0):
        self.click_page(window_rect, *slot_center(row, col))

    def key(self, keysym, window_rect=None):
        """Presses a key for the window at `window_rect` (the pointer is moved into it and it is
        given the focus, since there is no window manager), or for whatever has the focus."""
        if window_rect is not None:
            x = window_rect.x + min(window_rect.w - 1, 10)
            y = window_rect.y + min(window_rect.h - 1, max(0, window_rect.h - 10))
            self.move_pointer(x, y)
            w = self._xwindow_for(window_rect)
            if w:
                run_tool(["xdotool", "windowfocus", w.id], self.tool_env, check=False)
            time.sleep(0.1)
        run_tool(["xdotool", "key", keysym], self.tool_env)

    def type_text(self, text):
        run_tool(["xdotool", "type", "--delay", "30", text], self.tool_env, timeout=60)

    def _xwindow_for(self, rect):
        for w in self.toplevels():
            if w.rect == rect:
                return w
        return None

    def screenshot(self, label):
        path = os.path.join(self.workdir, "%s-%s-%d.png" % (self.name, label, int(time.time() * 1000) % 100000))
        try:
            subprocess.run(["import", "-window", "root", path], env=self.tool_env, timeout=10,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except (OSError, subprocess.TimeoutExpired):
            return None
        return path

    def pixel(self, path, x, y):
        """(r, g, b) of screen pixel (x, y) of the screenshot at `path`, 0..255 each."""
        out = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth", "8", "rgb:-"],
                             env=self.tool_env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20)
        if out.returncode != 0 or len(out.stdout) != 3:
            raise AssertionError("convert failed: %s" % out.stderr.decode(errors="replace").strip())
        return tuple(out.stdout)


def _private_dir(parent, name):
    path = os.path.join(parent, name)
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


def _signal_group(pgid, sig):
    try:
        os.killpg(pgid, sig)
    except (ProcessLookupError, PermissionError):
        pass


def _norm_url(u):
    return u.replace("\\", "/").lower()


def _field_matches(actual, expected):
    if callable(expected):
        try:
            return bool(expected(actual))
        except Exception:
            return False
    if isinstance(expected, re.Pattern):
        return isinstance(actual, str) and expected.search(actual) is not None
    return actual == expected


class XWindow:
    def __init__(self, wid, name, rect):
        self.id, self.name, self.rect = wid, name, rect

    def __repr__(self):
        return "<%s %r %r>" % (self.id, self.name, self.rect)


_CHILD_LINE = re.compile(r"^\s+(0x[0-9a-f]+) (.*?):?\s+\(.*?\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)")
_CHILD_LINE_NOCLASS = re.compile(r"^\s+(0x[0-9a-f]+) (.*?):?\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)")


def toplevel_windows(env):
    """Viewable children of the root window, bottom to top, with their geometry."""
    out = run_tool(["xwininfo", "-root", "-children"], env).stdout
    windows = []
    for line in out.splitlines():
        m = _CHILD_LINE.match(line) or _CHILD_LINE_NOCLASS.match(line)
        if not m:
            continue
        wid, name = m.group(1), m.group(2)
        w, h, x, y = (int(m.group(i)) for i in (3, 4, 7, 8))
        info = run_tool(["xwininfo", "-id", wid], env, check=False).stdout
        if "Map State: IsViewable" not in info:
            continue
        ax = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
        ay = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
        if ax and ay:
            x, y = int(ax.group(1)), int(ay.group(1))
        windows.append(XWindow(wid, name.strip().strip('"'), Rect(x, y, w, h)))
    windows.reverse()  # xwininfo lists the top of the stack first
    return windows


def send_close_request(display, wid, timeout=5):
    """Asks window `wid` to close as a window manager does: a WM_PROTOCOLS client message with
    WM_DELETE_WINDOW (ICCCM), sent through a minimal X11 connection (no X library needed)."""
    import socket
    import struct as st
    number = display.lstrip(":").split(".")[0]
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(timeout)
    try:
        sock.connect("/tmp/.X11-unix/X" + number)

        def read(n):
            data = b""
            while len(data) < n:
                chunk = sock.recv(n - len(data))
                if not chunk:
                    raise AssertionError("X server closed the connection")
                data += chunk
            return data

        sock.sendall(st.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))  # little-endian, no authorisation
        head = read(8)
        if head[0] != 1:
            raise AssertionError("X connection refused")
        read(st.unpack("<H", head[6:8])[0] * 4)

        def reply():
            while True:
                packet = read(32)
                if packet[0] == 1:
                    extra = st.unpack("<I", packet[4:8])[0]
                    if extra:
                        read(extra * 4)
                    return packet
                if packet[0] == 0:
                    raise AssertionError("X error %d" % packet[1])

        def intern(name):
            raw = name.encode()
            pad = (4 - len(raw) % 4) % 4
            sock.sendall(st.pack("<BBHHxx", 16, 0, 2 + (len(raw) + pad) // 4, len(raw)) + raw + b"\0" * pad)
            return st.unpack("<I", reply()[8:12])[0]

        protocols, delete = intern("WM_PROTOCOLS"), intern("WM_DELETE_WINDOW")
        window = int(wid, 0)
        event = st.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        sock.sendall(st.pack("<BBHII", 25, 0, 11, window, 0) + event)  # SendEvent, no event mask
        sock.sendall(st.pack("<BxH", 43, 1))  # GetInputFocus: a round trip, so the event is out
        reply()
    finally:
        sock.close()


def motif_decorations(env, wid):
    """The decorations field of a window's _MOTIF_WM_HINTS, or None when it has none."""
    out = run_tool(["xprop", "-id", wid, "_MOTIF_WM_HINTS"], env, check=False).stdout
    m = re.search(r"=\s*(.*)$", out.strip())
    if not m:
        return None
    values = [int(v.strip(), 0) for v in m.group(1).split(",") if v.strip()]
    if len(values) < 3 or not values[0] & 0x2:
        return None
    return values[2]


# ---------------------------------------------------------------------------------------------
# Test case base


def lumo_available():
    return os.access(LUMO_BIN, os.X_OK)


def serve_folder(test, folder, seen=None, empty_prefix=None):
    """Serves `folder` over HTTP on 127.0.0.1 for the length of `test` (a web site for pages of
    the web); the paths asked for are added to `seen`, and paths beginning with `empty_prefix`
    are answered "204 No Content". Returns the base address."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            if seen is not None:
                seen.append(self.path)
            if empty_prefix and self.path.startswith(empty_prefix):
                self.send_response(204)
                self.end_headers()
                return
            super().do_GET()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    test.addCleanup(server.server_close)
    test.addCleanup(server.shutdown)
    return "http://127.0.0.1:%d/" % server.server_address[1]


class LumoTestCase(unittest.TestCase):
    """Gives each test a temporary folder, an X server on demand and runs of lumo, and cleans
    them all up (processes first) whatever the outcome."""

    fixture = "basic"

    def setUp(self):
        if not lumo_available():
            self.fail("lumo program not found at %s (set LUMO_BIN)" % LUMO_BIN)
        # Short: a Unix socket's path (the popup socket in the runtime folder) has 107 bytes.
        self.tmp = tempfile.mkdtemp(prefix="lumo-e2e-")
        with open(os.path.join(self.tmp, "TEST"), "w") as f:
            f.write(self.id() + "\n")
        self._runs = []
        self._servers = []
        self.addCleanup(self._cleanup)

    def web_site(self, empty_prefix=None):
        """A folder of this test served over HTTP on 127.0.0.1 (pages of the web): sets
        self.web (the folder), self.base (its address) and self.requests (the paths asked for)."""
        self.requests = []
        self.web = os.path.join(self.tmp, "web")
        os.makedirs(self.web)
        self.base = serve_folder(self, self.web, self.requests, empty_prefix)

    def _cleanup(self):
        for run in self._runs:
            run.stop()
        for x in self._servers:
            x.stop()
        failed = self._failed()
        if KEEP or failed:
            sys.stderr.write("\n[e2e] kept %s (%s)\n" % (self.tmp, self.id()))
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def _failed(self):
        outcome = getattr(self, "_outcome", None)
        result = getattr(outcome, "result", None)
        if result is None:
            return False
        for test, _ in list(getattr(result, "failures", [])) + list(getattr(result, "errors", [])):
            if test is self:
                return True
        return not getattr(outcome, "success", True)

    def xserver(self, width=1024, height=768):
        x = Xvfb(width, height, logdir=self.tmp)
        self._servers.append(x)
        return x

    def title(self, name=None, folder="title"):
        return copy_fixture(name or self.fixture, os.path.join(self.tmp, folder))

    def start(self, title_dir, x=None, **kwargs):
        x = x or (self._servers[0] if self._servers else self.xserver())
        run = Lumo(x, self.tmp, title_dir, name=kwargs.pop("name", "lumo%d" % (len(self._runs) + 1)), **kwargs)
        self._runs.append(run)
        return run

    def start_and_load(self, title_dir=None, page="start.htm", **kwargs):
        """Starts lumo on a title (a fresh copy of the fixture by default) and waits for its first
        page; answers (run, main window rectangle)."""
        run = self.start(title_dir or self.title(), **kwargs)
        rect = run.main_window_rect()
        run.wait_load(page)
        return run, rect

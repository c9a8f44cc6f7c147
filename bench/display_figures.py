#!/usr/bin/env python3
"""Start-up and popup latency of lumo in the scale display mode against the switch mode, on
the same 1920x1080 Xvfb screen (to which a 1024x768 mode is added through RandR for the switch
runs, as a real monitor offers one), in alternating runs:

  start  process spawn to the start page's "browser.load_finished" in the trace (the trace's
         own clock, milliseconds since the trace was opened, plus the spawn-to-open delay,
         measured from the trace file's first line on the wall clock);
  popup  the dispatcher's "dispatch" of a POPUP: link clicked with xdotool to the popup's
         "browser.load_finished", over N opens per run; the popup page ends itself with QUIT:
         100 ms after its load.

Prints a summary and one line per figure as "name<TAB>value<TAB>unit<TAB>note"; the goal is
scale no worse than switch by a tenth. Exit status 1 if a figure could not be taken.

Usage: bench/display_figures.py [--runs N] [--opens N] [--lumo PATH]
"""
import argparse
import ctypes
import json
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SCREEN = (1920, 1080)

START = """<html><head><meta charset="utf-8"><title>Display bench</title>
<style>body{margin:0} a{position:absolute;left:0;top:0;width:1000px;height:700px;display:block;background:#dde3f0}</style>
</head><body><a href="POPUP:400.300.pop.htm">popup</a>%s</body></html>"""
POP = """<html><head><meta charset="utf-8"><title>Display bench popup</title></head>
<body onload="setTimeout(function(){location.href='QUIT:'},100)"><p>popup</p>%s</body></html>"""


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


def add_1024_mode(display):
    """Adds a 1024x768 mode to the Xvfb's outputs; the connection must stay open (returned)."""
    x11 = ctypes.CDLL("libX11.so.6")
    xrandr = ctypes.CDLL("libXrandr.so.2")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRGetScreenResources.restype = ctypes.POINTER(_ScreenResources)
    xrandr.XRRGetScreenResources.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xrandr.XRRCreateMode.restype = ctypes.c_ulong
    xrandr.XRRCreateMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_ModeInfo)]
    xrandr.XRRAddOutputMode.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    dpy = x11.XOpenDisplay(display.encode())
    root = x11.XDefaultRootWindow(dpy)
    name = b"1024x768"
    mode = _ModeInfo(0, 1024, 768, 65000000, 1048, 1184, 1344, 0, 771, 777, 806, name, len(name), 0)
    mode_id = xrandr.XRRCreateMode(dpy, root, ctypes.byref(mode))
    res = xrandr.XRRGetScreenResources(dpy, root)
    for i in range(res.contents.noutput):
        xrandr.XRRAddOutputMode(dpy, res.contents.outputs[i], mode_id)
    x11.XSync(dpy, 0)
    return dpy


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % SCREEN, "+extension",
                             "RANDR", "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(w)
    data, deadline = b"", time.monotonic() + 15
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([r], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(r, 16) if ready else b""
        if not chunk:
            proc.kill()
            sys.exit("display_figures: Xvfb did not start")
        data += chunk
    os.close(r)
    return proc, ":" + data.decode().strip()


def read_events(path):
    events = []
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.endswith("\n"):
                    events.append(json.loads(line))
    except FileNotFoundError:
        pass
    return events


def wait_for(path, pred, timeout, start=0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        events = read_events(path)
        for i in range(start, len(events)):
            if pred(events[i]):
                return i, events[i]
        time.sleep(0.002)
    return None, None


def loaded(name):
    return lambda e: e.get("ev") == "browser.load_finished" and e.get("url", "").lower().endswith(name)


def one_run(lumo, work, display, mode, opens, n):
    run_dir = tempfile.mkdtemp(prefix="%s-%d-" % (mode, n), dir=work)
    for d in ("runtime", "config", "cache", "data", "home"):
        os.makedirs(os.path.join(run_dir, d), mode=0o700)
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=os.path.join(run_dir, "runtime"),
               XDG_CONFIG_HOME=os.path.join(run_dir, "config"), XDG_CACHE_HOME=os.path.join(run_dir, "cache"),
               XDG_DATA_HOME=os.path.join(run_dir, "data"), HOME=os.path.join(run_dir, "home"),
               WEBKIT_DISABLE_DMABUF_RENDERER="1", NO_AT_BRIDGE="1", LUMO_AUDIO_SINK="fakesink",
               LUMO_AUTO_DISMISS="1", GST_REGISTRY=os.path.join(work, "gst-registry.bin"))
    for var in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(var, None)
    trace = os.path.join(run_dir, "trace")
    spawned = time.monotonic()
    proc = subprocess.Popen([lumo, "--display=" + mode, "--trace", trace, os.path.join(work, "title")], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    opened = None
    while opened is None and time.monotonic() - spawned < 20:
        if os.path.exists(trace) and os.path.getsize(trace) > 0:
            opened = time.monotonic()
        else:
            time.sleep(0.001)
    i, ev = wait_for(trace, loaded("start.htm"), 30)
    if ev is None:
        proc.kill()
        return None, []
    start_ms = (opened - spawned) * 1000 + ev["t"]
    # The link covers the main window; its centre on the screen in either mode.
    x, y = (960, 500) if mode == "scale" else (500, 350)
    popups = []
    for _ in range(opens):
        time.sleep(0.3)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env, check=False)
        j, dispatch = wait_for(trace, lambda e: e.get("ev") == "dispatch" and "POPUP:" in e.get("url", "").upper(),
                               10, i + 1)
        if dispatch is None:
            break
        k, load = wait_for(trace, loaded("pop.htm"), 10, j + 1)
        if load is None:
            break
        popups.append(load["t"] - dispatch["t"])
        i, _ = wait_for(trace, lambda e: e.get("ev") == "window.close" and e.get("class") == "CPopupBrowserDlg",
                        10, k + 1)
        if i is None:
            break
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return start_ms, popups


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--opens", type=int, default=10)
    p.add_argument("--lumo", default=os.environ.get("LUMO_BIN") or os.path.join(ROOT, "build", "lumo"))
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="lumo-display-figures-")
    filler = "".join("<p>Paragraph %d of the page, a lesson with some text.</p>\n" % i for i in range(200))
    os.makedirs(os.path.join(work, "title"))
    for name, text in (("start.htm", START % filler), ("pop.htm", POP % filler[:4000]),
                       ("start.ini", "[STATUSNAME]\nStatusName=bench\n[MAINWIN]\nSizeX=1024\nSizeY=740\n")):
        with open(os.path.join(work, "title", name), "w", encoding="utf-8") as f:
            f.write(text)
    xvfb, display = start_xvfb()
    keep = add_1024_mode(display)
    results = {"scale": ([], []), "switch": ([], [])}
    try:
        one_run(args.lumo, work, display, "scale", 1, -1)  # warms the page cache and GStreamer's registry
        for n in range(args.runs):
            for mode in ("scale", "switch") if n % 2 == 0 else ("switch", "scale"):
                start_ms, popups = one_run(args.lumo, work, display, mode, args.opens, n)
                if start_ms is not None:
                    results[mode][0].append(start_ms)
                results[mode][1].extend(popups)
    finally:
        xvfb.terminate()
        xvfb.wait()
        if os.environ.get("LUMO_FIGURES_KEEP") != "1":
            shutil.rmtree(work, ignore_errors=True)
    del keep
    lines, failed = [], False
    for what, index, unit in (("start", 0, "ms"), ("popup", 1, "ms")):
        s, w = results["scale"][index], results["switch"][index]
        if not s or not w:
            failed = True
            continue
        ms, mw = statistics.median(s), statistics.median(w)
        print("%-6s scale %.1f ms, switch %.1f ms (medians of %d / %d): %.2fx" % (what, ms, mw, len(s), len(w), ms / mw))
        lines.append("display_%s_scale\t%.1f\t%s\tmedian of %d" % (what, ms, unit, len(s)))
        lines.append("display_%s_switch\t%.1f\t%s\tmedian of %d" % (what, mw, unit, len(w)))
        lines.append("display_%s_ratio\t%.2f\tx\tgoal <= 1.10" % (what, ms / mw))
    print("\n".join(lines))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

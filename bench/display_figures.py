#!/usr/bin/env python3
"""Start-up and popup latency of lumo in the scale display mode against the switch mode, on
the same 1920x1080 Xvfb screen (to which a 1024x768 mode is added through RandR for the switch
runs, as a real monitor offers one), in alternating runs:

  start  process spawn to the start page's "browser.load_finished" in the trace (the trace's
         own clock, milliseconds since the trace was opened, plus the spawn-to-open delay,
         measured from the trace file's first line on the wall clock);
  popup  the dispatcher's "dispatch" of a POPUP: link clicked to the popup's
         "browser.load_finished", over N opens per run; the popup page ends itself with QUIT:
         100 ms after its load. The link is a 1000x700 block, which the engine repaints whole
         when it is pressed and released, at the stage's zoom (twice the pixels at 1.406) in
         the main page's web process that the popup's page shares;
  popup_small  the same through a 100x30 link below it, clicked N times more per run: the
         shell's part of a popup with little of the main page to repaint;
  popup_shown, popup_small_shown  what the reader waits for: from the button's press to the
         popup's colour on the screen, read from the X server pixel by pixel (every 0.2 ms).

The bench clicks through XTest on a connection of its own.

Prints a summary and one line per figure as "name<TAB>value<TAB>unit<TAB>note"; the goal is
scale no worse than switch by a tenth. Exit status 1 if a figure could not be taken.

With --hold MS the button is released MS milliseconds after it is pressed, as a reader clicks
(by default it is released at once).

Usage: bench/display_figures.py [--runs N] [--opens N] [--hold MS] [--lumo PATH]
"""
import argparse
import ctypes
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from figures import ExtraMode, fresh_env, start_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SCREEN = (1920, 1080)

START = """<html><head><meta charset="utf-8"><title>Display bench</title>
<style>body{margin:0} a{position:absolute;left:0;top:0;width:1000px;height:700px;display:block;background:#dde3f0}</style>
</head><body><a href="POPUP:400.300.pop.htm">popup</a>
<a href="POPUP:400.300.pop.htm" style="top:706px;width:100px;height:30px">small</a>%s</body></html>"""
POP = """<html><head><meta charset="utf-8"><title>Display bench popup</title>
<style>body{background:#1b9e4a;color:#1b9e4a}</style></head>
<body onload="setTimeout(function(){location.href='QUIT:'},100)"><p>popup</p>%s</body></html>"""


class Screen:
    """A connection of the bench's own to the X server: clicks made through XTest, and the colour
    of a pixel of the screen as the server holds it (Xvfb draws into its frame buffer at once)."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.c_void_p
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XGetPixel.restype = ctypes.c_ulong
        x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open %s" % display)
        self.root = x11.XDefaultRootWindow(self.dpy)

    def pixel(self, x, y):
        """The pixel at (x, y) as 0xRRGGBB, or None outside the screen."""
        image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        value = self.x11.XGetPixel(image, 0, 0) & 0xFFFFFF
        self.x11.XDestroyImage(image)
        return value

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XFlush(self.dpy)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None

# The popup's colour, and a point of the screen that its window covers in either mode: (200, 150)
# of the 400x300 popup at the stage's top left corner.
POP_COLOUR = 0x1B9E4A
POP_PROBE = {"scale": (240 + 281, 211), "switch": (200, 150)}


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


def one_run(lumo, work, display, mode, opens, n, hold=0):
    env, run_dir = fresh_env(work, "%s-%d" % (mode, n), display)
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
        return None, ([], []), ([], [])
    start_ms = (opened - spawned) * 1000 + ev["t"]
    # The big link covers the main window, the small one lies below it: their centres on the
    # screen in either mode (the page at (-2, -2) in its window; the stage at x 240, zoom 1.406).
    links = ((960, 500), (307, 1009)) if mode == "scale" else ((500, 350), (48, 718))
    popups, shows = ([], []), ([], [])
    probe = POP_PROBE[mode]
    screen = Screen(display)
    for (x, y), times, shown in zip(links, popups, shows):
        screen.move(x, y)
        for _ in range(opens):
            time.sleep(0.3)
            clicked = time.monotonic()
            screen.button(True)
            if hold:
                time.sleep(hold / 1000)
            screen.button(False)
            shown_ms = None
            while time.monotonic() - clicked < 5:
                if screen.pixel(*probe) == POP_COLOUR:
                    shown_ms = (time.monotonic() - clicked) * 1000
                    break
                time.sleep(0.0002)
            if shown_ms is not None:
                shown.append(shown_ms)
            j, dispatch = wait_for(trace, lambda e: e.get("ev") == "dispatch" and "POPUP:" in e.get("url", "").upper(),
                                   10, i + 1)
            if dispatch is None:
                break
            k, load = wait_for(trace, loaded("pop.htm"), 10, j + 1)
            if load is None:
                break
            times.append(load["t"] - dispatch["t"])
            i, _ = wait_for(trace, lambda e: e.get("ev") == "window.close" and e.get("class") == "CPopupBrowserDlg",
                            10, k + 1)
            if i is None:
                break
        if i is None:
            break
    screen.close()
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    return start_ms, popups, shows


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--opens", type=int, default=10)
    p.add_argument("--lumo", default=os.environ.get("LUMO_BIN") or os.path.join(ROOT, "build", "lumo"))
    p.add_argument("--hold", type=int, default=0,
                   help="milliseconds between pressing and releasing the button, as a reader's click takes")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="lumo-display-figures-")
    filler = "".join("<p>Paragraph %d of the page, a lesson with some text.</p>\n" % i for i in range(200))
    os.makedirs(os.path.join(work, "title"))
    for name, text in (("start.htm", START % filler), ("pop.htm", POP % filler[:4000]),
                       ("start.ini", "[STATUSNAME]\nStatusName=bench\n[MAINWIN]\nSizeX=1024\nSizeY=740\n")):
        with open(os.path.join(work, "title", name), "w", encoding="utf-8") as f:
            f.write(text)
    xvfb, display = start_xvfb("display_figures", *SCREEN)
    keep = ExtraMode(display)
    results = {"scale": ([], [], [], [], []), "switch": ([], [], [], [], [])}
    try:
        one_run(args.lumo, work, display, "scale", 1, -1)  # warms the page cache and GStreamer's registry
        for n in range(args.runs):
            for mode in ("scale", "switch") if n % 2 == 0 else ("switch", "scale"):
                start_ms, popups, shows = one_run(args.lumo, work, display, mode, args.opens, n, args.hold)
                if start_ms is not None:
                    results[mode][0].append(start_ms)
                results[mode][1].extend(popups[0])
                results[mode][2].extend(popups[1])
                results[mode][3].extend(shows[0])
                results[mode][4].extend(shows[1])
    finally:
        keep.close()
        xvfb.terminate()
        xvfb.wait()
        if os.environ.get("LUMO_FIGURES_KEEP") != "1":
            shutil.rmtree(work, ignore_errors=True)
    lines, failed = [], False
    for what, index, unit in (("start", 0, "ms"), ("popup", 1, "ms"), ("popup_small", 2, "ms"),
                              ("popup_shown", 3, "ms"), ("popup_small_shown", 4, "ms")):
        s, w = results["scale"][index], results["switch"][index]
        if not s or not w:
            failed = True
            continue
        ms, mw = statistics.median(s), statistics.median(w)
        print("%-11s scale %.1f ms, switch %.1f ms (medians of %d / %d): %.2fx" % (what, ms, mw, len(s), len(w), ms / mw))
        lines.append("display_%s_scale\t%.1f\t%s\tmedian of %d" % (what, ms, unit, len(s)))
        lines.append("display_%s_switch\t%.1f\t%s\tmedian of %d" % (what, mw, unit, len(w)))
        note = "a small link: the shell's part, no goal" if what.startswith("popup_small") else "goal <= 1.10"
        lines.append("display_%s_ratio\t%.2f\tx\t%s" % (what, ms / mw, note))
    print("\n".join(lines))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

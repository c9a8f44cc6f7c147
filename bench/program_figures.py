#!/usr/bin/env python3
"""Program-level figures of lumo under a private Xvfb, against surf (Debian's minimal WebKitGTK
browser, the same engine library):

  cold   process start to the start page's load finished, lumo and surf in alternating runs.
         Both open the same page, whose onload handler sends a beacon to an HTTP server of this
         script on 127.0.0.1; the time is from spawning the process to the beacon's arrival,
         measured on one clock for both programs. lumo's own trace ("browser.load_finished",
         milliseconds since the trace was opened) is shown beside it.
  popup  from the click on a POPUP: link (xdotool, the dispatcher's "dispatch" trace event) to
         the popup's "browser.load_finished", over N opens; the popup page ends itself with
         QUIT: 100 ms after its load, then the next click follows.
  rss    peak RSS of the whole process tree (UI, web and network processes) with the main
         window and two nested popups (NEWWIN: then POPUP:, both opened by page scripts),
         against three surf windows on the same three pages.
  nav    page-to-page navigation: a click (XTest, at a known time) on an ordinary link that
         fills the page to the next page's onload beacon, lumo (its dispatcher included)
         against the floor program on the same two pages, in alternating runs.
  media  a sound effect (PLAYWAVE: in a popup) from the click to its first sample at the sink,
         and background MIDI from the click on MIDIPLAY: (the media control's Run after
         MIDISTOP:) to its first sample; the sink is a synchronised filesink per player whose
         file is watched for its first bytes.
  idle   CPU time of the process tree over 30 s on a page with MIDI music playing, and the
         wake-ups (context switches) per second of the UI process's threads on a page with no
         music, against the floor program on the same page.

The floor program (bench/floor.c, built here with cc and pkg-config) is the least a program
can do with WebKitGTK: one full-screen undecorated window with one WebKitWebView loading the
URI it is given. Cold start and navigation are ratios against it, in alternating runs.

Every run gets fresh XDG and HOME folders (nothing cached), WEBKIT_DISABLE_DMABUF_RENDERER=1 and
NO_AT_BRIDGE=1 for both programs. Prints one line per figure as "name<TAB>value<TAB>unit<TAB>note"
after a readable summary; exit status 1 if a figure could not be taken.

Usage: bench/program_figures.py [--runs N] [--opens N] [--lumo PATH] [--only cold,nav,popup,media,idle,rss]
(LUMO_FIGURES_KEEP=1 keeps the work folder for a look afterwards.)
"""
import argparse
import ctypes
import http.server
import json
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import wave

from figures import fresh_env, start_xvfb

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# ---------------------------------------------------------------------------------------------
# The pages


def write_title(folder, port):
    beacon = ("new Image().src='http://127.0.0.1:%d/loaded?page='+encodeURIComponent(location.pathname)"
              "+'&'+Date.now();" % port)
    filler = "".join("<p>Paragraph %d of the start page, a lesson with some text.</p>\n" % i for i in range(200))
    pages = {
        # The whole page is one link; a click anywhere opens the popup.
        "start.htm": """<html><head><meta charset="utf-8"><title>Bench start</title>
<style>html,body{margin:0;height:100%%} a{display:block;width:100%%;height:100%%}</style></head>
<body onload="%s if (location.search == '?rss') setTimeout(function(){location.href='NEWWIN:600.400.-1.-1.pop1.htm'},300);">
<a href="POPUP:400.300.pop.htm">%s</a></body></html>""" % (beacon, filler),
        "pop.htm": """<html><head><meta charset="utf-8"><title>Bench popup</title></head>
<body onload="%s setTimeout(function(){location.href='QUIT:'},100)"><p>popup</p>%s</body></html>""" % (beacon, filler[:4000]),
        "pop1.htm": """<html><head><meta charset="utf-8"><title>Bench first popup</title></head>
<body onload="%s if (location.search != '?static') setTimeout(function(){location.href='POPUP:400.300.pop2.htm'},300)">
<p>first popup</p>%s</body></html>""" % (beacon, filler[:4000]),
        "pop2.htm": """<html><head><meta charset="utf-8"><title>Bench second popup</title></head>
<body onload="%s"><p>second popup</p>%s</body></html>""" % (beacon, filler[:4000]),
        "start.ini": "[STATUSNAME]\nStatusName=bench\n[MAINWIN]\nSizeX=1024\nSizeY=740\n",
    }
    os.makedirs(os.path.join(folder, "midi"), exist_ok=True)
    for name, text in pages.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)


# ---------------------------------------------------------------------------------------------
# Helpers


class Beacons:
    """An HTTP server on 127.0.0.1 that notes the arrival time of every request."""

    def __init__(self):
        self.hits = []
        self.lock = threading.Lock()
        beacons = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                with beacons.lock:
                    beacons.hits.append((time.monotonic(), self.path))
                self.send_response(204)
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def first_after(self, since):
        with self.lock:
            for t, path in self.hits:
                if t >= since:
                    return t, path
        return None

    def close(self):
        self.server.shutdown()


def spawn(argv, env):
    return subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop(proc):
    if proc.poll() is None:
        try:
            os.kill(proc.pid, signal.SIGTERM)
            proc.wait(10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        pass


def tree(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            children.setdefault(ppid, []).append(int(entry))
    out, todo = [], [root]
    while todo:
        pid = todo.pop()
        out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_rss_mb(roots):
    return sum(rss_kb(p) for r in roots for p in tree(r)) / 1024


class TraceReader:
    def __init__(self, path):
        self.path, self.offset, self.events, self.partial = path, 0, [], ""

    def poll(self):
        try:
            with open(self.path) as f:
                f.seek(self.offset)
                data = f.read()
                self.offset = f.tell()
        except OSError:
            return
        data = self.partial + data
        lines = data.split("\n")
        self.partial = lines.pop()
        for line in lines:
            try:
                self.events.append(json.loads(line))
            except ValueError:
                pass

    def wait(self, pred, timeout, start=0):
        deadline = time.monotonic() + timeout
        while True:
            self.poll()
            for i in range(start, len(self.events)):
                if pred(self.events[i]):
                    return i, self.events[i]
            if time.monotonic() > deadline:
                return None, None
            time.sleep(0.005)


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)


def page_loaded(name):
    return lambda e: e.get("ev") == "browser.load_finished" and e.get("url", "").lower().endswith(name)


def median(xs):
    return statistics.median(xs) if xs else None


def write_nav_title(folder, port):
    """Two pages, each one link filling the window to the other; onload sends a beacon."""
    beacon = ("new Image().src='http://127.0.0.1:%d/loaded?page='+encodeURIComponent(location.pathname)"
              "+'&'+Date.now();" % port)
    filler = "".join("<p>Paragraph %d of an ordinary page of the lesson.</p>\n" % i for i in range(200))
    os.makedirs(os.path.join(folder, "midi"), exist_ok=True)
    for name, other in (("start.htm", "next.htm"), ("next.htm", "start.htm")):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write("""<html><head><meta charset="utf-8"><title>Lesson %s</title>
<style>html,body{margin:0;height:100%%} a{display:block;width:100%%;height:100%%}</style></head>
<body onload="%s"><a href="%s">%s</a></body></html>""" % (name, beacon, other, filler))
    with open(os.path.join(folder, "start.ini"), "w") as f:
        f.write("[STATUSNAME]\nStatusName=bench\n[MAINWIN]\nSizeX=1024\nSizeY=740\n")


# Link boxes of the media title's start page: (keyword link, x, y) of each 200x200 box.
MEDIA_LINKS = {"stop": ("MIDISTOP:", 200), "play": ("MIDIPLAY:", 400), "sound": ("POPUP:400.300.snd.htm", 600)}


def write_media_title(folder, port):
    beacon = ("new Image().src='http://127.0.0.1:%d/loaded?page='+encodeURIComponent(location.pathname)"
              "+'&'+Date.now();" % port)
    boxes = "".join('<a href="%s" style="position:absolute;left:%dpx;top:0;width:200px;height:200px">%s</a>'
                    % (link, x, key) for key, (link, x) in MEDIA_LINKS.items())
    pages = {
        "start.htm": '<html><head><title>Media</title></head><body onload="%s" style="margin:0">%s</body></html>'
                     % (beacon, boxes),
        "snd.htm": """<html><head><title>Sound</title>
<style>html,body{margin:0;height:100%%} a{display:block;width:100%%;height:100%%}</style></head>
<body onload="%s"><a href="PLAYWAVE:beep.wav">sound</a></body></html>""" % beacon,
        # The title's background music starts with its first page.
        "start.ini": "[STATUSNAME]\nStatusName=bench\n[MAINWIN]\nSizeX=1024\nSizeY=740\n[MIDI]\nfilename=bg.mid\n",
    }
    os.makedirs(os.path.join(folder, "midi"), exist_ok=True)
    for name, text in pages.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    # 0.2 s of a 440 Hz tone, 44.1 kHz 16-bit stereo.
    with wave.open(os.path.join(folder, "beep.wav"), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(44100)
        frames = bytearray()
        for i in range(8820):
            v = int(8000 * math.sin(2 * math.pi * 440 * i / 44100)).to_bytes(2, "little", signed=True)
            frames += v + v
        w.writeframes(bytes(frames))
    # A Standard MIDI File of notes over about 8 s (format 0, 96 ticks per quarter, 120 bpm).
    track = bytearray(b"\x00\xff\x51\x03\x07\xa1\x20\x00\xc0\x00")
    for i in range(16):
        note = 60 + (i * 5) % 12
        track += bytes([0x00, 0x90, note, 0x60, 0x60, 0x80, note, 0x40])
    track += b"\x00\xff\x2f\x00"
    with open(os.path.join(folder, "midi", "bg.mid"), "wb") as f:
        f.write(b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk" + len(track).to_bytes(4, "big") + track)


def build_floor(work):
    """bench/floor.c built into `work`; None (with the reason printed) when it cannot be built."""
    out = os.path.join(work, "floor")
    try:
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True,
                               text=True, check=True).stdout.split()
        subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "floor.c"), *flags], check=True,
                       capture_output=True, text=True)
    except (OSError, subprocess.CalledProcessError) as e:
        print("program_figures: the floor program could not be built: %s" % getattr(e, "stderr", e))
        return None
    return out


class Clicker:
    """Clicks through XTest on the private display (libXtst through ctypes), so that the time of
    the click is known to within the XFlush: no helper process starts in between."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + display)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XSync(self.dpy, 0)

    def click(self, x, y):
        """Moves there, clicks, and returns the monotonic time right after the button went down."""
        self.move(x, y)
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1, 0)
        self.x11.XFlush(self.dpy)
        t = time.monotonic()
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 0, 0)
        self.x11.XFlush(self.dpy)
        return t

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total


def context_switches(pid):
    """Voluntary and involuntary context switches of all threads of one process."""
    total = 0
    try:
        for tid in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/status" % (pid, tid)) as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            total += int(line.split()[1])
            except OSError:
                pass
    except OSError:
        pass
    return total


def quantiles(xs):
    return statistics.quantiles(xs, n=10) if len(xs) >= 2 else xs * 9


def wait_beacon(beacons, since, page, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with beacons.lock:
            for t, path in beacons.hits:
                if t >= since and (page + "&") in path.replace("%2F", "/"):
                    return t
        time.sleep(0.0005)
    return None


# ---------------------------------------------------------------------------------------------
# The figures


def cold_start(args, work, display, title, beacons, figures):
    progs = ("lumo", "floor", "surf") if args.floor else ("lumo", "surf")
    rows = {p: [] for p in progs}
    trace_ms = []
    start_url = "file://" + os.path.join(title, "start.htm")
    argvs = {"surf": ["surf", start_url], "floor": [args.floor, start_url]}
    # One start of each first, not counted: it makes the shared GStreamer registry.
    for argv in [[args.lumo, title]] + [argvs[p] for p in progs if p != "lumo"]:
        env, _ = fresh_env(work, "warm", display)
        proc = spawn(argv, env)
        since = time.monotonic()
        while beacons.first_after(since) is None and time.monotonic() - since < 60 and proc.poll() is None:
            time.sleep(0.01)
        stop(proc)
    for i in range(args.runs):
        for prog in progs[i % len(progs):] + progs[:i % len(progs)]:  # each program first in turn
            env, run_dir = fresh_env(work, prog, display)
            trace = os.path.join(run_dir, "trace")
            argv = [args.lumo, "--trace", trace, title] if prog == "lumo" else argvs[prog]
            spawned = time.monotonic()
            proc = spawn(argv, env)
            hit = None
            deadline = spawned + 60
            while hit is None and time.monotonic() < deadline and proc.poll() is None:
                hit = beacons.first_after(spawned)
                time.sleep(0.002)
            if hit:
                rows[prog].append((hit[0] - spawned) * 1000)
            if prog == "lumo":
                reader = TraceReader(trace)
                _, e = reader.wait(page_loaded("start.htm"), 5)
                if e:
                    trace_ms.append(e["t"])
            stop(proc)
            time.sleep(0.3)
    lumo, surf = median(rows["lumo"]), median(rows["surf"])
    print("cold start, %d alternating runs each (ms from spawn to the start page's onload beacon):" % args.runs)
    for prog in progs:
        print("  %-5s %s" % (prog, " ".join("%.0f" % v for v in rows[prog])))
    if lumo and surf:
        print("  median lumo %.0f ms, surf %.0f ms, ratio %.2f; lumo's trace to load finished: median %s ms"
              % (lumo, surf, lumo / surf, "%.0f" % median(trace_ms) if trace_ms else "-"))
        figures.append(("cold_start_lumo_median", "%.0f" % lumo, "ms", "spawn to onload beacon"))
        figures.append(("cold_start_surf_median", "%.0f" % surf, "ms", "spawn to onload beacon"))
        figures.append(("cold_start_ratio", "%.2f" % (lumo / surf), "x", "lumo/surf, goal <= 1.0"))
        floor = median(rows.get("floor", []))
        if floor:
            print("  median floor %.0f ms, lumo/floor %.2f" % (floor, lumo / floor))
            figures.append(("cold_start_floor_median", "%.0f" % floor, "ms", "spawn to onload beacon"))
            figures.append(("cold_start_floor_ratio", "%.2f" % (lumo / floor), "x", "lumo/floor, goal <= 1.05"))
        return all(len(rows[p]) == args.runs for p in progs)
    figures.append(("cold_start_ratio", "-", "x", "no result (lumo %d, surf %d runs)" % (len(rows["lumo"]),
                                                                                       len(rows["surf"]))))
    return False


def popup_latency(args, work, display, title, figures):
    env, run_dir = fresh_env(work, "popup", display)
    trace = os.path.join(run_dir, "trace")
    proc = spawn([args.lumo, "--trace", trace, title], env)
    reader = TraceReader(trace)
    latencies, opened_ms = [], []
    try:
        idx, e = reader.wait(page_loaded("start.htm"), 60)
        if e is None:
            print("popup: the start page never finished loading")
            return False
        time.sleep(0.5)
        pos = idx + 1
        for _ in range(args.opens):
            xdotool(env, "mousemove", "40", "40")
            xdotool(env, "click", "1")
            i1, click = reader.wait(lambda e: e.get("ev") == "dispatch" and "POPUP:" in e.get("url", "").upper(),
                                    10, pos)
            if click is None:
                break
            i2, win = reader.wait(lambda e: e.get("ev") == "window.open" and e.get("class") == "CPopupBrowserDlg",
                                  10, i1)
            i3, done = reader.wait(page_loaded("pop.htm"), 10, i1)
            if done is None:
                break
            latencies.append(done["t"] - click["t"])
            if win:
                opened_ms.append(win["t"] - click["t"])
            i4, _ = reader.wait(lambda e: e.get("ev") == "window.close" and e.get("class") == "CPopupBrowserDlg",
                                10, i3)
            if i4 is None:
                break
            pos = i4 + 1
            time.sleep(0.15)
    finally:
        stop(proc)
    if not latencies:
        print("popup: no popup opened")
        figures.append(("popup_latency_median", "-", "ms", "no popup opened"))
        return False
    q = statistics.quantiles(latencies, n=10) if len(latencies) >= 2 else latencies * 9
    print("popup open, %d opens (ms from the click's dispatch to the popup's load finished):" % len(latencies))
    print("  " + " ".join("%.0f" % v for v in latencies))
    print("  median %.1f, p10 %.1f, p90 %.1f, min %.1f, max %.1f; dispatch to window shown: median %.1f"
          % (median(latencies), q[0], q[-1], min(latencies), max(latencies), median(opened_ms) or 0))
    figures.append(("popup_latency_median", "%.1f" % median(latencies), "ms", "goal <= 20"))
    figures.append(("popup_latency_p90", "%.1f" % q[-1], "ms", "goal <= 30"))
    figures.append(("popup_latency_p10_p90", "%.1f-%.1f" % (q[0], q[-1]), "ms", "%d opens" % len(latencies)))
    return len(latencies) >= args.opens


def peak_rss(args, work, display, title, figures):
    # lumo: the start page opens NEWWIN: pop1, whose script opens POPUP: pop2.
    env, run_dir = fresh_env(work, "rss-lumo", display)
    trace = os.path.join(run_dir, "trace")
    shutil.copy(os.path.join(title, "start.htm"), os.path.join(title, "start.htm.orig"))
    with open(os.path.join(title, "start.htm"), encoding="utf-8") as f:
        text = f.read()
    with open(os.path.join(title, "start.htm"), "w", encoding="utf-8") as f:
        f.write(text.replace("location.search == '?rss'", "true"))
    lumo_peak, ok = 0, False
    proc = spawn([args.lumo, "--trace", trace, title], env)
    reader = TraceReader(trace)
    try:
        deadline, until = time.monotonic() + 60, None
        while time.monotonic() < deadline and proc.poll() is None:
            lumo_peak = max(lumo_peak, tree_rss_mb([proc.pid]))
            if until is None:
                reader.poll()
                if any(page_loaded("pop2.htm")(e) for e in reader.events):
                    until, ok = time.monotonic() + 3, True
            elif time.monotonic() > until:
                break
            time.sleep(0.02)
    finally:
        stop(proc)
        shutil.move(os.path.join(title, "start.htm.orig"), os.path.join(title, "start.htm"))
    # surf: three windows (each its own process, as surf opens new windows) on the same pages.
    env, run_dir = fresh_env(work, "rss-surf", display)
    procs = [spawn(["surf", "file://" + os.path.join(title, p)], env)
             for p in ("start.htm", "pop1.htm?static", "pop2.htm")]
    surf_peak = 0
    try:
        started = time.monotonic()
        seen = set()
        while time.monotonic() - started < 60 and len(seen) < 3:
            surf_peak = max(surf_peak, tree_rss_mb([p.pid for p in procs]))
            seen = {path.split("page=")[1].split("&")[0] for t, path in beacons_all(args)
                    if t >= started and "page=" in path}
            time.sleep(0.02)
        end = time.monotonic() + 5
        while time.monotonic() < end:
            surf_peak = max(surf_peak, tree_rss_mb([p.pid for p in procs]))
            time.sleep(0.02)
    finally:
        for p in procs:
            stop(p)
    print("peak RSS of the process tree: lumo (main window + 2 nested popups) %.0f MB, surf (3 windows) %.0f MB"
          % (lumo_peak, surf_peak))
    figures.append(("peak_rss_lumo_3_windows", "%.0f" % lumo_peak, "MB", "main window + 2 nested popups"
                    + ("" if ok else " (popups did not all load)")))
    figures.append(("peak_rss_surf_3_windows", "%.0f" % surf_peak, "MB", "three surf processes"))
    if surf_peak:
        figures.append(("peak_rss_ratio", "%.2f" % (lumo_peak / surf_peak), "x", "lumo/surf, goal <= 0.5"))
    return ok


def navigation(args, work, display, nav_title, beacons, figures):
    """Click on an ordinary link to the next page's onload beacon, lumo against the floor, each
    run a new process doing args.navs navigations, programs alternating run by run."""
    if not args.floor:
        figures.append(("navigation_floor_ratio", "-", "x", "no floor program"))
        return False
    clicker = Clicker(display)
    rows = {"lumo": [], "floor": []}
    pages = ("next.htm", "start.htm")
    try:
        for i in range(args.runs):
            for prog in (("lumo", "floor") if i % 2 == 0 else ("floor", "lumo")):
                env, run_dir = fresh_env(work, "nav-" + prog, display)
                argv = ([args.lumo, "--trace", os.path.join(run_dir, "trace"), nav_title] if prog == "lumo"
                        else [args.floor, "file://" + os.path.join(nav_title, "start.htm")])
                spawned = time.monotonic()
                proc = spawn(argv, env)
                try:
                    if wait_beacon(beacons, spawned, "/start.htm", 60) is None:
                        continue
                    time.sleep(0.5)
                    clicker.move(500, 300)
                    for k in range(args.navs):
                        clicked = clicker.click(500, 300)
                        loaded = wait_beacon(beacons, clicked, "/" + pages[k % 2], 10)
                        if loaded is None:
                            break
                        rows[prog].append((loaded - clicked) * 1000)
                        time.sleep(0.25)
                finally:
                    stop(proc)
                time.sleep(0.3)
    finally:
        clicker.close()
    lumo, floor = median(rows["lumo"]), median(rows["floor"])
    print("page-to-page navigation, %d runs of %d clicks each (ms from the click to the next page's onload beacon):"
          % (args.runs, args.navs))
    for prog in ("lumo", "floor"):
        print("  %-5s %s" % (prog, " ".join("%.0f" % v for v in rows[prog])))
    if not lumo or not floor:
        figures.append(("navigation_floor_ratio", "-", "x", "no result"))
        return False
    print("  median lumo %.1f ms, floor %.1f ms, ratio %.2f" % (lumo, floor, lumo / floor))
    figures.append(("navigation_lumo_median", "%.1f" % lumo, "ms", "click to the next page's onload beacon"))
    figures.append(("navigation_floor_median", "%.1f" % floor, "ms", "click to the next page's onload beacon"))
    figures.append(("navigation_floor_ratio", "%.2f" % (lumo / floor), "x", "lumo/floor, goal <= 1.05"))
    return len(rows["lumo"]) >= args.runs and len(rows["floor"]) >= args.runs


class SinkFiles:
    """The files of the synchronised filesinks (one per player, "%r-%n.raw") in one folder."""

    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)

    def sink(self):
        return "filesink location=%s/%%r-%%n.raw buffer-mode=unbuffered" % self.folder

    def sizes(self, role):
        out = {}
        for entry in os.scandir(self.folder):
            if entry.name.startswith(role + "-"):
                try:
                    out[entry.name] = entry.stat().st_size
                except OSError:
                    pass
        return out

    def first_bytes(self, role, timeout, before=None):
        """The monotonic time at which a file of `role` first holds more bytes than in `before`
        (polled every 0.2 ms). A stopped player keeps its file open, so growth is what counts."""
        before = before or {}
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for name, size in self.sizes(role).items():
                if size > before.get(name, 0):
                    return time.monotonic()
            time.sleep(0.0002)
        return None


def media_latency(args, work, display, media_title, beacons, figures):
    """PLAYWAVE: click to first sample; MIDIPLAY: (Run after MIDISTOP:) click to first sample."""
    env, run_dir = fresh_env(work, "media", display)
    sinks = SinkFiles(os.path.join(run_dir, "sinks"))
    env["LUMO_AUDIO_SINK"] = sinks.sink()
    trace = os.path.join(run_dir, "trace")
    spawned = time.monotonic()
    proc = spawn([args.lumo, "--trace", trace, media_title], env)
    reader = TraceReader(trace)
    clicker = Clicker(display)
    box = {k: (x + 100, 100) for k, (_, x) in MEDIA_LINKS.items()}
    wav, midi, run_to_sample = [], [], []
    ok = True
    try:
        if wait_beacon(beacons, spawned, "/start.htm", 60) is None:
            print("media: the start page never finished loading")
            return False
        time.sleep(0.5)
        # MIDI: the title's music plays from the start; Stop and Run again and again.
        if sinks.first_bytes("music", 10) is None:
            print("media: the background music never played")
            ok = False
        for _ in range(args.sounds if ok else 0):
            clicker.click(*box["stop"])
            reader.wait(lambda e: e.get("ev") == "media" and e.get("op") == "Stop", 5, len(reader.events))
            time.sleep(0.3)
            before = sinks.sizes("music")
            pos = len(reader.events)
            clicked = clicker.click(*box["play"])
            first = sinks.first_bytes("music", 5, before)
            if first is None:
                ok = False
                break
            midi.append((first - clicked) * 1000)
            _, run = reader.wait(lambda e: e.get("ev") == "media" and e.get("op") == "Run", 2, pos)
            _, disp = reader.wait(lambda e: e.get("ev") == "dispatch", 2, pos)
            if run and disp:
                run_to_sample.append(midi[-1] - (run["t"] - disp["t"]))
            time.sleep(0.3)
        clicker.click(*box["stop"])
        # Sound effects: a popup whose page is one PLAYWAVE: link.
        pos = len(reader.events)
        clicker.click(*box["sound"])
        _, win = reader.wait(lambda e: e.get("ev") == "window.open" and e.get("class") == "CPopupBrowserDlg", 10, pos)
        _, done = reader.wait(page_loaded("snd.htm"), 10, pos)
        if not win or not done:
            print("media: the sound popup did not open")
            ok = False
        else:
            rect = win.get("rect")
            if isinstance(rect, dict):
                l, t, r, b = (rect.get(k, 0) for k in ("left", "top", "right", "bottom"))
            else:
                l, t, r, b = rect
            centre = ((l + r) // 2, (t + b) // 2)
            time.sleep(0.5)
            for i in range(args.sounds + 1):  # the first play, not counted, starts the sound device
                before = sinks.sizes("sound")
                clicked = clicker.click(*centre)
                first = sinks.first_bytes("sound", 5, before)
                if first is None:
                    ok = False
                    break
                if i:
                    wav.append((first - clicked) * 1000)
                time.sleep(0.5)  # the 0.2 s sound ends
    finally:
        clicker.close()
        stop(proc)
        shutil.copy(trace, os.path.join(work, "media-trace"))
    for name, xs, goal in (("sound_effect_first_sample", wav, 20), ("midi_first_sample", midi, 25)):
        if not xs:
            figures.append((name + "_median", "-", "ms", "no result"))
            ok = False
            continue
        q = quantiles(xs)
        print("%s, %d plays (ms from the click to the first bytes at the sink): %s"
              % (name, len(xs), " ".join("%.1f" % v for v in xs)))
        print("  median %.1f, p10 %.1f, p90 %.1f" % (median(xs), q[0], q[-1]))
        figures.append((name + "_median", "%.1f" % median(xs), "ms", "click to first sample, goal <= %d" % goal))
        figures.append((name + "_p10_p90", "%.1f-%.1f" % (q[0], q[-1]), "ms", "%d plays" % len(xs)))
    if run_to_sample:
        print("  MIDI from the media control's Run (the trace's dispatch-to-Run time taken off): median %.1f"
              % median(run_to_sample))
        figures.append(("midi_run_first_sample_median", "%.1f" % median(run_to_sample), "ms",
                        "Run to first sample, goal <= 25"))
    return ok and len(wav) == args.sounds and len(midi) == args.sounds


def idle_cost(args, work, display, media_title, beacons, figures):
    """CPU of the process tree over args.idle seconds with MIDI playing; wake-ups per second of the
    UI process on a page with no music, lumo against the floor on the same page."""
    tick = os.sysconf("SC_CLK_TCK")
    clicker = Clicker(display)
    ok = True
    try:
        # lumo with MIDI music playing (looped 999 times by BACKMUSIC:).
        env, run_dir = fresh_env(work, "idle-midi", display)
        spawned = time.monotonic()
        proc = spawn([args.lumo, media_title], env)
        try:
            if wait_beacon(beacons, spawned, "/start.htm", 60) is None:
                return False
            clicker.move(1000, 700)
            time.sleep(2)  # the title's music plays from its first page
            pids = tree(proc.pid)
            c0, t0 = cpu_ticks(pids), time.monotonic()
            time.sleep(args.idle)
            c1, t1 = cpu_ticks(pids), time.monotonic()
            music_cpu = (c1 - c0) / tick / (t1 - t0) * 100
        finally:
            stop(proc)
        # Wake-ups with no music: lumo and the floor on the same quiet page.
        wakeups = {}
        nav_title = os.path.join(os.path.dirname(media_title), "nav")  # a title without music
        start = "file://" + os.path.join(nav_title, "start.htm")
        for prog, argv in (("lumo", [args.lumo, nav_title]), ("floor", [args.floor, start])):
            if prog == "floor" and not args.floor:
                continue
            env, _ = fresh_env(work, "idle-" + prog, display)
            spawned = time.monotonic()
            proc = spawn(argv, env)
            try:
                if wait_beacon(beacons, spawned, "/start.htm", 60) is None:
                    ok = False
                    continue
                time.sleep(5)  # start-up work (the spare popup view, caches) is over
                ui = proc.pid
                pids = tree(ui)
                w0, c0, t0 = context_switches(ui), cpu_ticks(pids), time.monotonic()
                time.sleep(args.idle / 3)
                w1, c1, t1 = context_switches(ui), cpu_ticks(pids), time.monotonic()
                wakeups[prog] = ((w1 - w0) / (t1 - t0), (c1 - c0) / tick / (t1 - t0) * 100)
            finally:
                stop(proc)
    finally:
        clicker.close()
    print("idle: MIDI playing, process tree CPU %.2f%% of one core over %.0f s" % (music_cpu, args.idle))
    figures.append(("idle_cpu_midi_playing", "%.2f" % music_cpu, "%", "process tree, %d s, goal <= 3" % args.idle))
    for prog, (w, c) in wakeups.items():
        print("idle: no music, %s: %.1f wake-ups/s of the UI process, tree CPU %.2f%%" % (prog, w, c))
        figures.append(("idle_wakeups_%s" % prog, "%.1f" % w, "/s", "UI process threads, no music"))
    return ok


_beacons = None


def beacons_all(args):
    with _beacons.lock:
        return list(_beacons.hits)


def main():
    global _beacons
    p = argparse.ArgumentParser()
    p.add_argument("--runs", type=int, default=7)
    p.add_argument("--opens", type=int, default=25)
    p.add_argument("--lumo", default=os.environ.get("LUMO_BIN", os.path.join(ROOT, "build", "lumo")))
    p.add_argument("--navs", type=int, default=3, help="navigations per run of the navigation figure")
    p.add_argument("--sounds", type=int, default=15, help="plays of each sound for the media figures")
    p.add_argument("--idle", type=int, default=30, help="seconds of the idle CPU figure")
    p.add_argument("--only", default="cold,nav,popup,media,idle,rss")
    args = p.parse_args()
    for tool in ("Xvfb", "xdotool", "surf"):
        if not shutil.which(tool):
            sys.exit("program_figures: %s is missing (apt-get install xvfb xdotool surf)" % tool)
    if not os.access(args.lumo, os.X_OK):
        sys.exit("program_figures: no program at %s (build it first)" % args.lumo)
    only = set(args.only.split(","))
    work = tempfile.mkdtemp(prefix="lumo-figures-")
    title = os.path.join(work, "title")
    os.makedirs(title)
    _beacons = Beacons()
    write_title(title, _beacons.port)
    nav_title, media_title = os.path.join(work, "nav"), os.path.join(work, "media")
    write_nav_title(nav_title, _beacons.port)
    write_media_title(media_title, _beacons.port)
    args.floor = build_floor(work)
    xvfb, display = start_xvfb("program_figures")
    figures, ok = [], True
    try:
        if "cold" in only:
            ok &= cold_start(args, work, display, title, _beacons, figures)
        if "nav" in only:
            ok &= navigation(args, work, display, nav_title, _beacons, figures)
        if "popup" in only:
            ok &= popup_latency(args, work, display, title, figures)
        if "media" in only:
            ok &= media_latency(args, work, display, media_title, _beacons, figures)
        if "idle" in only:
            ok &= idle_cost(args, work, display, media_title, _beacons, figures)
        if "rss" in only:
            ok &= peak_rss(args, work, display, title, figures)
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        _beacons.close()
        if not os.environ.get("LUMO_FIGURES_KEEP"):  # kept: the titles, the runs' folders, the media trace
            shutil.rmtree(work, ignore_errors=True)
    print()
    for f in figures:
        print("\t".join(f))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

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

Every run gets fresh XDG and HOME folders (nothing cached), WEBKIT_DISABLE_DMABUF_RENDERER=1 and
NO_AT_BRIDGE=1 for both programs. Prints one line per figure as "name<TAB>value<TAB>unit<TAB>note"
after a readable summary; exit status 1 if a figure could not be taken.

Usage: bench/program_figures.py [--runs N] [--opens N] [--lumo PATH] [--only cold,popup,rss]
"""
import argparse
import http.server
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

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


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "+extension", "RANDR",
                             "-nolisten", "tcp"], pass_fds=(w,), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(w)
    data, deadline = b"", time.monotonic() + 15
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([r], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(r, 16) if ready else b""
        if not chunk:
            proc.kill()
            sys.exit("program_figures: Xvfb did not start")
        data += chunk
    os.close(r)
    return proc, ":" + data.decode().strip()


def fresh_env(work, name, display):
    """Fresh browsing state (XDG folders, HOME) for one run. The GStreamer plug-in registry is
    shared by all runs and made once beforehand, as on any machine after the first start: with an
    empty cache lumo's media control would rebuild it (about 0.4 s) on every run."""
    run_dir = tempfile.mkdtemp(prefix=name + "-", dir=work)
    for d in ("runtime", "config", "cache", "data", "home"):
        os.makedirs(os.path.join(run_dir, d), mode=0o700)
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=os.path.join(run_dir, "runtime"),
               XDG_CONFIG_HOME=os.path.join(run_dir, "config"), XDG_CACHE_HOME=os.path.join(run_dir, "cache"),
               XDG_DATA_HOME=os.path.join(run_dir, "data"), HOME=os.path.join(run_dir, "home"),
               WEBKIT_DISABLE_DMABUF_RENDERER="1", NO_AT_BRIDGE="1", LUMO_AUDIO_SINK="fakesink",
               LUMO_AUTO_DISMISS="1", GST_REGISTRY=os.path.join(work, "gst-registry.bin"))
    for var in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(var, None)
    return env, run_dir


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


# ---------------------------------------------------------------------------------------------
# The figures


def cold_start(args, work, display, title, beacons, figures):
    rows = {"lumo": [], "surf": []}
    trace_ms = []
    start_url = "file://" + os.path.join(title, "start.htm")
    # One start of each first, not counted: it makes the shared GStreamer registry.
    for argv in ([args.lumo, title], ["surf", start_url]):
        env, _ = fresh_env(work, "warm", display)
        proc = spawn(argv, env)
        since = time.monotonic()
        while beacons.first_after(since) is None and time.monotonic() - since < 60 and proc.poll() is None:
            time.sleep(0.01)
        stop(proc)
    for i in range(args.runs):
        for prog in (("lumo", "surf") if i % 2 == 0 else ("surf", "lumo")):
            env, run_dir = fresh_env(work, prog, display)
            trace = os.path.join(run_dir, "trace")
            argv = [args.lumo, "--trace", trace, title] if prog == "lumo" else ["surf", start_url]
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
    for prog in ("lumo", "surf"):
        print("  %-5s %s" % (prog, " ".join("%.0f" % v for v in rows[prog])))
    if lumo and surf:
        print("  median lumo %.0f ms, surf %.0f ms, ratio %.2f; lumo's trace to load finished: median %s ms"
              % (lumo, surf, lumo / surf, "%.0f" % median(trace_ms) if trace_ms else "-"))
        figures.append(("cold_start_lumo_median", "%.0f" % lumo, "ms", "spawn to onload beacon"))
        figures.append(("cold_start_surf_median", "%.0f" % surf, "ms", "spawn to onload beacon"))
        figures.append(("cold_start_ratio", "%.2f" % (lumo / surf), "x", "lumo/surf, goal <= 1.0"))
        return len(rows["lumo"]) == args.runs and len(rows["surf"]) == args.runs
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
    figures.append(("popup_latency_median", "%.1f" % median(latencies), "ms", "goal <= 40"))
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
    p.add_argument("--only", default="cold,popup,rss")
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
    xvfb, display = start_xvfb()
    figures, ok = [], True
    try:
        if "cold" in only:
            ok &= cold_start(args, work, display, title, _beacons, figures)
        if "popup" in only:
            ok &= popup_latency(args, work, display, title, figures)
        if "rss" in only:
            ok &= peak_rss(args, work, display, title, figures)
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
        _beacons.close()
        shutil.rmtree(work, ignore_errors=True)
    print()
    for f in figures:
        print("\t".join(f))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The popup figure against its floor: lumo and bench/popup_floor.c (one window, a related view
made ahead, a new undecorated window for the popup: nothing else) open the same popup page from
the same start page of program_figures.py, in alternating runs, under one private Xvfb.

lumo's time is its trace's, from the dispatcher's "dispatch" event to the popup's
"browser.load_finished"; the floor's from its decide-policy handler to the popup view's
load-finished: both start once the engine has reported the click. lumo's trace also gives
where its time goes (medians over all opens: the window shown, the load started and committed).

Usage: bench/popup_floor.py [--rounds N] [--opens N] [--lumo PATH]
Prints a summary, then one "name<TAB>value<TAB>unit<TAB>note" line per figure.
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import program_figures as pf  # noqa: E402


def build_popup_floor(work):
    out = os.path.join(work, "popup_floor")
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], capture_output=True, text=True,
                           check=True).stdout.split()
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "popup_floor.c"), *flags], check=True,
                   capture_output=True, text=True)
    return out


class Lines:
    """Lines of a child's unbuffered standard output, with a timeout."""

    def __init__(self, proc):
        self.proc, self.buf = proc, b""

    def next(self, timeout):
        end = time.monotonic() + timeout
        while b"\n" not in self.buf:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0, end - time.monotonic()))
            chunk = os.read(self.proc.stdout.fileno(), 4096) if ready else b""
            if not chunk:
                return None
            self.buf += chunk
        line, _, self.buf = self.buf.partition(b"\n")
        return line.decode().strip()


def floor_run(binary, title, env, opens):
    proc = subprocess.Popen([binary, "file://%s/start.htm" % title, "file://%s/pop.htm" % title], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0, start_new_session=True)
    lines, times = Lines(proc), []
    try:
        while (line := lines.next(60)) not in ("loaded", None):
            pass
        time.sleep(0.5)
        for _ in range(opens):
            pf.xdotool(env, "mousemove", "40", "40")
            pf.xdotool(env, "click", "1")
            line = lines.next(10)
            if not line or not line.startswith("popup "):
                break
            times.append(float(line.split()[1]))
            time.sleep(0.6)  # the popup's quit: comes 100 ms after its load; no double click
    finally:
        pf.stop(proc)
    return times


def lumo_run(binary, title, env, run_dir, opens, phases):
    trace = os.path.join(run_dir, "trace")
    proc = pf.spawn([binary, "--trace", trace, title], env)
    reader, times = pf.TraceReader(trace), []
    try:
        idx, e = reader.wait(pf.page_loaded("start.htm"), 60)
        if e is None:
            return times
        time.sleep(0.5)
        pos = idx + 1
        for _ in range(opens):
            pf.xdotool(env, "mousemove", "40", "40")
            pf.xdotool(env, "click", "1")
            i1, click = reader.wait(lambda e: e.get("ev") == "dispatch" and "POPUP:" in e.get("url", "").upper(),
                                    10, pos)
            if click is None:
                break
            i3, done = reader.wait(pf.page_loaded("pop.htm"), 10, i1)
            if done is None:
                break
            times.append(done["t"] - click["t"])
            for name, pred in (("window shown", lambda e: e.get("ev") == "window.open"
                                and e.get("class") == "CPopupBrowserDlg"),):
                _, ev = reader.wait(pred, 1, i1)
                if ev:
                    phases.setdefault(name, []).append(ev["t"] - click["t"])
            i4, _ = reader.wait(lambda e: e.get("ev") == "window.close" and e.get("class") == "CPopupBrowserDlg",
                                10, i3)
            if i4 is None:
                break
            pos = i4 + 1
            time.sleep(0.6)
    finally:
        pf.stop(proc)
    return times


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--rounds", type=int, default=4)
    p.add_argument("--opens", type=int, default=15)
    p.add_argument("--lumo", default=os.environ.get("LUMO_BIN", os.path.join(pf.ROOT, "build", "lumo")))
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="lumo-popup-floor-")
    title = os.path.join(work, "title")
    os.makedirs(title)
    beacons = pf.Beacons()
    pf.write_title(title, beacons.port)
    floor = build_popup_floor(work)
    xvfb, display = pf.start_xvfb()
    times = {"lumo": [], "floor": []}
    phases = {}
    try:
        for r in range(args.rounds):
            for prog in (("lumo", "floor") if r % 2 == 0 else ("floor", "lumo")):
                env, run_dir = pf.fresh_env(work, prog, display)
                if prog == "lumo":
                    times[prog] += lumo_run(args.lumo, title, env, run_dir, args.opens, phases)
                else:
                    times[prog] += floor_run(floor, title, env, args.opens)
    finally:
        xvfb.terminate()
        beacons.close()
        shutil.rmtree(work, ignore_errors=True)
    if len(times["lumo"]) < 2 or len(times["floor"]) < 2:
        sys.exit("popup_floor: too few popups (lumo %d, floor %d)" % (len(times["lumo"]), len(times["floor"])))
    rows = []
    for prog in ("lumo", "floor"):
        xs = times[prog]
        q = statistics.quantiles(xs, n=10)
        print("%-5s %3d opens: median %.1f ms, p10 %.1f, p90 %.1f" % (prog, len(xs), statistics.median(xs), q[0], q[-1]))
        rows.append(("popup_%s_median" % prog, "%.1f" % statistics.median(xs), "ms", "%d opens" % len(xs)))
        rows.append(("popup_%s_p90" % prog, "%.1f" % q[-1], "ms", ""))
    ratio = statistics.median(times["lumo"]) / statistics.median(times["floor"])
    print("lumo / floor %.2f; lumo, dispatch to its window shown: median %.1f ms"
          % (ratio, statistics.median(phases.get("window shown", [0]))))
    rows.append(("popup_floor_ratio", "%.2f" % ratio, "x", "lumo/floor, medians"))
    print()
    for row in rows:
        print("\t".join(row))


if __name__ == "__main__":
    main()

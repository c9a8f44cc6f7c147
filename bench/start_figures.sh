#!/bin/bash
# Figures of a start of lumo under a private Xvfb:
#   - time from process start to the first page's load finished (the trace's
#     "browser.load_finished" t, milliseconds since the trace was opened at start-up), and the
#     wall-clock time from spawning the process to that trace line;
#   - peak RSS of the whole process tree (UI, web and network processes), sampled from /proc
#     every 20 ms until two seconds after the first page, and the largest single process's
#     peak as /usr/bin/time -v reports it (Debian package "time").
# Usage: bench/start_figures.sh [RUNS] [TITLE_DIR]      (LUMO_BIN overrides build/lumo)
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUNS=${1:-5}
TITLE=${2:-$SOURCE_DIR/examples/demo-title}
LUMO_BIN=${LUMO_BIN:-$SOURCE_DIR/build/lumo}

for tool in Xvfb /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "start_figures: $tool is missing (scripts/setup-debian.sh)" >&2; exit 1; }
done
[[ -x "$LUMO_BIN" ]] || { echo "start_figures: no program at $LUMO_BIN (build first)" >&2; exit 1; }

LUMO_BENCH_DIR="$SOURCE_DIR/bench" exec python3 - "$RUNS" "$TITLE" "$LUMO_BIN" <<'PY'
import json, os, re, select, shutil, signal, subprocess, sys, tempfile, time

runs, title, lumo = int(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
work = tempfile.mkdtemp(prefix="lumo-bench-")

# The Xvfb start and the process-tree sampling are the program figures' own.
sys.path.insert(0, os.environ["LUMO_BENCH_DIR"])
from program_figures import rss_kb, start_xvfb, tree  # noqa: E402

def first_load(trace):
    try:
        with open(trace) as f:
            for line in f:
                try:
                    e = json.loads(line)
                except ValueError:
                    continue
                if e.get("ev") == "browser.load_finished":
                    return e
    except OSError:
        pass
    return None

xvfb, display = start_xvfb()
rows = []
try:
    for i in range(runs):
        run_dir = os.path.join(work, "run%d" % i)
        for d in ("runtime", "config", "cache", "home"):
            os.makedirs(os.path.join(run_dir, d), mode=0o700)
        trace = os.path.join(run_dir, "trace")
        timing = os.path.join(run_dir, "time")
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=os.path.join(run_dir, "runtime"),
                   XDG_CONFIG_HOME=os.path.join(run_dir, "config"), XDG_CACHE_HOME=os.path.join(run_dir, "cache"),
                   HOME=os.path.join(run_dir, "home"), LUMO_AUDIO_SINK="fakesink", LUMO_AUTO_DISMISS="1",
                   NO_AT_BRIDGE="1",
                   # One GStreamer registry for all runs, as a user's cache keeps it: the first
                   # run builds it (a cold start), the others find it.
                   GST_REGISTRY_1_0=os.path.join(work, "gst-registry.bin"))
        env.pop("WAYLAND_DISPLAY", None)
        spawned = time.monotonic()
        proc = subprocess.Popen(["/usr/bin/time", "-v", "-o", timing, lumo, "--trace", trace, title], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        peak, loaded, seen_at = 0, None, None
        deadline = spawned + 60
        while time.monotonic() < deadline and proc.poll() is None:
            peak = max(peak, sum(rss_kb(p) for p in tree(proc.pid) if p != proc.pid))
            if loaded is None:
                loaded = first_load(trace)
                if loaded:
                    seen_at = time.monotonic()
            elif time.monotonic() - seen_at > 2.0:
                break
            time.sleep(0.02)
        lumo_pids = [p for p in tree(proc.pid) if p != proc.pid]
        for p in lumo_pids[:1]:
            try:
                os.kill(p, signal.SIGTERM)  # the program itself; it ends its web processes
            except ProcessLookupError:
                pass
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(5)
        max_rss = None
        try:
            m = re.search(r"Maximum resident set size \(kbytes\): (\d+)", open(timing).read())
            max_rss = int(m.group(1)) if m else None
        except OSError:
            pass
        rows.append((i + 1, loaded["t"] if loaded else None,
                     (seen_at - spawned) * 1000 if seen_at else None, peak / 1024, max_rss / 1024 if max_rss else None))
finally:
    xvfb.terminate()
    try:
        xvfb.wait(5)
    except subprocess.TimeoutExpired:
        xvfb.kill()
    shutil.rmtree(work, ignore_errors=True)

def fmt(v, spec):
    return "-" if v is None else format(v, spec)

print("lumo start figures: %s, %d runs, Xvfb 1024x768 (run 1 builds GStreamer's registry)" % (title, runs))
print("%4s  %18s  %18s  %20s  %22s" % ("run", "first page (ms)", "spawn->page (ms)", "peak RSS tree (MB)",
                                      "largest process (MB)"))
for r in rows:
    print("%4d  %18s  %18s  %20s  %22s" % (r[0], fmt(r[1], ".0f"), fmt(r[2], ".0f"), fmt(r[3], ".0f"), fmt(r[4], ".0f")))
done = [r for r in rows[1:] if r[1] is not None] or [r for r in rows if r[1] is not None]
if done:
    med = lambda xs: sorted(xs)[len(xs) // 2]
    print("%4s  %18.0f  %18.0f  %20.0f  %22s" % ("med*", med([r[1] for r in done]), med([r[2] for r in done]),
                                                 med([r[3] for r in done]),
                                                 fmt(med([r[4] for r in done if r[4]]) if any(r[4] for r in done) else None, ".0f")))
    print("med*: median of the warm runs (2 and later)")
if any(r[1] is None for r in rows):
    sys.exit("start_figures: %d run(s) never finished the first page" % sum(r[1] is None for r in rows))
PY

#!/usr/bin/env bash
# Runs every benchmark and prints one table: the Google Benchmark programs of the core
# (Release build in build-bench) and, when the real program is built, the program-level figures
# of bench/program_figures.py (cold start and navigation against the floor program and surf,
# popup and media latency, idle cost, peak RSS).
#
#   scripts/run-bench.sh [--core-only] [program_figures.py options...]
#
# LUMO_BIN names the program (default build/lumo). What it needs (libbenchmark-dev, xvfb,
# xdotool, surf) is installed first by scripts/setup-debian.sh --bench.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" --bench >/dev/null
build="${LUMO_BENCH_BUILD:-$root/build-bench}"
core_only=0
if [ "${1:-}" = "--core-only" ]; then core_only=1; shift; fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUMO_BUILD_BENCH=ON -DLUMO_BUILD_PLATFORM=OFF >/dev/null
cmake --build "$build" -j2 --target bench_text bench_dispatcher bench_file_system >/dev/null

out="$build/bench-results"
mkdir -p "$out"
# One CPU for the core benchmarks (LUMO_BENCH_CPU, default the last one): no migrations.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${LUMO_BENCH_CPU:-$(($(nproc) - 1))}"); fi
for b in text dispatcher file_system; do
  "${pin[@]}" "$build/bench/bench_$b" --benchmark_format=json --benchmark_out="$out/$b.json" \
    --benchmark_out_format=json --benchmark_repetitions=7 >/dev/null
done

: >"$out/program.tsv"
program_status=skipped
lumo="${LUMO_BIN:-$root/build/lumo}"
if [ $core_only = 0 ]; then
  if [ -x "$lumo" ] && "$lumo" --version >/dev/null 2>&1; then
    if LUMO_BIN="$lumo" python3 "$root/bench/program_figures.py" "$@" >"$out/program.txt" 2>&1; then
      program_status=ok
    else
      program_status="failed (see $out/program.txt)"
    fi
    grep -P '^[a-z0-9_]+\t' "$out/program.txt" >"$out/program.tsv" || true
    # Start-up and popup latency in the scale display mode against the switch mode.
    LUMO_BIN="$lumo" python3 "$root/bench/display_figures.py" >"$out/display.txt" 2>&1 || program_status="$program_status; display figures failed (see $out/display.txt)"
    grep -P '^[a-z0-9_]+\t' "$out/display.txt" >>"$out/program.tsv" || true
  else
    program_status="no working program at $lumo"
  fi
fi

python3 - "$out" "$program_status" <<'PY'
import json, sys
out, program_status = sys.argv[1], sys.argv[2]
rows = []

def load(path):
    """Per benchmark: the median of the repetitions, and the best one."""
    with open(path) as f:
        data = json.load(f)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b)
    out = {}
    for name, rs in runs.items():
        if "bytes_per_second" in rs[0]:
            rs.sort(key=lambda b: b["bytes_per_second"])
            out[name] = (rs[len(rs) // 2], rs[-1])
        else:
            rs.sort(key=lambda b: -b["real_time"])
            out[name] = (rs[len(rs) // 2], rs[-1])
    return out

text = load(out + "/text.json")
disp = load(out + "/dispatcher.json")
fsys = load(out + "/file_system.json")

def mbs(b):
    return b["bytes_per_second"] / 1e6

def ms(b):
    return b["real_time"] / {"ns": 1e6, "us": 1e3, "ms": 1.0, "s": 1e-3}[b["time_unit"]]

def add(name, value, unit, goal="", met=""):
    rows.append((name, value, unit, goal, met))

for key, label in (("BM_HighlightTerms_1MB_10Terms_Typical", "HighlightTerms, 1 MB, 10 terms (typical page)"),
                   ("BM_HighlightTerms_1MB_10Terms_Dense", "HighlightTerms, 1 MB, 10 terms (dense: 1 word in 3)"),
                   ("BM_HighlightTerms_1MB_NoMatch", "HighlightTerms, 1 MB, 10 absent terms")):
    if key in text:
        med, best = mbs(text[key][0]), mbs(text[key][1])
        if key.endswith("Typical"):  # the goal is for an ordinary page
            add(label, "%.0f (%.0f)" % (med, best), "MB/s", ">= 500",
                "yes" if med >= 500 else "best only" if best >= 500 else "NO")
        else:
            add(label, "%.0f (%.0f)" % (med, best), "MB/s")
for key, label in (("BM_HighlightTerms_16MB_10Terms_Typical", "HighlightTerms, 16 MB, 10 terms (typical page)"),
                   ("BM_HighlightTerms_16MB_10Terms_Dense", "HighlightTerms, 16 MB, 10 terms (dense)")):
    if key in text:
        small = text.get(key.replace("16MB", "1MB"))
        ratio = mbs(small[0]) / mbs(text[key][0]) if small else 0
        # Linear: the time per byte at 16 MB within 1.5 times that at 1 MB.
        add(label + ", time per byte against 1 MB %.2fx" % ratio, "%.0f (%.0f)" % (mbs(text[key][0]), mbs(text[key][1])),
            "MB/s", "<= 1.5x", "yes" if ratio and ratio <= 1.5 else "NO")
for arg, label in (("256", "256 B"), ("65536", "64 KB"), ("1048576", "1 MB")):
    key = "BM_TokenListScanner/" + arg
    if key in text:
        add("CTokenListScanner, %s search text" % label, "%.0f (%.0f)" % (mbs(text[key][0]), mbs(text[key][1])), "MB/s")
for key, label in (("BM_Dispatch_OrdinaryPage_100KB", "Dispatcher, ordinary 100 KB page (title read)"),
                   ("BM_Dispatch_OrdinaryPage_100KB_Gbk", "Dispatcher, ordinary 100 KB GBK page"),
                   ("BM_Dispatch_OrdinaryPage_5MB", "Dispatcher, ordinary 5 MB page (title read)"),
                   ("BM_Dispatch_OrdinaryPage_5MB_Gbk", "Dispatcher, ordinary 5 MB GBK page")):
    if key in disp:
        med, best = ms(disp[key][0]), ms(disp[key][1])
        add(label, "%.3f (%.3f)" % (med, best), "ms", "< 1", "yes" if med < 1 else "NO")

for key, b in sorted(fsys.items()):
    files = key.split("files:")[1].split("/")[0]
    if "OtherCase" in key:
        segs = key.split("segments:")[1]
        med, best = b[0]["real_time"], b[1]["real_time"]  # microseconds
        add("ResolvePath, other case, %s files in the folder, %s segments" % (files, segs),
            "%.1f (%.1f)" % (med, best), "us", "<= 50", "yes" if med <= 50 else "NO")
    else:
        add("ResolvePath after the %s-file folder changed (listed again)" % files,
            "%.0f (%.0f)" % (b[0]["real_time"], b[1]["real_time"]), "us")

goals = {"cold_start_ratio": ("<= 1.0", lambda v: v <= 1.0),
         "cold_start_floor_ratio": ("<= 1.05", lambda v: v <= 1.05),
         "navigation_floor_ratio": ("<= 1.05", lambda v: v <= 1.05),
         "popup_latency_median": ("<= 20", lambda v: v <= 20),
         "popup_latency_p90": ("<= 30", lambda v: v <= 30),
         "sound_effect_first_sample_median": ("<= 20", lambda v: v <= 20),
         "midi_first_sample_median": ("<= 25", lambda v: v <= 25),
         "midi_run_first_sample_median": ("<= 25", lambda v: v <= 25),
         "idle_cpu_midi_playing": ("<= 3", lambda v: v <= 3),
         "peak_rss_ratio": ("<= 0.5", lambda v: v <= 0.5),
         "display_start_ratio": ("<= 1.1", lambda v: v <= 1.1),
         "display_popup_ratio": ("<= 1.1", lambda v: v <= 1.1)}
with open(out + "/program.tsv") as f:
    for line in f:
        name, value, unit, note = (line.rstrip("\n").split("\t") + ["", "", ""])[:4]
        goal, met = "", ""
        if name in goals:
            goal = goals[name][0]
            try:
                met = "yes" if goals[name][1](float(value)) else "NO"
            except ValueError:
                met = "-"
        add(name + (" (%s)" % note if note and not goal else ""), value, unit, goal, met)

w = max(len(r[0]) for r in rows)
print("%-*s  %10s  %-5s  %-7s  %s" % (w, "figure", "value", "unit", "goal", "met"))
for r in rows:
    print("%-*s  %10s  %-5s  %-7s  %s" % (w, r[0], r[1], r[2], r[3], r[4]))
print("core benchmarks: median of 7 repetitions (best in brackets); program-level figures: %s" % program_status)
PY

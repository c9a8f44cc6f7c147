#!/usr/bin/env bash
# Runs every benchmark and prints one table: the Google Benchmark programs of the core
# (Release build in build-bench) and, when the real program is built, the program-level figures
# of bench/program_figures.py (cold start against surf, popup latency, peak RSS).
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
cmake --build "$build" -j2 --target bench_text bench_dispatcher >/dev/null

out="$build/bench-results"
mkdir -p "$out"
# One CPU for the core benchmarks (LUMO_BENCH_CPU, default the last one): no migrations.
pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "${LUMO_BENCH_CPU:-$(($(nproc) - 1))}"); fi
for b in text dispatcher; do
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
for arg, label in (("256", "256 B"), ("65536", "64 KB"), ("1048576", "1 MB")):
    key = "BM_TokenListScanner/" + arg
    if key in text:
        add("CTokenListScanner, %s search text" % label, "%.0f (%.0f)" % (mbs(text[key][0]), mbs(text[key][1])), "MB/s")
for key, label in (("BM_Dispatch_OrdinaryPage_100KB", "Dispatcher, ordinary 100 KB page (title read)"),
                   ("BM_Dispatch_OrdinaryPage_100KB_Gbk", "Dispatcher, ordinary 100 KB GBK page")):
    if key in disp:
        med, best = ms(disp[key][0]), ms(disp[key][1])
        add(label, "%.3f (%.3f)" % (med, best), "ms", "< 1", "yes" if med < 1 else "NO")

goals = {"cold_start_ratio": ("<= 1.0", lambda v: v <= 1.0), "popup_latency_median": ("<= 40", lambda v: v <= 40)}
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

#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time, then prints the executions per target.
#
#   scripts/run-fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGET names without the "fuzz_" prefix (default: all).
# LUMO_FUZZ_RUNS=N stops a target after N executions instead (SECONDS still bounds it).
# LUMO_FUZZ_PARALLEL=N runs N targets at once (default 1).
# LUMO_FUZZ_JOBS=N runs N processes of each target on its shared corpus (default 1); LUMO_FUZZ_RUNS
# then counts per process, and the table adds up the processes' executions.
# Needs clang and libclang-rt-14-dev, installed first by scripts/setup-debian.sh --bench. Seeds: fuzz/corpus/<target>/ (read only); what a
# run adds goes to build-fuzz/corpus/<target>/, crash inputs to build-fuzz/artifacts/.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup-debian.sh" --bench >/dev/null
build="${LUMO_FUZZ_BUILD:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true
all=(profile protocol_list token_scanner highlight_terms relative_path page_markup address link_fields page_title dispatcher)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
parallel="${LUMO_FUZZ_PARALLEL:-1}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMO_BUILD_FUZZ=ON -DLUMO_SANITIZE=address,undefined -DLUMO_BUILD_PLATFORM=OFF -DLUMO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}") >/dev/null

mkdir -p "$build/artifacts" "$build/logs"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:malloc_context_size=2}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp:print_suppressions=0}"

jobs_per_target="${LUMO_FUZZ_JOBS:-1}"

# One process of target $1, number $2, writing its own log.
run_process() {
  local t="$1" corpus="$build/corpus/$1" log="$build/logs/$1.$2.log"
  local runs=()
  [ -n "${LUMO_FUZZ_RUNS:-}" ] && runs=(-runs="$LUMO_FUZZ_RUNS")
  set +e
  "$build/fuzz/fuzz_$t" "$corpus" "$root/fuzz/corpus/$t" -max_total_time="$seconds" "${runs[@]}" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" >"$log" 2>&1
  echo $? >"$log.rc"
  set -e
}

run_one() {
  mkdir -p "$build/corpus/$1"
  rm -f "$build/logs/$1".*.log "$build/logs/$1".*.log.rc
  local n
  for n in $(seq 1 "$jobs_per_target"); do run_process "$1" "$n" & done
  wait
}

for t in "${targets[@]}"; do
  run_one "$t" &
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
done
wait

status=0
printf '%-18s %14s %10s %8s  %s\n' target executions exec/s seconds result
for t in "${targets[@]}"; do
  execs=0 secs=0 result=ok
  for log in "$build/logs/$t".*.log; do
    e=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    s=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
    execs=$((execs + ${e:-0}))
    [ -n "$s" ] && [ "$s" -gt "$secs" ] && secs=$s
    [ "$(cat "$log.rc")" = 0 ] || { result="FAILED (see $log)"; status=1; }
  done
  rate=-
  [ "$secs" -gt 0 ] && rate=$((execs / secs))
  printf '%-18s %14s %10s %8s  %s\n' "$t" "$execs" "$rate" "$secs" "$result"
done
exit $status

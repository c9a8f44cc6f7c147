#!/usr/bin/env bash
# Builds the core libraries and their unit tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the test that caused it) and runs them.
#
#   scripts/run-sanitized-tests.sh [extra ctest arguments]
#
# Build directory: build-asan (LUMO_ASAN_BUILD overrides). The desktop program is not built.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LUMO_ASAN_BUILD:-$root/build-asan}"
jobs="${LUMO_JOBS:-2}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLUMO_SANITIZE=address,undefined \
  -DLUMO_BUILD_PLATFORM=OFF -DLUMO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
cd "$build"
ctest -L unit --output-on-failure -j"$jobs" "$@"

#!/bin/bash
# Sets up a Debian 12 machine, checks that the C and C++ sources are formatted (clang-format),
# builds lumo in a clean build folder and runs the whole test suite (unit tests and the
# end-to-end tests under their own Xvfb), then the core unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer. Needs no display.
#   LUMO_BUILD_DIR  build folder (default: build-tests in the source tree); it is emptied first
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${LUMO_BUILD_DIR:-$SOURCE_DIR/build-tests}
JOBS=$(nproc 2>/dev/null || echo 2)

"$SOURCE_DIR/scripts/setup-debian.sh"
"$SOURCE_DIR/scripts/check-format.sh"

rm -rf "$BUILD_DIR"
cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j"$JOBS"
(cd "$BUILD_DIR" && ctest --output-on-failure -j"$JOBS")

rm -rf "$BUILD_DIR-asan"
LUMO_ASAN_BUILD="$BUILD_DIR-asan" LUMO_JOBS="$JOBS" "$SOURCE_DIR/scripts/run-sanitized-tests.sh"

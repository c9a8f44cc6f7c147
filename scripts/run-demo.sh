#!/bin/bash
# Sets up a Debian 12 machine, builds lumo and runs the sample title examples/demo-title.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the title runs under a private Xvfb.
# Extra arguments go to lumo (for example --trace -).
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# A folder of its own: it is configured without the tests.
BUILD_DIR=${LUMO_BUILD_DIR:-$SOURCE_DIR/build-demo}
JOBS=$(nproc 2>/dev/null || echo 2)

# Only what building and running need (no test or benchmark tools); a private X server when
# there is no display.
SETS=(build run)
[[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] || SETS+=(headless)
"$SOURCE_DIR/scripts/setup-debian.sh" "${SETS[@]}"

# The program, its message catalogues and the sample plug-in only: no tests.
cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DLUMO_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" -j"$JOBS" --target lumo lumo_demo_plugin lumo_messages

# The demo's plug-in links need the sample plug-in in its Component folder.
if [[ -f "$BUILD_DIR/examples/plugins/demo_plugin.so" ]]; then
  cp "$BUILD_DIR/examples/plugins/demo_plugin.so" "$SOURCE_DIR/examples/demo-title/Component/"
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run-demo: no display; running under Xvfb (1024x768)"
  exec xvfb-run -a -s "-screen 0 1024x768x24 +extension RANDR -nolisten tcp" \
    "$BUILD_DIR/lumo" "$@" "$SOURCE_DIR/examples/demo-title"
fi
exec "$BUILD_DIR/lumo" "$@" "$SOURCE_DIR/examples/demo-title"

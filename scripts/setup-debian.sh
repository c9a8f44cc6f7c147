#!/bin/bash
# Installs everything lumo needs on Debian 12 to build, run and test: build tools and libraries,
# the GStreamer plug-ins with the MIDI synthesiser and its sound font, Chinese fonts, and the X
# tools of the end-to-end tests. Non-interactive and idempotent: when every package is already
# installed it does nothing (and does not touch the network).
#
#   scripts/setup-debian.sh           what building, running and the test suite need
#   scripts/setup-debian.sh --bench   that, and what the benchmarks and fuzz targets need too
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ pkg-config libgtest-dev libgmock-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libxrandr-dev
  libarchive-dev libxml2-dev zlib1g-dev
  # run
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  libfluidsynth3 timgm6mb-soundfont fonts-wqy-microhei
  # tests and benchmarks
  xvfb xauth xdotool x11-utils imagemagick sox python3 time
  xorriso genisoimage
)
if [[ "${1:-}" == "--bench" ]]; then
  # Google Benchmark, clang with libFuzzer and the sanitizer runtimes, and surf (the minimal
  # WebKitGTK browser the program figures compare against)
  PACKAGES+=(libbenchmark-dev clang libclang-rt-14-dev surf)
elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--bench]" >&2
  exit 2
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup-debian: all ${#PACKAGES[@]} packages are installed"
  exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "setup-debian: missing packages (${missing[*]}) and neither root nor sudo" >&2
  exit 1
fi

echo "setup-debian: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"

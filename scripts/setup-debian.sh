#!/bin/bash
# Installs everything lumo needs on Debian 12 to build, run and test: build tools and libraries,
# the GStreamer plug-ins with the MIDI synthesiser and its sound font, Chinese fonts, and the X
# tools of the end-to-end tests. Non-interactive and idempotent: when every package is already
# installed it does nothing (and does not touch the network).
#
#   scripts/setup-debian.sh           what building, running, packaging and the test suite need
#   scripts/setup-debian.sh --bench   that, and what the benchmarks and fuzz targets need too
#   scripts/setup-debian.sh SET...    only the sets named: build, run, headless (a private X
#                                     server for running without a display), test, package
#                                     (making the .deb), bench, flash (fetches the Flash
#                                     emulator; part of test); scripts/run-demo.sh uses
#                                     "build run" (and "headless" without a display)
set -euo pipefail

# Building the program (and the manual page, the message catalogues).
BUILD_PACKAGES=(
  cmake g++ pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libxrandr-dev
  libarchive-dev libxml2-dev zlib1g-dev
  scdoc gettext
)
# What titles need at run time: GStreamer's plug-ins, the MIDI synthesiser and its sound font,
# a Chinese font.
RUN_PACKAGES=(
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-gtk3
  libfluidsynth3 timgm6mb-soundfont fonts-wqy-microhei
)
# A private X server, for running a title where there is no display.
HEADLESS_PACKAGES=(xvfb xauth)
# The test suite: unit test frameworks, the formatter the sources are held to, the X tools and
# media tools of the end-to-end tests, the validators of the desktop files.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev clang-format
  xvfb xauth xdotool x11-utils imagemagick sox ffmpeg python3 time
  xorriso genisoimage
  weston
  appstream desktop-file-utils man-db
)
# Making the Debian package (cpack -G DEB with dpkg-shlibdeps).
PACKAGE_PACKAGES=(dpkg-dev fakeroot file)
# Google Benchmark, clang with libFuzzer and the sanitizer runtimes, and surf (the minimal
# WebKitGTK browser the program figures compare against).
BENCH_PACKAGES=(libbenchmark-dev clang libclang-rt-14-dev surf)
# The Flash emulator Ruffle, fetched from the npm registry (scripts/fetch-ruffle.sh, checked
# against data/ruffle/ruffle.lock) into the user's cache, where the build finds it. The test set
# and the default include it.
# (An npm that is already there, as one bundled with another Node.js, is used as it is.)
FLASH_PACKAGES=(openssl ca-certificates)
command -v npm >/dev/null 2>&1 || FLASH_PACKAGES+=(npm)
FETCH_RUFFLE=0
fetch_ruffle() { [[ $FETCH_RUFFLE -eq 0 ]] || "$(dirname "${BASH_SOURCE[0]}")/fetch-ruffle.sh"; }

PACKAGES=()
if [[ $# -eq 0 || "${1:-}" == "--bench" ]]; then
  PACKAGES=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${FLASH_PACKAGES[@]}")
  FETCH_RUFFLE=1
  [[ "${1:-}" == "--bench" ]] && PACKAGES+=("${BENCH_PACKAGES[@]}")
  [[ $# -le 1 ]] || { echo "usage: $0 [--bench | SET...]" >&2; exit 2; }
else
  for set in "$@"; do
    case "$set" in
      build) PACKAGES+=("${BUILD_PACKAGES[@]}") ;;
      run) PACKAGES+=("${RUN_PACKAGES[@]}") ;;
      headless) PACKAGES+=("${HEADLESS_PACKAGES[@]}") ;;
      test) PACKAGES+=("${TEST_PACKAGES[@]}" "${FLASH_PACKAGES[@]}"); FETCH_RUFFLE=1 ;;
      flash) PACKAGES+=("${FLASH_PACKAGES[@]}"); FETCH_RUFFLE=1 ;;
      package) PACKAGES+=("${PACKAGE_PACKAGES[@]}") ;;
      bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
      *) echo "usage: $0 [--bench | SET...]   (sets: build run headless test package bench flash)" >&2; exit 2 ;;
    esac
  done
fi
# Each package once, in the order named.
declare -A seen=()
unique=()
for pkg in "${PACKAGES[@]}"; do
  [[ -n "${seen[$pkg]:-}" ]] || unique+=("$pkg")
  seen[$pkg]=1
done
PACKAGES=("${unique[@]}")

missing=()
for pkg in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "installed" ]] || missing+=("$pkg")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  echo "setup-debian: all ${#PACKAGES[@]} packages are installed"
  fetch_ruffle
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
fetch_ruffle

#!/bin/bash
# Builds the Debian package of lumo on Debian 12: installs what building and packaging need
# (apt-get), builds the program, its manual page, message catalogues and the sample plug-in in
# a clean folder, and makes lumo_<version>_<arch>.deb with CPack (Depends from dpkg-shlibdeps).
#
#   scripts/build-deb.sh [OUTPUT_DIR]    the package goes to OUTPUT_DIR (default: the source folder)
#   LUMO_BUILD_DIR   the build folder (default: build-package in the source folder; emptied first)
#
# Then: sudo apt-get install ./lumo_*.deb
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${LUMO_BUILD_DIR:-$SOURCE_DIR/build-package}
OUTPUT_DIR=$(mkdir -p "${1:-$SOURCE_DIR}" && cd "${1:-$SOURCE_DIR}" && pwd)
JOBS=$(nproc 2>/dev/null || echo 2)

"$SOURCE_DIR/scripts/setup-debian.sh" build package

rm -rf "$BUILD_DIR"
cmake -S "$SOURCE_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DLUMO_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" -j"$JOBS"
(cd "$BUILD_DIR" && cpack -G DEB -B "$BUILD_DIR/package")
deb=$(ls "$BUILD_DIR"/package/lumo_*.deb)
cp "$deb" "$OUTPUT_DIR/"
echo "build-deb: $OUTPUT_DIR/$(basename "$deb")"
dpkg-deb --field "$OUTPUT_DIR/$(basename "$deb")" Package Version Architecture Depends Recommends

#!/bin/bash
# Fetches the Flash emulator Ruffle named in data/ruffle/ruffle.lock from the npm registry
# (npm pack), checks the tarball against the recorded sha512 integrity string and unpacks it
# into the cache folder the build looks in:
#   ${XDG_CACHE_HOME:-~/.cache}/lumo/ruffle-<version>/package
# Does nothing when that folder is already there. The build copies the files beside the
# program (cmake -DLUMO_RUFFLE_DIR=... names another folder); nothing is fetched at run time.
set -euo pipefail

SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LOCK="$SOURCE_DIR/data/ruffle/ruffle.lock"
value() { sed -n "s/^$1=//p" "$LOCK"; }
PACKAGE=$(value package)
VERSION=$(value version)
INTEGRITY=$(value integrity)
CACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/lumo/ruffle-$VERSION"

if [[ -f "$CACHE_DIR/package/ruffle.js" ]]; then
  echo "fetch-ruffle: $PACKAGE $VERSION is in $CACHE_DIR"
  exit 0
fi
command -v npm >/dev/null || { echo "fetch-ruffle: npm is missing (apt-get install npm)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent --cache "$work/npm-cache" "$PACKAGE@$VERSION" >/dev/null)
tarball=$(ls "$work"/*.tgz)
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [[ "$actual" != "$INTEGRITY" ]]; then
  echo "fetch-ruffle: $PACKAGE $VERSION does not match the recorded integrity ($actual)" >&2
  exit 1
fi
mkdir -p "$work/unpack"
tar -xzf "$tarball" -C "$work/unpack" --no-same-owner
[[ -f "$work/unpack/package/ruffle.js" ]] || { echo "fetch-ruffle: the package holds no ruffle.js" >&2; exit 1; }
mkdir -p "$(dirname "$CACHE_DIR")"
rm -rf "$CACHE_DIR"
mv "$work/unpack" "$CACHE_DIR"
echo "fetch-ruffle: $PACKAGE $VERSION unpacked into $CACHE_DIR"

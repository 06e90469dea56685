#!/usr/bin/env bash
# Builds the release preset, makes the Debian package with CPack and checks it
# with lintian, failing on any error or warning. Prints the package's path.
# Usage: packaging/check-deb.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
cmake --preset release >/dev/null
log=build/release/build.log
cmake --build --preset release -j "$jobs" >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
rm -f build/release/clipfen_*.deb
log=build/release/cpack.log
(cd build/release && cpack -G DEB) >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
deb=$(ls build/release/clipfen_*.deb)
lintian --fail-on error,warning --display-info "$deb" >&2
echo "$deb"

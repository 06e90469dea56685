#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the desktop
# entry, the metainfo and the icons land where desktops look for them.
# Usage: packaging/check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

status=0
expect() {
	if [ ! -s "$prefix/$1" ]; then
		echo "missing: $1" >&2
		status=1
	fi
}
expect share/applications/clipfen.desktop
expect share/metainfo/io.github.clipfen.Clipfen.metainfo.xml
expect share/icons/hicolor/scalable/apps/clipfen.svg
expect share/icons/hicolor/16x16/apps/clipfen.png
expect share/icons/hicolor/32x32/apps/clipfen.png
# The PNGs must be the size their folder names.
for size in 16 32; do
	file "$prefix/share/icons/hicolor/${size}x$size/apps/clipfen.png" | grep -q "$size x $size" \
		|| { echo "not ${size}x$size: hicolor/${size}x$size/apps/clipfen.png" >&2; status=1; }
done
# The programs, when they are built.
for program in clipfen clipfen-settings; do
	if [ -x "$build/app/$program" ] || [ -x "$build/tools/$program" ]; then
		[ -x "$prefix/bin/$program" ] || { echo "missing: bin/$program" >&2; status=1; }
	fi
done
exit $status

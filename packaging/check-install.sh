#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the desktop
# entry, the metainfo and the icons land where desktops look for them, and
# that what is installed is 0755 or 0644 even under a group-writable umask.
# Usage: packaging/check-install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
(umask 0002 && cmake --install "$build" --prefix "$prefix" >/dev/null)

status=0
expect() {
	if [ ! -s "$prefix/$1" ]; then
		echo "missing: $1" >&2
		status=1
	fi
}
id=io.github.clipfen.Clipfen
expect share/applications/$id.desktop
expect share/metainfo/$id.metainfo.xml
expect share/icons/hicolor/scalable/apps/$id.svg
expect share/icons/hicolor/16x16/apps/$id.png
expect share/icons/hicolor/32x32/apps/$id.png
expect share/man/man1/clipfen.1.gz
expect share/man/man1/clipfen-settings.1.gz
expect share/doc/clipfen/copyright
expect share/doc/clipfen/changelog.gz
# The desktop entry's icon and window class, the metainfo's component id and
# launchable all name the one application id.
entry="$prefix/share/applications/$id.desktop"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
for line in "Icon=$id" "StartupWMClass=$id"; do
	grep -qx "$line" "$entry" || { echo "desktop entry lacks $line" >&2; status=1; }
done
for element in "<id>$id</id>" "<launchable type=\"desktop-id\">$id.desktop</launchable>"; do
	grep -qF "$element" "$metainfo" || { echo "metainfo lacks $element" >&2; status=1; }
done
# The PNGs must be the size their folder names.
for size in 16 32; do
	file "$prefix/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "$size x $size" \
		|| { echo "not ${size}x$size: hicolor/${size}x$size/apps/$id.png" >&2; status=1; }
done
# The programs, when they are built.
for program in clipfen clipfen-settings; do
	if [ -x "$build/app/$program" ] || [ -x "$build/tools/$program" ]; then
		[ -x "$prefix/bin/$program" ] || { echo "missing: bin/$program" >&2; status=1; }
	fi
done
# Modes as a package carries them: nothing writable but by its owner.
while IFS= read -r path; do
	echo "writable by others: ${path#"$prefix"/}" >&2
	status=1
done < <(find "$prefix" -mindepth 1 -perm /022)
exit $status

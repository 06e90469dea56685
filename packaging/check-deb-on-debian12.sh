#!/usr/bin/env bash
# Installs the built .deb into a fresh Debian 12 (a debootstrap chroot, as root)
# and checks that the program starts under Xvfb, maps its window, and on
# SIGTERM saves its settings and exits with status 1.
# Usage: packaging/check-deb-on-debian12.sh PACKAGE.deb [CHROOT_DIR]
# Without CHROOT_DIR the root is made in a temporary folder and removed after;
# a CHROOT_DIR that already holds a root is reused.
set -euo pipefail
deb=$(realpath "$1")
[ "$(id -u)" -eq 0 ] || { echo "needs root (debootstrap, chroot)" >&2; exit 2; }
temporary=""
if [ $# -ge 2 ]; then
	root=$2
else
	root=$(mktemp -d /tmp/clipfen-deb12-XXXXXX)
	temporary=$root
fi
cleanup() {
	umount "$root/proc" 2>/dev/null || true
	if [ -n "$temporary" ] && ! mountpoint -q "$temporary/proc"; then
		rm -rf --one-file-system "$temporary"
	fi
}
trap cleanup EXIT
command -v debootstrap >/dev/null || apt-get install -y -q debootstrap

[ -x "$root/bin/bash" ] || debootstrap --variant=minbase bookworm "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/clipfen.deb"
chroot "$root" bash -c 'apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/clipfen.deb xvfb xauth x11-utils' >/dev/null

cat >"$root/tmp/smoke.sh" <<'SMOKE'
#!/bin/bash
set -u
Xvfb :77 -screen 0 1024x768x24 >/tmp/xvfb.log 2>&1 &
xvfb=$!
sleep 1.5
export DISPLAY=:77 XDG_CONFIG_HOME=/tmp/cfg XDG_RUNTIME_DIR=/tmp/rt
rm -rf /tmp/cfg /tmp/rt; mkdir -p /tmp/cfg /tmp/rt; chmod 700 /tmp/rt
clipfen >/tmp/clipfen.log 2>&1 &
pid=$!
sleep 3
status=0
xwininfo -root -tree | grep -q '"Clipfen": ("clipfen" "io.github.clipfen.Clipfen")' || { echo "no Clipfen window"; status=1; }
kill -TERM $pid
wait $pid; code=$?
[ "$code" -eq 1 ] || { echo "exit status $code, not 1"; status=1; }
clipfen-settings dump --json /tmp/cfg/Clipfen_prefs >/dev/null || { echo "no settings file"; status=1; }
kill $xvfb
exit $status
SMOKE
chmod +x "$root/tmp/smoke.sh"
chroot "$root" /tmp/smoke.sh && echo "check-deb-on-debian12: the package installs and runs on Debian 12"

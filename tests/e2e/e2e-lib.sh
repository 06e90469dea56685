# Shared by the X11 end-to-end scripts (sourced, not run): a private X server
# with openbox on a free display, a private runtime directory and session
# bus, and helpers to wait for windows, drag with xdotool, read window
# geometry and screen pixels; e2e-common.sh adds the sanitizer settings and
# the waits for lines and exits. Expects $here (the script's folder) to be
# set; sets $work, $repo and $DISPLAY.

# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"

for tool in Xvfb openbox xdotool xwininfo xprop wmctrl xdpyinfo; do
	command -v "$tool" >/dev/null || { echo "e2e: $tool is missing" >&2; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
	for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
	wait 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT

# A private runtime directory keeps the single-instance lock of these tests
# away from any other run.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# A session bus of the run's own, as a desktop session has. Without one, Qt's
# accessibility bridge has libdbus autolaunch a bus, which forks the program
# while its threads run; in the sanitizer builds the forked copy could hang
# before it ran anything, keeping the program waiting for it for ever and
# holding the program's single-instance socket. Where there is no dbus-daemon
# the address names no socket, so that the bridge gives up at once.
if command -v dbus-daemon >/dev/null \
	&& bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1) \
	&& [ "$(wc -l <<<"$bus")" -eq 2 ]; then
	export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
	pids+=("$(sed -n 2p <<<"$bus")")
else
	export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
fi

# The server takes the first free display itself (-displayfd), so that suites
# started at the same moment never pick the same one.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -1 "$work/display" 2>/dev/null)"
[ "$display" != ":" ] || { echo "e2e: Xvfb took no display: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Waits for a mapped window titled $1; prints its id.
wait_for_window() {
	local id
	for _ in $(seq 50); do
		id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
		[ -n "$id" ] && { echo "$id"; return 0; }
		sleep 0.1
	done
	return 1
}

# A drag as the X server needs it to be seen as one: press, a pause, eight
# moves 50 ms apart, the last move, a pause, release. The pauses are longer
# than an unhurried program needs so that the slower sanitizer builds have
# started their drag loop before the pointer moves and seen the target
# before the release. A drag from the peer names the peer's output as a
# fifth argument: the moves then wait (up to 15 s) until the peer reports the
# drag started, since a drag loop that begins only after the release would
# hold the pointer for good.
drag() {
	local x1=$1 y1=$2 x2=$3 y2=$4 source_out=${5:-} i started=0
	[ -n "$source_out" ] && started=$(grep -c '"event":"drag-started"' "$source_out" 2>/dev/null)
	xdotool mousemove "$x1" "$y1"
	sleep 0.1
	xdotool mousedown 1
	sleep 0.4
	if [ -n "$source_out" ]; then
		for _ in $(seq 150); do
			[ "$(grep -c '"event":"drag-started"' "$source_out" 2>/dev/null)" -gt "${started:-0}" ] && break
			sleep 0.1
		done
	fi
	for i in 1 2 3 4 5 6 7 8; do
		xdotool mousemove $((x1 + (x2 - x1) * i / 9)) $((y1 + (y2 - y1) * i / 9))
		sleep 0.05
	done
	xdotool mousemove "$x2" "$y2"
	sleep 0.3
	xdotool mouseup 1
}

# Sets x, y, w, h to the geometry of window $1 (content, screen coordinates).
window_geometry() {
	local geometry
	geometry=$(xwininfo -id "$1")
	x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
	y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
	w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
	h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
}

# Prints the colour (#RRGGBB) of each screen point given as "X,Y", from one
# screenshot; empty without ImageMagick.
pixels() {
	command -v import >/dev/null || return 0
	import -window root "$work/screen.png" || return 0
	local point
	for point in "$@"; do
		convert "$work/screen.png" -crop "1x1+${point%,*}+${point#*,}" -depth 8 txt:- \
			| grep -o '#[0-9A-F]\{6\}' | head -1
	done
}

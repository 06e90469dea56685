#!/usr/bin/env bash
# End-to-end tests of the Qt desktop on a real X server: starts Xvfb and
# openbox on a free display, runs the kit test window and the peer program,
# drives them with xdotool and checks what they report and what the window
# manager sees.
#
# Usage: tests/e2e/run-e2e.sh [BUILD_DIR]   (default: build/dev)
# Needs: Xvfb, openbox, xdotool, xwininfo, xprop, wmctrl.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/dev}"
kitwindow="$build/tests/e2e/clipfen_e2e_kitwindow"
peer="$build/tests/e2e/clipfen_e2e_peer"
for program in "$kitwindow" "$peer"; do
	[ -x "$program" ] || { echo "run-e2e: $program is not built" >&2; exit 1; }
done

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"
# The exclusive launch's lock lives with the settings; a folder of this run's
# own keeps it apart from the user's and from other runs.
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

start_kitwindow() { # title out [extra args]
	local title=$1 out=$2
	shift 2
	"$kitwindow" "$title" 100 100 300 400 "$@" >"$out" 2>>"$work/kitwindow.err" &
	kit_pid=$!
	pids+=($kit_pid)
}

# --- The window: mapped at its frame, titled, with the program's class.
start_kitwindow "Kit Window" "$work/kit1.out"
kit1_pid=$kit_pid
if id=$(wait_for_window "Kit Window"); then
	geometry=$(xwininfo -id "$id")
	x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
	y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
	w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
	h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
	# A frame (100, 100, 300, 400) covers 201 by 301 pixels.
	if [ "$x,$y,$w,$h" = "100,100,201,301" ]; then pass "window at its frame"; else fail "window at $x,$y ${w}x$h"; fi
	if xprop -id "$id" WM_CLASS | grep -q ', "io.github.clipfen.Clipfen"$'; then pass "WM_CLASS's class is the application id"; else fail "WM_CLASS: $(xprop -id "$id" WM_CLASS)"; fi
else
	fail "no window titled Kit Window"
fi

# --- Moves and resizes by the window manager reach the kit.
if [ -n "${id:-}" ]; then
	xdotool windowsize "$id" 250 350
	if wait_for_line "$work/kit1.out" '"event":"resized","width":249,"height":349'; then
		pass "resize reaches the kit in its measures"
	else
		fail "resize: $(grep resized "$work/kit1.out")"
	fi
	xdotool windowmove "$id" 140 120
	sleep 0.5
	geometry=$(xwininfo -id "$id")
	x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
	y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
	last=$(grep '"event":"moved"' "$work/kit1.out" | tail -1)
	if [ "$last" = "{\"event\":\"moved\",\"x\":$x,\"y\":$y}" ] && [ "$x" != 100 ]; then
		pass "move reaches the kit as the content's position"
	else
		fail "move: window at $x,$y, kit told $last"
	fi
	# Back where the later tests expect it.
	xdotool windowmove "$id" 100 100 windowsize "$id" 201 301
	sleep 0.5
fi

# --- Drops from another program, and drags out to it.
"$peer" --title Peer --geometry 600,100,300,200 --text "peer text" --html "<b>peer</b> text" \
	>"$work/peer.out" 2>"$work/peer.err" &
peer_pid=$!
pids+=($peer_pid)
wait_for_window Peer >/dev/null || fail "no peer window"
sleep 1 # openbox may not answer a drag into a window mapped just now

drag 650 200 200 250 "$work/peer.out"
if wait_for_line "$work/kit1.out" '"event":"drop","x":100,"y":150,"text":"peer text","styled":true'; then
	pass "text and HTML dropped from another program arrive at the drop point, with style runs"
else
	fail "drop from peer: $(grep drop "$work/kit1.out")"
fi

drag 150 150 800 200
if wait_for_line "$work/peer.out" '"event":"drop"'; then
	line=$(grep '"event":"drop"' "$work/peer.out" | head -1)
	if grep -q '"text":"kitwindow drag text"' <<<"$line" \
		&& grep -q 'application/x-vnd.clipfen-message' <<<"$line"; then
		pass "drag out delivers text and the private type to another program"
	else
		fail "peer received: $line"
	fi
else
	fail "nothing dropped on the peer"
fi

# --- Rectangle tracking: the outline follows the pointer while the kit polls
# it, and the kit sees the release where it happened.
xdotool mousemove 130 130
sleep 0.1
xdotool mousedown 3
if wait_for_line "$work/kit1.out" '"event":"tracking"'; then
	for step in 1 2 3 4 5; do
		xdotool mousemove $((130 + 10 * step)) $((130 + 14 * step))
		sleep 0.05
	done
	sleep 0.3
	# The outline starts as (10, 10, 60, 60) in the window at (100, 100) and
	# its corner has followed the pointer by (50, 70): its right edge is at
	# screen x 210, its bottom at y 230.
	if command -v import >/dev/null; then
		import -window root "$work/tracking.png"
		edge=$(convert "$work/tracking.png" -crop 1x1+210+170 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
		inside=$(convert "$work/tracking.png" -crop 1x1+190+170 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
		if { [ "$edge" = "#000000" ] || [ "$edge" = "#FFFFFF" ]; } && [ "$inside" = "#5A8CC8" ]; then
			pass "tracking outline follows the pointer"
		else
			fail "tracking outline: edge pixel $edge, inside $inside"
		fi
	fi
	xdotool mouseup 3
	if wait_for_line "$work/kit1.out" '"event":"tracked","x":80,"y":100'; then
		pass "pointer polling sees the release point"
	else
		fail "tracking: $(grep tracked "$work/kit1.out")"
	fi
else
	xdotool mouseup 3
	fail "no tracking started"
fi

# --- Exclusive launch: a second instance activates the first and exits.
start_kitwindow "Exclusive" "$work/excl1.out" --exclusive
first_pid=$kit_pid
if first=$(wait_for_window Exclusive); then
	xdotool windowactivate --sync "$(wait_for_window Peer)" 2>/dev/null
	before=$(xdotool getactivewindow 2>/dev/null)
	[ "$before" != "$first" ] || fail "the peer could not be brought in front of the first instance"
	"$kitwindow" "Exclusive Second" 100 100 300 400 --exclusive >"$work/excl2.out" 2>&1 &
	second_pid=$!
	wait_for_exit "$second_pid"
	status=$exit_status
	sleep 0.5
	active=$(xdotool getactivewindow 2>/dev/null)
	if [ "$status" = 0 ] && ! grep -q ready "$work/excl2.out"; then
		pass "second exclusive instance exits at once"
	else
		fail "second instance: status $status, output $(cat "$work/excl2.out")"
	fi
	if [ "$active" = "$first" ]; then pass "first instance comes to the front"; else fail "active window $active, not $first"; fi
	kill -TERM "$first_pid"
	wait_for_exit "$first_pid"
else
	fail "no exclusive window"
fi

# --- The close button asks the kit, which quits cleanly.
wmctrl -c "Kit Window"
wait_for_exit "$kit1_pid"
status=$exit_status
if grep -q quit-requested "$work/kit1.out" && grep -q '"event":"exit"' "$work/kit1.out" \
	&& [ "$status" = 0 ]; then
	pass "close button quits through the kit"
else
	fail "close button: status $status, output $(tr '\n' ' ' <"$work/kit1.out")"
fi

# --- SIGTERM asks the application to quit; windows run QuitRequested.
start_kitwindow "Terminated" "$work/term.out"
if wait_for_window Terminated >/dev/null; then
	kill -TERM "$kit_pid"
	wait_for_exit "$kit_pid"
	status=$exit_status
	if grep -q quit-requested "$work/term.out" && grep -q '"event":"exit"' "$work/term.out" \
		&& [ "$status" = 0 ]; then
		pass "SIGTERM quits through the kit"
	else
		fail "SIGTERM: status $status, output $(tr '\n' ' ' <"$work/term.out")"
	fi
else
	fail "no window titled Terminated"
fi

# --- Scaled screens: at a device-pixel ratio of 2 the window has twice the
# pixels, and drops still arrive in logical coordinates.
QT_SCALE_FACTOR=2 "$kitwindow" Scaled 50 50 200 250 >"$work/scaled.out" 2>>"$work/kitwindow.err" &
scaled_pid=$!
pids+=($scaled_pid)
if scaled=$(wait_for_window Scaled); then
	geometry=$(xwininfo -id "$scaled")
	w=$(sed -n 's/.*Width: *//p' <<<"$geometry")
	h=$(sed -n 's/.*Height: *//p' <<<"$geometry")
	x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$geometry")
	y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$geometry")
	if [ "$x,$y,$w,$h" = "100,100,302,402" ]; then pass "scaled window has twice the pixels"; else fail "scaled window at $x,$y ${w}x$h"; fi
	if command -v import >/dev/null; then
		sleep 0.3
		import -window root "$work/scaled.png"
		corner=$(convert "$work/scaled.png" -crop 1x1+400+500 -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}')
		if [ "$corner" = "#5A8CC8" ]; then pass "scaled window is painted over its whole area"; else fail "scaled window pixel near its corner: $corner"; fi
	fi
	sleep 1
	drag 650 200 250 250 "$work/peer.out"
	# Device pixel (250, 250) is logical (125, 125): (75, 75) in the view.
	if wait_for_line "$work/scaled.out" '"event":"drop","x":75,"y":75,"text":"peer text"'; then
		pass "drop on a scaled window arrives at the logical drop point"
	else
		fail "scaled drop: $(grep drop "$work/scaled.out")"
	fi
	kill -TERM "$scaled_pid"
	wait_for_exit "$scaled_pid"
else
	fail "no window titled Scaled"
fi

# --- Wayland, on weston's headless backend: the window comes up, keeps the
# frame the kit gave it (Wayland never tells a client its position) and
# SIGTERM still quits through the kit.
plugins=$(qtpaths6 --plugin-dir 2>/dev/null || true)
if ! command -v weston >/dev/null || [ ! -e "$plugins/platforms/libqwayland-generic.so" ]; then
	echo "SKIP: Wayland (weston or Qt's Wayland plugin is missing)"
else
	weston --backend=headless-backend.so --socket=clipfen-e2e --idle-time=0 \
		>"$work/weston.log" 2>&1 &
	weston_pid=$!
	pids+=($weston_pid)
	for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/clipfen-e2e" ] && break; sleep 0.1; done
	WAYLAND_DISPLAY=clipfen-e2e QT_QPA_PLATFORM=wayland QT_WAYLAND_DISABLE_WINDOWDECORATION=1 \
		"$kitwindow" Wayland 100 100 300 400 >"$work/wayland.out" 2>>"$work/kitwindow.err" &
	wayland_pid=$!
	pids+=($wayland_pid)
	if wait_for_line "$work/wayland.out" ready; then
		sleep 1
		kill -TERM "$wayland_pid"
		wait_for_exit "$wayland_pid"
		if [ "$exit_status" = 0 ] && grep -q quit-requested "$work/wayland.out" \
			&& grep -q '"event":"exit"' "$work/wayland.out" && ! grep -q moved "$work/wayland.out"; then
			pass "Wayland: shown, frame kept, SIGTERM quits through the kit"
		else
			fail "Wayland: status $exit_status, output $(tr '\n' ' ' <"$work/wayland.out")"
		fi
	else
		fail "Wayland: the kit window did not start: $(tail -3 "$work/kitwindow.err")"
	fi
	kill "$weston_pid" 2>/dev/null
fi

check_tsan_reports "$work/kitwindow.err"

if [ -s "$work/kitwindow.err" ] && grep -v -e '^QStandardPaths' "$work/kitwindow.err" | grep -q .; then
	echo "kitwindow stderr:" >&2
	cat "$work/kitwindow.err" >&2
fi
[ "$failures" -eq 0 ] || { echo "run-e2e: $failures failed"; exit 1; }
echo "run-e2e: all passed"

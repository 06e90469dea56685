#!/usr/bin/env bash
# End-to-end tests of the real program on the Qt desktop: Clipfen under Xvfb
# and openbox, with the peer program as the other application, driven with
# xdotool and checked through what the screen shows, what the peer receives
# and what the settings file holds.
#
# Usage: tests/e2e/run-program-e2e.sh [BUILD_DIR]   (default: build/dev)
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/dev}"
clipfen="$build/app/clipfen"
settings_tool="$build/tools/clipfen-settings"
peer="$build/tests/e2e/clipfen_e2e_peer"
for program in "$clipfen" "$settings_tool" "$peer"; do
	[ -x "$program" ] || { echo "run-program-e2e: $program is not built" >&2; exit 1; }
done
command -v import >/dev/null || { echo "run-program-e2e: ImageMagick is missing" >&2; exit 77; }

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"

export XDG_CONFIG_HOME="$work/config"
prefs="$XDG_CONFIG_HOME/Clipfen_prefs"
board="#C0C0C0"  # the default board colour, (192, 192, 192)
paper="#FFFFFF"  # a clipping's background

start_clipfen() {
	"$clipfen" >>"$work/clipfen.out" 2>>"$work/clipfen.err" &
	clipfen_pid=$!
	pids+=($clipfen_pid)
}

settings() { "$settings_tool" dump "$prefs" 2>&1; }

# How many pixels of the window's SIDE-pixel icon (_NET_WM_ICON) differ from
# the PNG, or "none" when the window has no icon of that size. The desktop
# keeps icons premultiplied, so a pixel matches when its alpha is the same and
# each premultiplied channel is within one step of the PNG's.
icon_differences() { # window id, side, PNG
	convert "$3" -depth 8 rgba:- | od -An -v -tu1 -w4 >"$work/icon.rgba"
	xprop -id "$1" -notype 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr -d ' ' | tr ',' '\n' \
		>"$work/icon.argb"
	awk -v side="$2" '
		function far(x, y) { return (x > y ? x - y : y - x) > 255 }
		NR == FNR { n++; r[n] = $1; g[n] = $2; b[n] = $3; a[n] = $4; next }
		{ v[++m] = $1 }
		END {
			i = 1
			while (i + 1 <= m && !(v[i] == side && v[i + 1] == side))
				i += 2 + v[i] * v[i + 1]
			if (i + 1 > m || n != side * side) { print "none"; exit }
			bad = 0
			for (p = 1; p <= n; p++) {
				x = v[i + 1 + p]
				A = int(x / 16777216); R = int(x / 65536) % 256; G = int(x / 256) % 256; B = x % 256
				if (A != a[p] || far(R * A, r[p] * a[p]) || far(G * A, g[p] * a[p]) \
					|| far(B * A, b[p] * a[p]))
					bad++
			}
			print bad
		}' "$work/icon.rgba" "$work/icon.argb"
}

# --- First start: the default frame, the program's class and icon, the board.
start_clipfen
if ! id=$(wait_for_window Clipfen); then
	fail "no Clipfen window"
	cat "$work/clipfen.err"
	exit 1
fi
window_geometry "$id"
# The default frame (100, 100, 300, 400) covers 201 by 301 pixels.
if [ "$x,$y,$w,$h" = "100,100,201,301" ]; then pass "first start opens the default frame"; else fail "first window at $x,$y ${w}x$h"; fi
# WM_CLASS: the program's name, then the application id its desktop entry's
# StartupWMClass names.
if xprop -id "$id" WM_CLASS | grep -q '= "clipfen", "io.github.clipfen.Clipfen"$'; then pass "WM_CLASS is clipfen, io.github.clipfen.Clipfen"; else fail "$(xprop -id "$id" WM_CLASS)"; fi
if xprop -id "$id" _NET_WM_ICON | grep -q 'Icon (32 x 32)'; then pass "window carries the 32-pixel icon"; else fail "no 32-pixel window icon"; fi
for side in 32 16; do
	differing=$(icon_differences "$id" "$side" "$repo/packaging/icons/clipfen-$side.png")
	if [ "$differing" = 0 ]; then pass "the $side-pixel window icon is the launcher's"; else fail "$side-pixel window icon: $differing pixels differ from the launcher's"; fi
done
sleep 0.3
[ "$(pixels 200,300)" = "$board" ] && pass "board in its default colour" || fail "board pixel $(pixels 200,300)"

"$peer" --title Peer --geometry 600,100,300,200 --text "peer text" --html "<b>peer</b> text" \
	>"$work/peer.out" 2>"$work/peer.err" &
pids+=($!)
wait_for_window Peer >/dev/null || fail "no peer window"
sleep 1 # openbox may not answer a drag into a window mapped just now

# --- Text dropped from another program becomes a clipping at the drop point.
drag 650 200 130 150 "$work/peer.out"
sleep 0.5
# Inside the clipping's border, left of its text, and just outside it.
read -r inside outside < <(pixels 131,158 125,145 | tr '\n' ' ')
if [ "$inside" = "$paper" ] && [ "$outside" = "$board" ]; then
	pass "dropped text becomes a clipping whose corner is at the drop point"
else
	fail "after the drop: $inside inside, $outside outside"
fi

# --- Dragging the clipping into another program hands over its text.
drag 140 155 800 200
if wait_for_line "$work/peer.out" '"event":"drop"'; then
	line=$(grep '"event":"drop"' "$work/peer.out" | head -1)
	if grep -q '"text":"peer text"' <<<"$line"; then pass "clipping dragged out carries its text"; else fail "peer received $line"; fi
	# The peer offered "<b>peer</b> text": the clipping kept the bold run and
	# hands it on as HTML.
	if grep -q 'font-weight:bold;[^<]*>peer</span>' <<<"$line"; then
		pass "styles of dropped HTML are kept and dragged out as HTML"
	else
		fail "no bold run in the HTML the peer received: $line"
	fi
else
	fail "nothing dropped on the peer"
fi

# --- Dragging it on the board moves it: the grabbed point lands under the
# pointer. Grabbed at (10, 5) inside, dropped at window point (100, 200).
drag 140 155 200 300
sleep 0.5
read -r moved old < <(pixels 191,303 131,158 | tr '\n' ' ')
if [ "$moved" = "$paper" ] && [ "$old" = "$board" ]; then pass "clipping moves on the board"; else fail "after the move: $moved at the new place, $old at the old"; fi

# --- A second launch brings the first to the front and ends at once,
# before it could touch the settings file (which the first instance saves
# two seconds after a change: wait for that first).
sleep 2.5
before=$(stat -c '%i %Y %s' "$prefs" 2>&1)
xdotool windowactivate --sync "$(wait_for_window Peer)" 2>/dev/null
"$clipfen" >"$work/second.out" 2>&1 &
second_pid=$!
wait_for_exit "$second_pid"
sleep 0.5
after=$(stat -c '%i %Y %s' "$prefs" 2>&1)
if [ "$exit_status" = 0 ] && [ "$before" = "$after" ] && [ -z "$(without_tsan_reports "$work/second.out")" ]; then
	pass "second launch ends at once and leaves the settings file alone"
else
	fail "second launch: status $exit_status, settings file $before then $after"
fi
[ "$(xdotool getactivewindow)" = "$id" ] && pass "first instance comes to the front" || fail "active window is not Clipfen"

# --- A secondary click on free board space opens the modal preferences
# window; its close button closes it.
xdotool mousemove 250 350 mousedown 3
sleep 0.15
xdotool mouseup 3
if prefs_id=$(wait_for_window "Clipfen Preferences"); then
	pass "secondary click opens the preferences"
	wmctrl -c "Clipfen Preferences"
	sleep 1
	if xdotool search --onlyvisible --name '^Clipfen Preferences$' >/dev/null 2>&1; then fail "preferences window stays open"; else pass "preferences close with their close button"; fi
else
	fail "no preferences window"
fi

# --- Typing into the preferences: the width field takes End, Backspace and
# digits from the keyboard, and OK keeps the new default width.
xdotool mousemove 250 350 mousedown 3
sleep 0.15
xdotool mouseup 3
if prefs_id=$(wait_for_window "Clipfen Preferences"); then
	window_geometry "$prefs_id"
	click_at() {
		xdotool mousemove "$1" "$2" mousedown 1
		sleep 0.1
		xdotool mouseup 1
		sleep 0.2
	}
	click_at $((x + 150)) $((y + 180)) # the width field
	xdotool key End BackSpace BackSpace BackSpace BackSpace
	xdotool type --delay 50 222
	sleep 0.2
	click_at $((x + 250)) $((y + 305)) # OK
	sleep 1
	if xdotool search --onlyvisible --name '^Clipfen Preferences$' >/dev/null 2>&1; then fail "OK leaves the preferences open"; else pass "OK closes the preferences"; fi
else
	fail "no preferences window the second time"
fi

# --- SIGTERM quits like closing the window: the settings and the clipping
# are saved and the program ends with its status, 1.
kill -TERM "$clipfen_pid"
wait_for_exit "$clipfen_pid"
saved=$(settings)
if [ "$exit_status" = 1 ] && grep -q '"S0" (.CSTR.): "peer text"' <<<"$saved" \
	&& grep -q '"F0" (.RECT.): BRect(90, 195,' <<<"$saved" && grep -q '"A0"' <<<"$saved"; then
	pass "SIGTERM saves the moved clipping with its styles and exits with 1"
else
	fail "SIGTERM: status $exit_status, settings: $saved"
fi
if grep -q '"defWidth" (.FLOT.): 222' <<<"$saved"; then
	pass "the width typed into the preferences is saved"
else
	fail "typed width not saved: $(grep defWidth <<<"$saved")"
fi

# --- The next start restores it; closing the window saves again.
start_clipfen
if id=$(wait_for_window Clipfen); then
	sleep 0.5
	[ "$(pixels 191,303)" = "$paper" ] && pass "next start restores the clipping" || fail "no clipping after restart"
	wmctrl -c Clipfen
	wait_for_exit "$clipfen_pid"
	if [ "$exit_status" = 1 ] && grep -q '"S0" (.CSTR.): "peer text"' <<<"$(settings)"; then
		pass "close button saves and exits with 1"
	else
		fail "close: status $exit_status, settings: $(settings)"
	fi
else
	fail "no window on the second start"
fi

# Sets l, t, r, b to the saved frame of clipping $1 (board coordinates,
# rounded down), from the settings file.
saved_frame() {
	read -r l t r b < <(settings | sed -n "s/.*\"F$1\" (.RECT.): BRect(\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)).*/\1 \2 \3 \4/p" \
		| awk '{ for (i = 1; i <= 4; i++) printf "%d ", int($i); print "" }')
}
saved_total() { settings | sed -n 's/.*"Total" (.LONG.): \([0-9]*\).*/\1/p'; }

# --- A third start with the saved clipping: its handle resizes it, the
# preferences open centred on the screen, and a secondary press removes it.
start_clipfen
if id=$(wait_for_window Clipfen); then
	sleep 0.5
	window_geometry "$id"
	bx=$x by=$y
	saved_frame 0
	read -r ol ot or ob <<<"$l $t $r $b"
	# The handle is the 7x7 square at the lower-right corner; grab its middle
	# and pull it 40 right and 30 down.
	drag $((bx + r - 3)) $((by + b - 3)) $((bx + r + 37)) $((by + b + 27))
	sleep 2.5 # the autosave
	saved_frame 0
	if [ "$l,$t,$r,$b" = "$ol,$ot,$((or + 40)),$((ob + 30))" ]; then
		pass "dragging the handle resizes the clipping by the pointer's movement"
	else
		fail "resize: frame $ol $ot $or $ob became $l $t $r $b"
	fi
	# The new lower-right corner is paper just inside, board just outside.
	read -r inside outside < <(pixels $((bx + r - 8)),$((by + b - 8)) $((bx + r + 3)),$((by + b + 3)) | tr '\n' ' ')
	if [ "$inside" = "$paper" ] && [ "$outside" = "$board" ]; then pass "the resized clipping is drawn at its new size"; else fail "after the resize: $inside inside, $outside outside"; fi

	# The preferences window (290 by 330 content) is centred on the 1024x768
	# screen: its frame's left top is (1023 / 2 - 145, 767 / 2 - 165), which
	# the half pixels round to either side, so its middle is the screen's.
	xdotool mousemove $((bx + 20)) $((by + 20)) mousedown 3
	sleep 0.15
	xdotool mouseup 3
	if prefs_id=$(wait_for_window "Clipfen Preferences"); then
		sleep 0.3
		window_geometry "$prefs_id"
		if [ "$x" -ge 365 ] && [ "$x" -le 368 ] && [ "$y" -ge 217 ] && [ "$y" -le 220 ] \
			&& [ $((2 * x + w - 1024)) -ge -2 ] && [ $((2 * x + w - 1024)) -le 2 ] \
			&& [ $((2 * y + h - 768)) -ge -2 ] && [ $((2 * y + h - 768)) -le 2 ]; then
			pass "the preferences open centred on the screen"
		else
			fail "preferences at $x,$y ${w}x$h"
		fi
		wmctrl -c "Clipfen Preferences"
		sleep 1
	else
		fail "no preferences window on the third start"
	fi

	# A secondary press on the clipping removes it.
	total_before=$(saved_total)
	xdotool mousemove $((bx + l + 20)) $((by + t + 10)) mousedown 3
	sleep 0.15
	xdotool mouseup 3
	sleep 2.5 # the autosave
	total_after=$(saved_total)
	if [ "$total_before" = 1 ] && [ "$total_after" = 0 ]; then pass "a secondary press removes the clipping from the file"; else fail "Total $total_before then $total_after"; fi
	[ "$(pixels $((bx + l + 20)),$((by + t + 10)))" = "$board" ] && pass "the removed clipping is gone from the board" || fail "clipping still drawn after removal"
	wmctrl -c Clipfen
	wait_for_exit "$clipfen_pid"
else
	fail "no window on the third start"
fi

# --- Ctrl+Q and Ctrl+W close the board as the close button does: the window's
# frame, moved just before, is saved and the program exits with 1.
for key in ctrl+q ctrl+w; do
	start_clipfen
	if id=$(wait_for_window Clipfen); then
		xdotool windowmove --sync "$id" 240 160 2>/dev/null
		xdotool windowactivate --sync "$id" 2>/dev/null
		sleep 0.5
		window_geometry "$id"
		xdotool key "$key"
		wait_for_exit "$clipfen_pid" || kill "$clipfen_pid"
		if [ "$exit_status" = 1 ] && grep -q "\"Window_Rect\" (.RECT.): BRect($x, $y," <<<"$(settings)"; then
			pass "$key closes the board and saves its frame"
		else
			fail "$key: status $exit_status, window at $x,$y, settings: $(settings | grep Window_Rect)"
		fi
	else
		fail "no window before $key"
	fi
done

# --- The clipboard, with another program owning it: Ctrl+V pastes it at the
# pointer with the styles of its HTML, a middle click pastes the primary
# selection, Ctrl+C hands a clipping to the clipboard as a drag carries it,
# and pastes with the pointer off the board cascade from its corner.
"$peer" --title Owner --geometry 700,600,120,80 --clipboard "pasted text" \
	--clipboard-html "<b>pasted</b> text" --selection "selected text" \
	>"$work/owner.out" 2>"$work/owner.err" &
pids+=($!)
wait_for_line "$work/owner.out" '"event":"clipboard-set"' || fail "the peer set no clipboard"
start_clipfen
if id=$(wait_for_window Clipfen); then
	sleep 0.5
	xdotool windowactivate --sync "$id" 2>/dev/null
	window_geometry "$id"
	bx=$x by=$y
	xdotool mousemove $((bx + 30)) $((by + 40))
	sleep 0.2
	xdotool key ctrl+v
	sleep 0.5
	xdotool mousemove $((bx + 30)) $((by + 200)) mousedown 2
	sleep 0.1
	xdotool mouseup 2
	sleep 2.5 # the autosave
	saved=$(settings)
	if grep -q '"S0" (.CSTR.): "pasted text"' <<<"$saved" && grep -q '"A0"' <<<"$saved" \
		&& grep -q '"F0" (.RECT.): BRect(30, 40,' <<<"$saved"; then
		pass "Ctrl+V pastes the clipboard at the pointer with its styles"
	else
		fail "Ctrl+V: $saved"
	fi
	if grep -q '"S1" (.CSTR.): "selected text"' <<<"$saved" \
		&& grep -q '"F1" (.RECT.): BRect(30, 200,' <<<"$saved"; then
		pass "a middle click pastes the primary selection at the pointer"
	else
		fail "middle click: $saved"
	fi

	xdotool mousemove $((bx + 40)) $((by + 45))
	sleep 0.2
	xdotool key ctrl+c
	sleep 0.5
	"$peer" --read-clipboard clipboard >"$work/read.out" 2>"$work/read.err"
	read_back=$(cat "$work/read.out")
	if grep -q '"text":"pasted text"' <<<"$read_back" \
		&& grep -q 'application/x-vnd.clipfen-message' <<<"$read_back" \
		&& grep -q 'font-weight:bold;[^<]*>pasted</span>' <<<"$read_back"; then
		pass "Ctrl+C copies the clipping with its text, HTML and our own type"
	else
		fail "Ctrl+C: the clipboard holds $read_back"
	fi

	# The pointer off the board: two pastes of the copy, at the corner and
	# 20 pixels on.
	xdotool mousemove 1000 740
	sleep 0.2
	xdotool key ctrl+v
	sleep 0.3
	xdotool key ctrl+v
	sleep 2.5 # the autosave
	saved=$(settings)
	if grep -q '"F2" (.RECT.): BRect(0, 0,' <<<"$saved" && grep -q '"F3" (.RECT.): BRect(20, 20,' <<<"$saved" \
		&& grep -q '"S3" (.CSTR.): "pasted text"' <<<"$saved" && grep -q '"F0" (.RECT.): BRect(30, 40,' <<<"$saved"; then
		pass "pastes with the pointer off the board cascade from its corner"
	else
		fail "pastes off the board: $saved"
	fi
	wmctrl -c Clipfen
	wait_for_exit "$clipfen_pid"
else
	fail "no window on the fourth start"
fi

# --- Ctrl+Z after a removal: the clipping comes back in its place in the
# stacking order, Ctrl+Shift+Z removes it again, a second Ctrl+Z brings it
# back, and the close saves it there.
start_clipfen
if id=$(wait_for_window Clipfen); then
	sleep 0.5
	xdotool windowactivate --sync "$id" 2>/dev/null
	window_geometry "$id"
	bx=$x by=$y
	total_before=$(saved_total)
	saved_frame 1
	read -r ul ut ur ub <<<"$l $t $r $b"
	# Just inside its left edge, where the paper shows beside the text.
	cx=$((bx + ul + 1)) cy=$((by + (ut + ub) / 2))
	xdotool mousemove "$cx" "$cy" mousedown 3
	sleep 0.15
	xdotool mouseup 3
	sleep 0.5
	removed=$(pixels "$cx,$cy")
	xdotool key ctrl+z
	sleep 0.5
	restored=$(pixels "$cx,$cy")
	xdotool key ctrl+shift+z
	sleep 0.5
	redone=$(pixels "$cx,$cy")
	xdotool key ctrl+z
	sleep 0.5
	wmctrl -c Clipfen
	wait_for_exit "$clipfen_pid"
	saved_frame 1
	if [ "$removed" = "$board" ] && [ "$restored" = "$paper" ] && [ "$redone" = "$board" ]; then
		pass "a secondary click removes the clipping, Ctrl+Z shows it again, Ctrl+Shift+Z removes it again"
	else
		fail "removed: $removed, after Ctrl+Z: $restored, after Ctrl+Shift+Z: $redone"
	fi
	if [ "$exit_status" = 1 ] && [ "$(saved_total)" = "$total_before" ] \
		&& grep -q '"S1" (.CSTR.): "selected text"' <<<"$(settings)" \
		&& [ "$l,$t,$r,$b" = "$ul,$ut,$ur,$ub" ]; then
		pass "the close saves the clipping Ctrl+Z brought back, in its place"
	else
		fail "after Ctrl+Z and the close: status $exit_status, settings: $(settings)"
	fi
else
	fail "no window on the fifth start"
fi

# --- Resting the pointer on a clipping whose box cuts its text shows the
# whole text in a tooltip window that takes neither the focus nor the
# pointer; it goes when the pointer moves to free board space or leaves the
# window. A fresh board: 201 by 301 at (100, 100), clippings 150 by 100.
long_line="the whole text on hover: $(printf 'word%d ' $(seq 40))"
"$peer" --title Long --geometry 600,400,300,200 --text "$long_line" \
	>"$work/long.out" 2>"$work/long.err" &
pids+=($!)
long_id=$(wait_for_window Long) || fail "no peer window with the long text"
sleep 1
window_geometry "$long_id"
long_x=$((x + 50)) long_y=$((y + 100))
saved_config=$XDG_CONFIG_HOME
export XDG_CONFIG_HOME="$work/config-tooltip"
start_clipfen
if id=$(wait_for_window Clipfen); then
	sleep 1
	drag "$long_x" "$long_y" 130 150 "$work/long.out"
	sleep 0.5
	xdotool windowactivate --sync "$id" 2>/dev/null
	tooltip_shown() { xdotool search --onlyvisible --name '^Clipfen tooltip$' 2>/dev/null | head -1; }
	# Sets tip to the tooltip's window id once it shows, within $1 tenths of
	# a second.
	wait_for_tooltip() {
		tip=""
		for _ in $(seq "$1"); do
			tip=$(tooltip_shown)
			[ -n "$tip" ] && return 0
			sleep 0.1
		done
		return 1
	}
	wait_for_no_tooltip() {
		for _ in $(seq 20); do
			[ -z "$(tooltip_shown)" ] && return 0
			sleep 0.1
		done
		return 1
	}
	for leave in "free board space:250 350" "outside the window:500 650"; do
		xdotool mousemove 150 170
		sleep 0.1
		xdotool mousemove 152 172
		if wait_for_tooltip 30; then
			info=$(xwininfo -id "$tip")
			window_geometry "$tip"
			if grep -q 'Override Redirect State: yes' <<<"$info" && [ "$y" -gt 172 ] \
				&& [ "$(xdotool getactivewindow)" = "$id" ]; then
				pass "a tooltip shows over the cut clipping, below the pointer, the board keeping the focus"
			else
				fail "tooltip at $x,$y ${w}x$h, active $(xdotool getactivewindow), board $id: $info"
			fi
		else
			fail "no tooltip over the cut clipping"
		fi
		read -r leave_x leave_y <<<"${leave#*:}"
		xdotool mousemove "$leave_x" "$leave_y"
		if wait_for_no_tooltip; then pass "the tooltip goes when the pointer moves to ${leave%%:*}"; else fail "the tooltip stays with the pointer on ${leave%%:*}"; fi
	done
	# Closed while its tooltip shows, the board takes it along.
	xdotool mousemove 150 170
	sleep 0.1
	xdotool mousemove 152 172
	wait_for_tooltip 30 || fail "no tooltip before the close"
	xdotool key ctrl+w
	wait_for_exit "$clipfen_pid" || kill "$clipfen_pid"
	[ -z "$(tooltip_shown)" ] && pass "the tooltip goes with the board" || fail "a tooltip outlived the board"
else
	fail "no window for the tooltip's start"
fi
export XDG_CONFIG_HOME="$saved_config"

check_tsan_reports "$work/clipfen.err"
[ "$failures" -eq 0 ] || { echo "run-program-e2e: $failures failed"; exit 1; }
echo "run-program-e2e: all passed"

#!/usr/bin/env bash
# End-to-end tests of the program's input and its modal windows on the Qt
# desktop: clicks whose press and release reach the program back to back
# (sent through XTest in one burst by xtestgesture), Escape in the alert and
# the preferences, quitting by signal or by the window manager while a
# dialog or a resize holds the board, a second launch while the board is
# minimised, styled text with CRLF line ends and named references, and the
# bell of a refused drop.
#
# Usage: tests/e2e/run-dialog-e2e.sh [BUILD_DIR]   (default: build/dev)
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/dev}"
clipfen="$build/app/clipfen"
settings_tool="$build/tools/clipfen-settings"
peer="$build/tests/e2e/clipfen_e2e_peer"
bellwatch="$build/tests/e2e/clipfen_e2e_bellwatch"
gesture="$build/tests/e2e/clipfen_e2e_xtestgesture"
for program in "$clipfen" "$settings_tool" "$peer" "$bellwatch" "$gesture"; do
	[ -x "$program" ] || { echo "run-dialog-e2e: $program is not built" >&2; exit 1; }
done
command -v import >/dev/null || { echo "run-dialog-e2e: ImageMagick is missing" >&2; exit 77; }

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"

export XDG_CONFIG_HOME="$work/config"
prefs="$XDG_CONFIG_HOME/Clipfen_prefs"
board="#C0C0C0"  # the default board colour
settings() { "$settings_tool" dump "$prefs" 2>&1; }
saved_total() { settings | sed -n 's/.*"Total" (.LONG.): \([0-9]*\).*/\1/p'; }
# Sets l, t, r, b to the saved frame of clipping 0 (board coordinates, rounded down).
saved_frame() {
	read -r l t r b < <(settings | sed -n 's/.*"F0" (.RECT.): BRect(\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)).*/\1 \2 \3 \4/p' \
		| awk '{ for (i = 1; i <= 4; i++) printf "%d ", int($i); print "" }')
}

start_clipfen() {
	"$clipfen" >>"$work/clipfen.out" 2>>"$work/clipfen.err" &
	clipfen_pid=$!
	pids+=($clipfen_pid)
	board_id=$(wait_for_window Clipfen) || { fail "no Clipfen window"; cat "$work/clipfen.err"; exit 1; }
	window_geometry "$board_id"
	bx=$x by=$y
	sleep 0.5
}

# A click as scripted input and remote desktops send it: press and release
# back to back, with nothing between them.
click_no_gap() { "$gesture" "$3" "$1" "$2"; }
# A click with time between press and release, for the dialogs' own controls.
click_at() {
	xdotool mousemove "$1" "$2" mousedown 1
	sleep 0.1
	xdotool mouseup 1
	sleep 0.2
}

open_preferences() { # at a free board point; sets px, py to the window's content origin
	click_no_gap $((bx + 150)) $((by + 250)) 3
	prefs_id=$(wait_for_window "Clipfen Preferences") || return 1
	sleep 0.3
	window_geometry "$prefs_id"
	px=$x py=$y
}
pick_colour() { click_at $((px + 12 + 20 * 5 + 2)) $((py + 220 + 4 * 5 + 2)); }
preferences_shown() { xdotool search --onlyvisible --name '^Clipfen Preferences$' >/dev/null 2>&1; }

# Prints the id of the shown alert: a window of the program's class that is
# neither the board nor the preferences.
alert_window() {
	local id
	for _ in $(seq 30); do
		for id in $(xdotool search --onlyvisible --classname '^clipfen$' 2>/dev/null); do
			if [ "$id" != "$board_id" ] && [ "$(xdotool getwindowname "$id" 2>/dev/null)" != "Clipfen Preferences" ]; then
				echo "$id"
				return 0
			fi
		done
		sleep 0.1
	done
	return 1
}

# Sends signal $2 to process $1 (or closes board window $2 when $2 is
# "close") and waits for the end; sets exit_status and quit_ms.
quit_with() {
	local start
	start=$(date +%s%N)
	if [ "$2" = close ]; then wmctrl -i -c "$board_id"; else kill -"$2" "$1"; fi
	wait_for_exit "$1"
	quit_ms=$((($(date +%s%N) - start) / 1000000))
}
# A second; the ThreadSanitizer build, several times slower, sets a longer limit.
quit_limit_ms=${CLIPFEN_E2E_QUIT_LIMIT_MS:-1000}
quit_check() { # name
	if [ "$exit_status" = 1 ] && [ "$quit_ms" -lt "$quit_limit_ms" ]; then
		pass "$1: the program ends in $quit_ms ms (under $quit_limit_ms) with status 1"
	else
		fail "$1: status $exit_status after $quit_ms ms"
	fi
}

drop_from_peer() { # the peer's text onto board point $1,$2
	drag 650 200 $((bx + $1)) $((by + $2)) "$work/peer.out"
	sleep 2.5 # the autosave
}

"$bellwatch" >"$work/bells.out" 2>"$work/bellwatch.err" &
pids+=($!)
wait_for_line "$work/bells.out" ready || fail "no bell watcher: $(cat "$work/bellwatch.err")"

# --- One start: no-gap clicks, Escape in the preferences, styled text.
start_clipfen
if open_preferences; then
	pass "a secondary click sent with no gap opens the preferences"
	pick_colour
	previewed=$(pixels "$((bx + 100)),$((by + 200))")
	xdotool key Escape
	sleep 0.8
	if ! preferences_shown && [ "$previewed" != "$board" ] && [ "$(pixels "$((bx + 100)),$((by + 200))")" = "$board" ]; then
		pass "Escape closes the preferences and reverts the colour preview"
	else
		fail "Escape in the preferences: shown $(preferences_shown && echo yes || echo no), preview $previewed, board $(pixels "$((bx + 100)),$((by + 200))")"
	fi
else
	fail "a secondary click sent with no gap opens no preferences"
fi

# Text offered as GTK programs offer it: CRLF line ends, and HTML naming
# its characters.
start_peer() { # title, then the peer's own arguments; its window covers 600,100 to 900,300
	local title=$1
	shift
	"$peer" --title "$title" "$@" >>"$work/peer.out" 2>>"$work/peer.err" &
	peer_pid=$!
	pids+=($peer_pid)
	wait_for_window "$title" >/dev/null || fail "no $title window"
	sleep 1 # openbox may not answer a drag into a window mapped just now
}
start_text_peer() {
	start_peer Peer --text $'caf\xc3\xa9 \xe2\x80\x94\r\nplain' --html '<b>caf&eacute; &mdash;</b><br>plain'
}
start_text_peer
drop_from_peer 30 50
saved=$(settings)
if grep '"S0"' <<<"$saved" | grep -qF '\nplain' && ! grep '"S0"' <<<"$saved" | grep -qF '\x0d'; then
	pass "CRLF line ends of dropped text come in as LF"
else
	fail "dropped text: $(grep '"S0"' <<<"$saved")"
fi
grep -q '"A0"' <<<"$saved" && pass "HTML with named references keeps its styles" || fail "no run array saved: $saved"

# The handle pulled 40 right and 30 down, press to release in one go.
saved_frame
read -r ol ot or ob <<<"$l $t $r $b"
"$gesture" 1 $((bx + r - 3)) $((by + b - 3)) $((bx + r + 17)) $((by + b + 12)) $((bx + r + 37)) $((by + b + 27))
sleep 2.5
saved_frame
if [ "$l,$t,$r,$b" = "$ol,$ot,$((or + 40)),$((ob + 30))" ]; then
	pass "a resize sent with no gap resizes the clipping"
else
	fail "resize sent with no gap: frame $ol $ot $or $ob became $l $t $r $b"
fi

click_no_gap $((bx + l + 20)) $((by + t + 10)) 3
sleep 2.5
[ "$(saved_total)" = 0 ] && pass "a secondary click sent with no gap removes the clipping" || fail "Total $(saved_total) after a no-gap removal"

# A drop whose text and HTML show nothing: the board refuses it with the bell.
kill "$peer_pid"
start_peer Empty --text '' --html '<img src="x">'
bells_before=$(grep -c bell "$work/bells.out")
drag 650 200 $((bx + 100)) $((by + 100)) "$work/peer.out"
sleep 1
kill "$peer_pid"
start_text_peer
if [ "$(grep -c bell "$work/bells.out")" -gt "$bells_before" ] && kill -0 "$clipfen_pid" 2>/dev/null; then
	pass "a refused drop rings the bell"
else
	fail "no bell for a refused drop (board running: $(kill -0 "$clipfen_pid" 2>/dev/null && echo yes || echo no))"
fi

# Confirmation on, for the alert.
if open_preferences; then
	click_at $((px + 20)) $((py + 150)) # "Confirm when remove a data"
	click_at $((px + 250)) $((py + 305)) # OK
	sleep 0.5
else
	fail "no preferences to turn the confirmation on"
fi
drop_from_peer 30 50
saved_frame
click_no_gap $((bx + l + 20)) $((by + t + 10)) 3
if alert_id=$(alert_window); then
	pass "a no-gap secondary click on a clipping asks to confirm"
	xdotool windowactivate --sync "$alert_id" 2>/dev/null
	xdotool key Escape
	sleep 2.5 # an autosave, had the clipping gone
	if ! xwininfo -id "$alert_id" 2>/dev/null | grep -q IsViewable && [ "$(saved_total)" = 1 ]; then
		pass "Escape answers the alert with CANCEL: the clipping stays"
	else
		fail "Escape in the alert: $(xwininfo -id "$alert_id" 2>&1 | grep 'Map State'), Total $(saved_total)"
	fi
else
	fail "no alert for a no-gap removal with confirmation"
fi

# --- SIGTERM while the alert is open: answered CANCEL, the board saved.
click_no_gap $((bx + l + 20)) $((by + t + 10)) 3
if alert_window >/dev/null; then
	quit_with "$clipfen_pid" TERM
	quit_check "SIGTERM with the alert open"
	[ "$(saved_total)" = 1 ] && pass "the alert counted as CANCEL: the clipping is saved" || fail "Total $(saved_total) after SIGTERM with the alert open"
else
	fail "no alert before SIGTERM"
fi
saved_frame
read -r ol ot or ob <<<"$l $t $r $b"
colour_before=$(settings | grep '"BG:')

# --- SIGHUP while the preferences preview a colour: the colour is dropped.
start_clipfen
if open_preferences; then
	pick_colour
	quit_with "$clipfen_pid" HUP
	quit_check "SIGHUP with the preferences open"
	[ "$(settings | grep '"BG:')" = "$colour_before" ] && pass "the preferences counted as CANCEL: the colour is unchanged" || fail "colour saved as $(settings | grep '"BG:')"
else
	fail "no preferences before SIGHUP"
fi

# --- SIGINT while a resize is being tracked: the resize is dropped.
start_clipfen
xdotool mousemove $((bx + r - 3)) $((by + b - 3)) mousedown 1
sleep 0.3
xdotool mousemove $((bx + r + 37)) $((by + b + 27))
sleep 0.3
quit_with "$clipfen_pid" INT
xdotool mouseup 1
quit_check "SIGINT with a resize held"
saved_frame
[ "$l,$t,$r,$b" = "$ol,$ot,$or,$ob" ] && pass "the held resize is dropped" || fail "frame $ol $ot $or $ob became $l $t $r $b"

# --- The window manager closes the board while the preferences are open.
start_clipfen
if open_preferences; then
	quit_with "$clipfen_pid" close
	quit_check "closing the board with the preferences open"
	[ "$(saved_total)" = 1 ] && pass "the board is saved when closed with the preferences open" || fail "Total $(saved_total) after the close"
else
	fail "no preferences before closing the board"
fi

# --- A second launch brings a minimised board back: normal, raised, focused.
start_clipfen
xdotool windowminimize --sync "$board_id" 2>/dev/null
sleep 0.5
if xprop -id "$board_id" WM_STATE | grep -q 'window state: Iconic'; then
	"$clipfen" >"$work/second.out" 2>&1 &
	second_pid=$!
	wait_for_exit "$second_pid"
	second_status=$exit_status
	sleep 1
	state=$(xprop -id "$board_id" WM_STATE _NET_WM_STATE)
	if [ "$second_status" = 0 ] && grep -q 'window state: Normal' <<<"$state" \
		&& ! grep -q '_NET_WM_STATE_HIDDEN' <<<"$state" && [ "$(xdotool getactivewindow)" = "$board_id" ]; then
		pass "a second launch shows the minimised board normal and focused"
	else
		fail "after the second launch (status $second_status, active $(xdotool getactivewindow), board $board_id): $state"
	fi
else
	fail "the board could not be minimised: $(xprop -id "$board_id" WM_STATE)"
fi
wmctrl -i -c "$board_id"
wait_for_exit "$clipfen_pid"

check_tsan_reports "$work/clipfen.err"
[ "$failures" -eq 0 ] || { echo "run-dialog-e2e: $failures failed"; cat "$work/clipfen.err"; exit 1; }
echo "run-dialog-e2e: all passed"

#!/usr/bin/env bash
# End-to-end tests of the real program on Wayland: Clipfen on sway's headless
# backend, with the peer program as the other application, driven through a
# virtual pointer and keyboard (wlinput) as a user would, and checked through
# what the screen shows, what sway's tree holds, what the peer receives and
# what the settings file holds.
#
# Usage: tests/e2e/run-wayland-e2e.sh [BUILD_DIR]   (default: build/dev)
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/dev}"
clipfen="$build/app/clipfen"
settings_tool="$build/tools/clipfen-settings"
peer="$build/tests/e2e/clipfen_e2e_peer"
for program in "$clipfen" "$settings_tool" "$peer"; do
	[ -x "$program" ] || { echo "run-wayland-e2e: $program is not built" >&2; exit 1; }
done
[ -e "$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)/platforms/libqwayland-generic.so" ] \
	|| { echo "run-wayland-e2e: Qt's Wayland plugin (qt6-wayland) is missing" >&2; exit 77; }

# shellcheck source=wayland-lib.sh
source "$here/wayland-lib.sh"
reachable clipfen
reachable peer

prefs="$XDG_CONFIG_HOME/Clipfen_prefs"
board="#C0C0C0"  # the default board colour, (192, 192, 192)
paper="#FFFFFF"  # a clipping's background

start_clipfen() {
	"${run_as[@]}" "$clipfen" >>"$work/clipfen.out" 2>>"$work/clipfen.err" &
	clipfen_pid=$!
	pids+=($clipfen_pid)
}

settings() { "$settings_tool" dump "$prefs" 2>&1; }

# Sets l, t, r, b to the saved frame of clipping $1 (board coordinates,
# rounded down), from the settings file.
saved_frame() {
	read -r l t r b < <(settings | sed -n "s/.*\"F$1\" (.RECT.): BRect(\([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\), \([-0-9.]*\)).*/\1 \2 \3 \4/p" \
		| awk '{ for (i = 1; i <= 4; i++) printf "%d ", int($i); print "" }')
}
saved_total() { settings | sed -n 's/.*"Total" (.LONG.): \([0-9]*\).*/\1/p'; }

# --- First start. The compositor places windows, so the board is put at
# (340, 160), away from the kit's default frame (100, 100, 300, 400): every
# point below is the output's, and the program must map them itself.
start_clipfen
if ! wait_for_window Clipfen; then
	fail "no Clipfen window"
	cat "$work/clipfen.err"
	exit 1
fi
bx=340 by=160
place_window Clipfen $bx $by
sleep 0.3
window_geometry Clipfen
if [ "$x,$y,$w,$h" = "$bx,$by,201,301" ]; then pass "the board opens at its default size, 201 by 301"; else fail "board at $x,$y ${w}x$h"; fi
app_id=$(window_json Clipfen | jq -r .app_id)
[ "$app_id" = io.github.clipfen.Clipfen ] && pass "the window's app id is the application id" || fail "app id $app_id"
[ "$(pixels $((bx + 100)),$((by + 200)))" = "$board" ] && pass "board in its default colour" || fail "board pixel $(pixels $((bx + 100)),$((by + 200)))"

"${run_as[@]}" "$peer" --title Peer --geometry 0,0,300,200 --text "peer text" --html "<b>peer</b> text" \
	>"$work/peer.out" 2>"$work/peer.err" &
pids+=($!)
wait_for_window Peer || fail "no peer window"
px=700 py=160
place_window Peer $px $py
sleep 0.3

# --- Text dropped from the peer becomes a clipping whose corner is at the
# pointer, with the peer's bold run.
drag $((px + 50)) $((py + 100)) $((bx + 30)) $((by + 50))
sleep 0.5
read -r inside outside < <(pixels $((bx + 31)),$((by + 58)) $((bx + 25)),$((by + 45)) | tr '\n' ' ')
if [ "$inside" = "$paper" ] && [ "$outside" = "$board" ]; then
	pass "a drop from the peer becomes a clipping whose corner is at the pointer"
else
	fail "after the drop: $inside inside, $outside outside"
	cat "$work/clipfen.err"
fi
# The first word is bold: in the text row, "peer" covers about 1.7 times the
# dark pixels of " text" after it when bold, and 1.1 times when regular.
as_user grim -g "$((bx + 32)),$((by + 51)) 60x12" "$work/text.png"
dark_columns() {
	convert "$work/text.png" -crop "$1x12+$2+0" -threshold 50% -negate -format '%[fx:mean*w*h]' info:
}
bold=$(dark_columns 24 0) regular=$(dark_columns 24 27)
if awk -v b="$bold" -v r="$regular" 'BEGIN { exit !(b > r * 1.4) }'; then
	pass "the dropped HTML's bold run is drawn bold"
else
	fail "no bold run drawn: $bold dark pixels in \"peer\", $regular in \" text\""
fi

# --- Dragging the clipping into the peer hands over text/plain and
# text/html with its bold run.
drag $((bx + 40)) $((by + 55)) $((px + 220)) $((py + 100))
if wait_for_line "$work/peer.out" '"event":"drop"'; then
	line=$(grep '"event":"drop"' "$work/peer.out" | head -1)
	if grep -q '"text/plain"' <<<"$line" && grep -q '"text":"peer text"' <<<"$line"; then
		pass "a clipping dragged into the peer carries text/plain"
	else
		fail "peer received $line"
	fi
	if grep -q '"text/html"' <<<"$line" && grep -q 'font-weight:bold;[^<]*>peer</span>' <<<"$line"; then
		pass "and text/html with its bold run"
	else
		fail "no bold run in the HTML the peer received: $line"
	fi
else
	fail "nothing dropped on the peer"
fi

# --- Dragging it on the board by (30, 20) moves it by (30, 20): grabbed at
# (10, 5) inside, its corner goes from (30, 50) to (60, 70).
drag $((bx + 40)) $((by + 55)) $((bx + 70)) $((by + 75))
sleep 0.5
read -r moved old < <(pixels $((bx + 61)),$((by + 78)) $((bx + 31)),$((by + 58)) | tr '\n' ' ')
if [ "$moved" = "$paper" ] && [ "$old" = "$board" ]; then pass "a clipping dragged by (30, 20) moves by (30, 20)"; else fail "after the move: $moved at the new place, $old at the old"; fi

# --- Its handle resizes it by the pointer's movement (the frame read back
# from the autosave, two seconds after a change).
sleep 2.5
saved_frame 0
read -r ol ot or ob <<<"$l $t $r $b"
if [ "$ol,$ot" = "60,70" ]; then pass "the moved clipping is saved at (60, 70)"; else fail "moved clipping saved at $ol,$ot"; fi
drag $((bx + or - 3)) $((by + ob - 3)) $((bx + or + 37)) $((by + ob + 27))
sleep 2.5
saved_frame 0
if [ "$l,$t,$r,$b" = "$ol,$ot,$((or + 40)),$((ob + 30))" ]; then
	pass "dragging the handle resizes the clipping by the pointer's movement"
else
	fail "resize: frame $ol $ot $or $ob became $l $t $r $b"
fi
read -r inside outside < <(pixels $((bx + r - 8)),$((by + b - 8)) $((bx + r + 3)),$((by + b + 3)) | tr '\n' ' ')
if [ "$inside" = "$paper" ] && [ "$outside" = "$board" ]; then pass "the resized clipping is drawn at its new size"; else fail "after the resize: $inside inside, $outside outside"; fi

# Three more clippings to remove: C2 at (20, 200), C3 at (110, 250), C4 at
# (20, 160); each is sampled left of its text, one pixel inside its border.
for corner in "20 200" "110 250" "20 160"; do
	read -r cx cy <<<"$corner"
	drag $((px + 50)) $((py + 100)) $((bx + cx)) $((by + cy))
	sleep 0.3
done
sleep 0.3
read -r c2 c3 c4 < <(pixels $((bx + 21)),$((by + 208)) $((bx + 111)),$((by + 258)) $((bx + 21)),$((by + 168)) | tr '\n' ' ')
[ "$c2,$c3,$c4" = "$paper,$paper,$paper" ] || fail "three more drops did not make three clippings: $c2, $c3, $c4"

# Prints the number of windows titled $1.
window_count() {
	as_user swaymsg -r -t get_tree | jq --arg title "$1" '[.. | select(.pid? != null and .name? == $title)] | length'
}
# Prints the title of the program's window that is neither the board nor
# the preferences (the removal's alert); empty when there is none.
alert_title() {
	as_user swaymsg -r -t get_tree | jq -r '[.. | select(.pid? != null and .app_id? == "io.github.clipfen.Clipfen"
		and .name != "Clipfen" and .name != "Clipfen Preferences")] | first | .name // empty'
}
alert_open() { as_user swaymsg -r -t get_tree | jq -e '[.. | select(.pid? != null and .app_id? == "io.github.clipfen.Clipfen"
		and .name != "Clipfen" and .name != "Clipfen Preferences")] | length > 0' >/dev/null; }

# --- Without the confirmation (the default), a held secondary press removes
# a clipping at once, and so does a quick click (press and release in one
# batch, no gap).
click_at $((bx + 30)) $((by + 205)) 3
sleep 0.5
if [ "$(pixels $((bx + 21)),$((by + 208)))" = "$board" ] && ! alert_open; then
	pass "a held secondary press removes a clipping, with no confirmation"
else
	fail "the held secondary press left the clipping"
fi
input move $((bx + 120)) $((by + 255))
sleep 0.1
input click 3
sleep 0.5
if [ "$(pixels $((bx + 111)),$((by + 258)))" = "$board" ]; then
	pass "a quick secondary click removes a clipping"
else
	fail "a quick secondary click was lost"
	click_at $((bx + 120)) $((by + 255)) 3
fi

# --- The second launch, started as a launcher starts a program (with an
# activation token of the compositor's in XDG_ACTIVATION_TOKEN), ends at
# once, leaves the settings file alone and has the first instance's window
# activated: a Wayland client may activate a window only with such a token.
sleep 2.5
before=$(stat -c '%i %Y %s' "$prefs" 2>&1)
as_user swaymsg '[title="^Peer$"] focus' >/dev/null
sleep 0.2
input token clipfen
XDG_ACTIVATION_TOKEN="$input_value" "${run_as[@]}" "$clipfen" >"$work/second.out" 2>&1 &
second_pid=$!
wait_for_exit "$second_pid"
sleep 0.5
after=$(stat -c '%i %Y %s' "$prefs" 2>&1)
if [ "$exit_status" = 0 ] && [ "$before" = "$after" ] && [ -z "$(without_tsan_reports "$work/second.out")" ]; then
	pass "second launch ends at once and leaves the settings file alone"
else
	fail "second launch: status $exit_status, settings file $before then $after"
	cat "$work/second.out"
fi
check_tsan_reports "$work/second.out"
if [ "$(window_focused Clipfen)" = true ]; then
	pass "the second launch activates the first instance's window"
else
	fail "the second launch left the board unfocused"
	as_user swaymsg '[title="^Clipfen$"] focus' >/dev/null
fi

# --- A secondary click on free board space opens the preferences window:
# one window, that has the focus, modal to the board.
click_at $((bx + 150)) $((by + 30)) 3
if wait_for_window "Clipfen Preferences"; then
	pass "a secondary click on free board space opens the preferences"
	sleep 0.3
	window_geometry "Clipfen Preferences"
	prefs_x=$x prefs_y=$y
	# Wayland leaves the placement to the compositor, so the program cannot
	# centre the window itself; sway centres a new floating window on the
	# output, so it shows centred all the same. The frame of 290 by 330
	# starts on a half pixel, so it covers 291 or 292 pixels across.
	if [ "$w" -ge 291 ] && [ "$w" -le 292 ] && [ "$h" -ge 331 ] && [ "$h" -le 332 ] \
		&& [ $((2 * x + w - 1280)) -ge -2 ] && [ $((2 * x + w - 1280)) -le 2 ] \
		&& [ $((2 * y + h - 800)) -ge -2 ] && [ $((2 * y + h - 800)) -le 2 ]; then
		pass "the preferences window is 290 by 330, centred on the output"
	else
		fail "preferences window at $x,$y ${w}x$h"
	fi
	[ "$(window_focused "Clipfen Preferences")" = true ] && pass "the preferences window has the focus" \
		|| fail "the preferences window is not focused"
	# Modal: the board takes no gesture while the window is open (C4 stays,
	# no second window opens), and the focus goes back to the preferences.
	# Sway raises the board clicked on over the preferences all the same:
	# the stacking is the compositor's, which here ignores the dialog's
	# parent. A click on the preferences brings them up again.
	click_at $((bx + 30)) $((by + 165)) 3
	click_at $((bx + 150)) $((by + 30)) 3
	sleep 0.5
	if [ "$(pixels $((bx + 21)),$((by + 168)))" = "$paper" ] && [ "$(window_count "Clipfen Preferences")" = 1 ]; then
		pass "the preferences window is modal: the board ignores secondary clicks"
	else
		fail "with the preferences open: $(window_count "Clipfen Preferences") preferences windows, C4 pixel $(pixels $((bx + 21)),$((by + 168)))"
	fi
	[ "$(window_focused "Clipfen Preferences")" = true ] && pass "a click on the board leaves the focus with the preferences" \
		|| fail "a click on the board took the focus from the preferences"
	click_at $((prefs_x + 200)) $((prefs_y + 10)) 1 # the title line
	sleep 0.3

	# --- Enter acts as OK: the confirmation box ticked and the width typed
	# are kept.
	click_at $((prefs_x + 20)) $((prefs_y + 150)) 1 # "Confirm when remove a data"
	click_at $((prefs_x + 150)) $((prefs_y + 180)) 1 # the width field
	for key in End BackSpace BackSpace BackSpace BackSpace; do input key $key; done
	input type 222
	sleep 0.2
	input key Return
	if wait_for_no_window "Clipfen Preferences"; then pass "Enter closes the preferences"; else fail "Enter leaves the preferences open"; fi
else
	fail "no preferences window"
fi

# --- Escape acts as CANCEL: the box unticked is not kept.
click_at $((bx + 150)) $((by + 30)) 3
if wait_for_window "Clipfen Preferences"; then
	sleep 0.3
	window_geometry "Clipfen Preferences"
	click_at $((x + 20)) $((y + 150)) 1
	sleep 0.2
	input key Escape
	if wait_for_no_window "Clipfen Preferences"; then
		pass "Escape closes the preferences"
	else
		fail "Escape leaves the preferences open"
		as_user swaymsg '[title="^Clipfen Preferences$"] kill' >/dev/null
		wait_for_no_window "Clipfen Preferences" || fail "the preferences do not close"
	fi
else
	fail "no preferences window the second time"
fi

# --- With the confirmation on, a held secondary press asks first, and the
# alert's CANCEL keeps the clipping (and opens no preferences); a quick click
# asks too, and its OK (Enter) removes the clipping.
click_at $((bx + 30)) $((by + 165)) 3
sleep 0.5
alert=$(alert_title)
if alert_open; then
	window_geometry "$alert"
	# CANCEL is the first of the two 75-pixel buttons at the lower right.
	click_at $((x + w - 132)) $((y + h - 24)) 1
	sleep 0.5
	if ! alert_open && [ "$(pixels $((bx + 21)),$((by + 168)))" = "$paper" ]; then
		pass "with the confirmation, a held secondary press asks, and CANCEL keeps the clipping"
	else
		fail "CANCEL in the alert: $(pixels $((bx + 21)),$((by + 168))) where the clipping was"
	fi
	wait_for_no_window "Clipfen Preferences" && pass "a cancelled removal opens no preferences" \
		|| fail "the cancelled removal opened the preferences"
else
	fail "no confirmation alert for a held secondary press"
fi
input move $((bx + 30)) $((by + 165))
sleep 0.1
input click 3
sleep 0.5
if ! alert_open; then
	fail "a quick secondary click opened no confirmation"
	click_at $((bx + 30)) $((by + 165)) 3
	sleep 0.5
fi
if alert_open; then
	input key Return
	sleep 0.5
	if ! alert_open && [ "$(pixels $((bx + 21)),$((by + 168)))" = "$board" ]; then
		pass "with the confirmation, a secondary click asks, and OK (Enter) removes the clipping"
	else
		fail "OK in the alert left the clipping"
	fi
else
	fail "no confirmation alert for a secondary click"
fi

# --- SIGTERM quits as closing the window does: everything is saved and the
# program ends with its status, 1.
kill -TERM "$clipfen_pid"
wait_for_exit "$clipfen_pid"
saved=$(settings)
if [ "$exit_status" = 1 ] && [ "$(saved_total)" = 1 ] && grep -q '"S0" (.CSTR.): "peer text"' <<<"$saved" \
	&& grep -q "\"F0\" (.RECT.): BRect(60, 70, $((or + 40))[.,]" <<<"$saved" && grep -q '"A0"' <<<"$saved"; then
	pass "SIGTERM saves the one clipping left, moved, resized and styled, and exits with 1"
else
	fail "SIGTERM: status $exit_status, settings: $saved"
fi
if grep -q '"defWidth" (.FLOT.): 222' <<<"$saved" && grep -q '"removeConfirm" (.BOOL.): true' <<<"$saved"; then
	pass "the settings made with Enter are saved"
else
	fail "settings from the preferences (Enter keeps them, Escape drops its change): $(grep -E 'defWidth|removeConfirm' <<<"$saved" | tr '\n' ' ')"
fi
# The board's saved frame is the one the kit knows: the compositor's
# placement is never reported to a Wayland client, so it is not taken for
# a move of the window.
if grep -q '"Window_Rect" (.RECT.): BRect(100, 100, 300, 400)' <<<"$saved"; then
	pass "the saved window frame is the kit's, untouched by the compositor's placement"
else
	fail "saved window frame: $(grep Window_Rect <<<"$saved")"
fi

# --- The next start restores the clipping where it was on the board; the
# compositor places the window, at the saved size.
start_clipfen
if wait_for_window Clipfen; then
	place_window Clipfen $bx $by
	sleep 0.5
	window_geometry Clipfen
	[ "$w,$h" = "201,301" ] && pass "the next start opens the board at its saved size" || fail "restarted board ${w}x$h"
	[ "$(pixels $((bx + 61)),$((by + 78)))" = "$paper" ] && pass "the next start restores the clipping" || fail "no clipping after restart"

	# --- The clipboard through the compositor: Ctrl+V pastes what wl-copy
	# offers at the pointer, and Ctrl+C over the new clipping hands its text
	# to wl-paste.
	if command -v wl-copy >/dev/null && command -v wl-paste >/dev/null; then
		as_user wl-copy "pasted on wayland"
		as_user swaymsg '[title="^Clipfen$"] focus' >/dev/null
		input move $((bx + 40)) $((by + 220))
		sleep 0.2
		input ctrl v
		sleep 2.5 # the autosave
		saved=$(settings)
		if grep -q '"S1" (.CSTR.): "pasted on wayland"' <<<"$saved" \
			&& grep -q '"F1" (.RECT.): BRect(40, 220,' <<<"$saved"; then
			pass "Ctrl+V pastes the clipboard at the pointer"
		else
			fail "Ctrl+V: $(grep -E '"[SF]1"' <<<"$saved" | tr '\n' ' ')"
		fi
		as_user wl-copy "something else"
		input move $((bx + 50)) $((by + 230))
		sleep 0.2
		input ctrl c
		sleep 0.5
		copied=$(as_user timeout 5 wl-paste --no-newline --type text/plain 2>&1)
		[ "$copied" = "pasted on wayland" ] && pass "Ctrl+C copies the clipping under the pointer" \
			|| fail "Ctrl+C: the clipboard holds '$copied'"
	else
		fail "wl-clipboard is missing"
	fi

	as_user swaymsg '[title="^Clipfen$"] kill' >/dev/null
	wait_for_exit "$clipfen_pid"
	[ "$exit_status" = 1 ] && pass "closing the board ends the program with 1" || fail "close: status $exit_status"
else
	fail "no window on the second start"
fi

check_tsan_reports "$work/clipfen.err"
[ "$failures" -eq 0 ] || { echo "run-wayland-e2e: $failures failed"; exit 1; }
echo "run-wayland-e2e: all passed"

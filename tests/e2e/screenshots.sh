#!/usr/bin/env bash
# Takes the screenshots the README shows: the board holding a few clippings,
# one of them with its whole text in a tooltip, and the preferences window. Runs the real program under Xvfb and openbox
# with a fresh settings file, drops text from the peer program to make the
# clippings, and writes screenshot-board.png and screenshot-preferences.png.
#
# Usage: tests/e2e/screenshots.sh BUILD_DIR OUTPUT_DIR
set -uo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR OUTPUT_DIR" >&2; exit 2; }
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$1" && pwd)" || exit 1
mkdir -p "$2" && output="$(cd "$2" && pwd)" || exit 1
clipfen="$build/app/clipfen"
peer="$build/tests/e2e/clipfen_e2e_peer"
for program in "$clipfen" "$peer"; do
	[ -x "$program" ] || { echo "screenshots: $program is not built" >&2; exit 1; }
done
command -v import >/dev/null || { echo "screenshots: ImageMagick is missing" >&2; exit 77; }

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"

export XDG_CONFIG_HOME="$work/config"

"$clipfen" >"$work/clipfen.out" 2>"$work/clipfen.err" &
pids+=($!)
id=$(wait_for_window Clipfen) || { echo "screenshots: no Clipfen window" >&2; cat "$work/clipfen.err"; exit 1; }
# A board wider than the first-start frame leaves room for the clippings.
wmctrl -r Clipfen -e 0,100,100,640,330
sleep 1
window_geometry "$id"
bx=$x by=$y bw=$w bh=$h

# Each peer offers one text (and its HTML) from the left half of its window;
# dragging it onto the board makes a clipping whose corner is at the drop
# point, given in board coordinates.
drop_text() {
	local text=$1 html=$2 to_x=$3 to_y=$4 peer_pid
	"$peer" --title Peer --geometry 600,100,300,200 --text "$text" --html "$html" \
		>"$work/peer.out" 2>"$work/peer.err" &
	peer_pid=$!
	wait_for_window Peer >/dev/null || { echo "screenshots: no peer window" >&2; exit 1; }
	sleep 1 # openbox may not answer a drag into a window mapped just now
	drag 650 200 $((bx + to_x)) $((by + to_y))
	if ! wait_for_line "$work/peer.out" '"event":"drag-finished"' \
		|| grep -q '"action":"none"' "$work/peer.out"; then
		echo "screenshots: the board did not take \"$text\"" >&2
		exit 1
	fi
	sleep 0.5
	kill "$peer_pid"
	wait "$peer_pid" 2>/dev/null
	sleep 0.3
}
drop_text "Buy milk, bread and coffee" "Buy milk, bread and coffee" 20 20
drop_text "Call the dentist on Monday" "Call the <b>dentist</b> on Monday" 60 110
drop_text "Clipfen keeps what you drop" "<i>Clipfen</i> keeps what you drop" 180 200
notes=$'Trip to the coast\n- train at 8:15, platform 4\n- book the room by Friday\n- take the map, the charger and a warm jacket\n- ask Sam about the boat on Sunday'
drop_text "$notes" "${notes//$'\n'/<br>}" 240 30

# Resting the pointer on the notes, whose box cuts them, shows them whole.
xdotool mousemove $((bx + 250)) $((by + 45))
sleep 0.2
xdotool mousemove $((bx + 252)) $((by + 47))
sleep 1.5
import -window root -crop "${bw}x${bh}+$bx+$by" +repage "$output/screenshot-board.png" || exit 1

# A secondary click on free board space opens the preferences.
xdotool mousemove $((bx + 600)) $((by + 300)) mousedown 3
sleep 0.15
xdotool mouseup 3
prefs_id=$(wait_for_window "Clipfen Preferences") || { echo "screenshots: no preferences window" >&2; exit 1; }
xdotool mousemove 0 0
sleep 0.5
import -window "$prefs_id" "$output/screenshot-preferences.png" || exit 1
wmctrl -c "Clipfen Preferences"
sleep 0.5
wmctrl -c Clipfen
sleep 0.5
echo "screenshots: wrote $output/screenshot-board.png and $output/screenshot-preferences.png"

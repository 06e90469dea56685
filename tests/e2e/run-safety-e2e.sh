#!/usr/bin/env bash
# End-to-end tests of what reaches the program from outside on the Qt desktop:
# drags that offer text only with a charset or after many other formats, a
# forged drop of our own type, a drop too large to transfer and a large one
# that is not, a second launch while another user holds the socket folder in
# /tmp, and a slow client on the activation socket. Clipfen under Xvfb and
# openbox, the peer program as the other application, the bells of the X
# server heard through XKB.
#
# Usage: tests/e2e/run-safety-e2e.sh [BUILD_DIR]   (default: build/dev)
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/dev}"
clipfen="$build/app/clipfen"
settings_tool="$build/tools/clipfen-settings"
peer="$build/tests/e2e/clipfen_e2e_peer"
tools="$build/tests/e2e/clipfen_e2e_tools"
for program in "$clipfen" "$settings_tool" "$peer" "$tools"; do
	[ -x "$program" ] || { echo "run-safety-e2e: $program is not built" >&2; exit 1; }
done
command -v import >/dev/null || { echo "run-safety-e2e: ImageMagick is missing" >&2; exit 77; }

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"

export XDG_CONFIG_HOME="$work/config"
prefs="$XDG_CONFIG_HOME/Clipfen_prefs"
board="#C0C0C0"  # the default board colour, (192, 192, 192)
paper="#FFFFFF"  # a clipping's background

settings() { "$settings_tool" dump "$prefs" 2>&1; }
bells() { grep -c '^bell$' "$work/bells.out"; }
# Waits (up to $2 seconds) for more bells than $1.
wait_for_bell() {
	local deadline=$((SECONDS + $2))
	while [ $SECONDS -lt "$deadline" ]; do
		[ "$(bells)" -gt "$1" ] && return 0
		sleep 0.1
	done
	return 1
}

"$tools" bells >"$work/bells.out" 2>&1 &
pids+=($!)
wait_for_line "$work/bells.out" '^ready$' || fail "no bell listener"

"$clipfen" >>"$work/clipfen.out" 2>>"$work/clipfen.err" &
clipfen_pid=$!
pids+=($clipfen_pid)
if ! id=$(wait_for_window Clipfen); then
	fail "no Clipfen window"
	cat "$work/clipfen.err"
	exit 1
fi
# The first start's frame: (100, 100) to (300, 400) on the screen.

# Runs the peer with the options given, drags from it to board point
# ($1, $2) and stops it.
drag_from_peer() {
	local bx=$1 by=$2
	shift 2
	"$peer" --title Peer --geometry 600,100,300,200 "$@" >"$work/peer.out" 2>"$work/peer.err" &
	local peer_pid=$!
	pids+=($peer_pid)
	wait_for_window Peer >/dev/null || fail "no peer window ($*)"
	sleep 1 # openbox may not answer a drag into a window mapped just now
	drag 650 200 $((100 + bx)) $((100 + by)) "$work/peer.out"
	sleep 0.5
	kill "$peer_pid" 2>/dev/null
	wait "$peer_pid" 2>/dev/null
}

# --- Text offered only as text/plain with a charset is taken, whichever
# charset Qt can decode: a clipping at the drop point with the text.
column=0
for charset in utf-8 iso-8859-1 windows-1252 koi8-r; do
	text="café ${charset}"
	[ "$charset" = koi8-r ] && text="привет ${charset}"
	drag_from_peer 10 $((10 + 40 * column)) --charset "$charset" --text "$text"
	column=$((column + 1))
	expected[$column]=$text
done
sleep 2.5 # the autosave
saved=$(settings)
for i in 1 2 3 4; do
	if grep -qF "\"S$((i - 1))\" ('CSTR'): \"${expected[$i]}\"" <<<"$saved"; then
		pass "text offered only as text/plain;charset=${expected[$i]##* } becomes a clipping"
	else
		fail "no clipping \"${expected[$i]}\": $(grep '"S' <<<"$saved")"
	fi
done

# --- A drag of 41 formats whose text comes last: the text is found.
drag_from_peer 10 170 --padding 40 --text "after forty"
sleep 2.5
if grep -qF "\"S4\" ('CSTR'): \"after forty\"" <<<"$(settings)"; then
	pass "text offered after 40 other formats becomes a clipping"
else
	fail "text after 40 formats: $(settings | grep '"S')"
fi

# --- A forged board notification in our own type is only a drop: it has no
# text, so it beeps, and the board keeps its colour.
"$tools" forge "$work/forged.bin" || fail "cannot forge"
before=$(bells)
drag_from_peer 150 250 --offer "application/x-vnd.clipfen-message=$work/forged.bin"
if wait_for_bell "$before" 5; then pass "a forged notification is refused with a beep"; else fail "no beep for the forged drop"; fi
if [ "$(pixels 270,370)" = "$board" ]; then pass "a forged colour notification does not recolour the board"; else fail "board recoloured to $(pixels 270,370)"; fi

# --- 50 MiB of text, more than a drop transfers, beeps like any refused drop
# (once the transfer has given up, which takes a few seconds).
before=$(bells)
drag_from_peer 150 250 --text-mib 50
if wait_for_bell "$before" 15; then pass "a drop too large to transfer beeps"; else fail "no beep for the 50 MiB drop"; fi
sleep 2.5
if [ "$(settings | grep -c '"S[0-9]*"')" = 5 ]; then pass "the large drop made no clipping"; else fail "clippings: $(settings | grep '"S')"; fi

# --- 1 MiB of text, which the X transfer may bring in pieces, becomes a
# clipping with every byte of it.
drag_from_peer 160 10 --text-mib 1
sleep 2.5
longest=$("$settings_tool" dump --json "$prefs" | grep -o 'xx*' | awk 'length > m { m = length } END { print m + 0 }')
if [ "$longest" = 1048576 ]; then
	pass "a drop of 1 MiB of text becomes a clipping with all of it"
else
	fail "1 MiB drop: $longest bytes in one run, $(settings | grep '"S5"')"
fi

# --- A client on the activation socket that sends a byte every 150 ms
# never holds the desktop's thread: a secondary click opens the preferences
# at once meanwhile.
socket="$XDG_RUNTIME_DIR/clipfen/application_x-vnd.tovak-clipfen.socket"
"$tools" slow-client "$socket" >"$work/slow.out" 2>&1 &
slow_pid=$!
pids+=($slow_pid)
wait_for_line "$work/slow.out" connected || fail "the slow client did not connect: $(cat "$work/slow.out")"
sleep 0.3
start=$(date +%s%N)
xdotool mousemove 250 350 mousedown 3
sleep 0.1
xdotool mouseup 3
if wait_for_window "Clipfen Preferences" >/dev/null; then
	elapsed=$((($(date +%s%N) - start) / 1000000))
	if [ "$elapsed" -lt 1000 ]; then pass "a slow activation client does not hold the window ($elapsed ms)"; else fail "the preferences took $elapsed ms behind a slow client"; fi
	wmctrl -c "Clipfen Preferences"
	sleep 0.5
else
	fail "no preferences window behind a slow client"
fi
kill "$slow_pid" 2>/dev/null

# --- Without XDG_RUNTIME_DIR the socket folder is /tmp/clipfen-<uid>; one
# that another user made first is not used, and a second launch still stops
# at once without touching the settings (the lock lives with them).
wmctrl -c Clipfen
wait_for_exit "$clipfen_pid"
planted="/tmp/clipfen-$(id -u)"
# A folder of ours there already (left by an earlier run) waits aside.
kept="$planted.e2e-kept-$$"
if [ -e "$planted" ] || [ -L "$planted" ]; then mv "$planted" "$kept"; fi
{
	mkdir -m 777 "$planted"
	[ "$(id -u)" = 0 ] && chown 65534:65534 "$planted"
	env -u XDG_RUNTIME_DIR "$clipfen" >>"$work/clipfen.out" 2>>"$work/clipfen.err" &
	first_pid=$!
	pids+=($first_pid)
	if wait_for_window Clipfen >/dev/null; then
		sleep 2.5
		before=$(stat -c '%i %Y %s' "$prefs" 2>&1)
		env -u XDG_RUNTIME_DIR "$clipfen" >"$work/second.out" 2>&1 &
		second_pid=$!
		wait_for_exit "$second_pid"
		after=$(stat -c '%i %Y %s' "$prefs" 2>&1)
		if [ "$exit_status" = 0 ] && [ "$before" = "$after" ] \
			&& [ "$(xdotool search --onlyvisible --name '^Clipfen$' | wc -l)" = 1 ]; then
			pass "another user's folder in /tmp does not let a second instance run"
		else
			fail "second launch beside a planted folder: status $exit_status, settings $before then $after"
		fi
		if [ -z "$(ls -A "$planted")" ]; then pass "nothing is made in the planted folder"; else fail "planted folder holds $(ls -A "$planted")"; fi
		kill -TERM "$first_pid"
		wait_for_exit "$first_pid" || true
	else
		fail "no window beside a planted folder"
	fi
	rm -rf "$planted"
}
if [ -e "$kept" ] || [ -L "$kept" ]; then mv "$kept" "$planted"; fi

check_tsan_reports "$work/clipfen.err"
[ "$failures" -eq 0 ] || { echo "run-safety-e2e: $failures failed"; cat "$work/clipfen.err"; exit 1; }
echo "run-safety-e2e: all passed"

#!/usr/bin/env bash
# End-to-end test of what a screen reader sees of the program on the Qt
# desktop: a session bus, the accessibility bus of AT-SPI and the program
# with Qt's bridge always on; accessibility-e2e.py walks the tree with
# pyatspi, reads names, roles, states, texts and values, follows Tab, a
# field's edit, a colour picked and a check box's toggle by their events, answers the removal alert and the
# preferences through the accessibility actions; the settings file then holds
# what OK accepted.
#
# Usage: tests/e2e/run-accessibility-e2e.sh [BUILD_DIR]   (default: build/dev)
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/dev}"
clipfen="$build/app/clipfen"
settings_tool="$build/tools/clipfen-settings"
peer="$build/tests/e2e/clipfen_e2e_peer"
for program in "$clipfen" "$settings_tool" "$peer"; do
	[ -x "$program" ] || { echo "run-accessibility-e2e: $program is not built" >&2; exit 1; }
done
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "run-accessibility-e2e: at-spi2-core is missing" >&2; exit 77; }
# Debian's python3, which python3-pyatspi installs for, even where another
# python3 comes first in PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import pyatspi' 2>/dev/null || { echo "run-accessibility-e2e: python3-pyatspi is missing" >&2; exit 77; }
command -v dbus-daemon >/dev/null || { echo "run-accessibility-e2e: dbus-daemon is missing" >&2; exit 77; }

# shellcheck source=e2e-lib.sh
source "$here/e2e-lib.sh"

export XDG_CONFIG_HOME="$work/config"
prefs="$XDG_CONFIG_HOME/Clipfen_prefs"

# The accessibility bus, on the run's own session bus (e2e-lib.sh).
"$launcher" --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
	dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus org.a11y.Bus.GetAddress \
		>/dev/null 2>&1 && break
	sleep 0.1
done

# A clipping to read: the peer owns the clipboard, Ctrl+V pastes it.
"$peer" --title Owner --geometry 700,600,120,80 --clipboard $'First line\nsecond line' \
	>"$work/owner.out" 2>"$work/owner.err" &
pids+=($!)
wait_for_line "$work/owner.out" '"event":"clipboard-set"' || fail "the peer set no clipboard"

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$clipfen" >>"$work/clipfen.out" 2>>"$work/clipfen.err" &
clipfen_pid=$!
pids+=($clipfen_pid)
board_id=$(wait_for_window Clipfen) || { fail "no Clipfen window"; cat "$work/clipfen.err"; exit 1; }
sleep 0.5
xdotool windowactivate --sync "$board_id" 2>/dev/null
window_geometry "$board_id"
xdotool mousemove $((x + 30)) $((y + 40))
sleep 0.2
xdotool key ctrl+v
sleep 0.5

"$python" "$here/accessibility-e2e.py" --board-window "$board_id" >"$work/a11y.out" 2>&1
status=$?
cat "$work/a11y.out"
[ "$status" = 0 ] || fail "accessibility-e2e.py exited with $status"

wmctrl -i -c "$board_id"
wait_for_exit "$clipfen_pid" || fail "the board did not close: $exit_status"
saved=$("$settings_tool" dump "$prefs" 2>&1)
# The script turned the removal's confirmation on, typed 42 as the default
# height and pressed OK, then answered the alert with CANCEL.
if grep -q '"removeConfirm" (.BOOL.): true' <<<"$saved" && grep -q '"Total" (.LONG.): 1' <<<"$saved" \
	&& grep '"defHeight"' <<<"$saved" | grep -q ': 42$'; then
	pass "the settings file holds what OK accepted, and the clipping"
else
	fail "settings after OK: $saved"
fi

check_tsan_reports "$work/clipfen.err"
[ "$failures" -eq 0 ] || { echo "run-accessibility-e2e: $failures failed"; cat "$work/clipfen.err"; exit 1; }
echo "run-accessibility-e2e: all passed"

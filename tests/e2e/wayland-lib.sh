# Shared by the Wayland end-to-end scripts (sourced, not run): sway on its
# headless backend with one 1280x800 output, the programs under test run as
# an unprivileged user (sway refuses to run as root, and CI runs as root) in
# a runtime directory of the run's own, a session bus, and wlinput giving the
# seat a virtual pointer and keyboard. Helpers move and click the pointer,
# type, place and read windows with swaymsg and read screen pixels with
# grim. Expects $here (the script's folder) and $build to be set; sets
# $work, $repo, $WAYLAND_DISPLAY and $SWAYSOCK.

# shellcheck source=e2e-common.sh
source "$here/e2e-common.sh"

for tool in sway swaymsg grim jq setpriv convert; do
	command -v "$tool" >/dev/null || { echo "wayland-e2e: $tool is missing" >&2; exit 77; }
done
wlinput="$build/tests/e2e/clipfen_e2e_wlinput"
[ -x "$wlinput" ] || { echo "wayland-e2e: $wlinput is not built" >&2; exit 1; }

# As root, everything the compositor serves runs as a system user of the
# tests' own, made here when missing; otherwise as the calling user.
test_user=clipfen-e2e
if [ "$(id -u)" -eq 0 ]; then
	if ! id "$test_user" >/dev/null 2>&1; then
		useradd --system --user-group --no-create-home --home-dir /nonexistent \
			--shell /usr/sbin/nologin "$test_user" \
			|| { echo "wayland-e2e: cannot make the user $test_user" >&2; exit 1; }
	fi
	run_as=(setpriv --reuid="$test_user" --regid="$test_user" --init-groups --)
else
	run_as=()
fi
# Runs a command as that user; "${run_as[@]}" COMMAND & does the same in the
# background, where $! is then the command's own process.
as_user() { "${run_as[@]}" "$@"; }

work="$(mktemp -d)"
pids=()
cleanup() {
	{ exec {input_in}>&- {input_out}<&-; } 2>/dev/null
	for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
	wait 2>/dev/null
	rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
[ "$(id -u)" -eq 0 ] && chown "$test_user:" "$work"

# The user may not reach the build (a clone under /root): then the programs,
# which link this project's libraries statically, and the sanitizers'
# suppressions are copied into the run's folder.
# Usage: reachable VARIABLE: sets VARIABLE to a path of its file the user reads.
reachable() {
	local -n path=$1
	as_user test -r "$path" && return 0
	cp "$path" "$work/" && chmod a+rx "$work/$(basename "$path")"
	path="$work/$(basename "$path")"
}
supp="$here/sanitizers.supp"
reachable supp
reachable wlinput
LSAN_OPTIONS="${LSAN_OPTIONS//"$here/sanitizers.supp"/$supp}"

# The run's own home, configuration and runtime directory (mode 0700, as
# the XDG rules want), owned by the user.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
as_user mkdir -m 700 "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export QT_QPA_PLATFORM=wayland

# The session bus, as in e2e-lib.sh, started as the user, whom it serves.
if command -v dbus-daemon >/dev/null \
	&& bus=$(as_user dbus-daemon --session --fork --print-address=1 --print-pid=1) \
	&& [ "$(wc -l <<<"$bus")" -eq 2 ]; then
	export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$bus")"
	pids+=("$(sed -n 2p <<<"$bus")")
else
	export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
fi

# Every window floats where it asks to be, without borders; the output's
# size is fixed; the pointer image hides at once so that screenshots show
# only the windows; a window that asks to be activated gets the focus.
cat >"$work/sway.config" <<'EOF'
output * resolution 1280x800 position 0 0
xwayland disable
default_border none
default_floating_border none
focus_on_window_activation focus
seat * hide_cursor 100
for_window [title=".*"] floating enable
EOF
chmod 644 "$work/sway.config"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
	"${run_as[@]}" sway -c "$work/sway.config" >"$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
	socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' -type s | head -1)
	ipc=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*' -type s | head -1)
	[ -n "$socket" ] && [ -n "$ipc" ] && as_user swaymsg -t get_version >/dev/null 2>&1 && break
	sleep 0.1
done
if [ -z "$socket" ] || [ -z "$ipc" ]; then
	echo "wayland-e2e: sway did not start" >&2
	cat "$work/sway.log" >&2
	exit 1
fi
export WAYLAND_DISPLAY="${socket##*/}" SWAYSOCK="$ipc"

# wlinput runs beside the script, reading commands from one pipe and
# answering on another.
mkfifo -m 666 "$work/input.in" "$work/input.out"
"${run_as[@]}" "$wlinput" 1280 800 <"$work/input.in" >"$work/input.out" 2>"$work/wlinput.err" &
pids+=($!)
exec {input_in}>"$work/input.in" {input_out}<"$work/input.out"
if ! read -r -t 5 reply <&"$input_out" || [ "$reply" != ready ]; then
	echo "wayland-e2e: wlinput did not start: $(cat "$work/wlinput.err")" >&2
	exit 1
fi

# Sends one command to wlinput (see wlinput.cpp) and waits for the
# compositor to have taken it; sets input_value to what follows the "ok".
input() {
	local answer
	echo "$*" >&"$input_in"
	if ! read -r -t 5 answer <&"$input_out" || [ "${answer%% *}" != ok ]; then
		echo "wayland-e2e: input '$*' failed: ${answer:-no answer}" >&2
		return 1
	fi
	input_value="${answer#ok}"
	input_value="${input_value# }"
}

# A press and release of button $3 at ($1, $2), held for $4 seconds (default
# 0.15).
click_at() {
	input move "$1" "$2"
	sleep 0.1
	input down "$3"
	sleep "${4:-0.15}"
	input up "$3"
}

# A drag as in e2e-lib.sh: press, a pause, eight moves 50 ms apart, the last
# move, a pause, release. The Wayland drag starts on the compositor's side
# from the press's serial, so the pauses matter here as on X11.
drag() {
	local x1=$1 y1=$2 x2=$3 y2=$4 i
	input move "$x1" "$y1"
	sleep 0.1
	input down 1
	sleep 0.4
	for i in 1 2 3 4 5 6 7 8; do
		input move $((x1 + (x2 - x1) * i / 9)) $((y1 + (y2 - y1) * i / 9))
		sleep 0.05
	done
	input move "$x2" "$y2"
	sleep 0.3
	input up 1
}

# Prints the JSON of the one window titled $1, from sway's tree; nothing
# when there is none.
window_json() {
	as_user swaymsg -r -t get_tree \
		| jq -c --arg title "$1" '[.. | select(.pid? != null and .name? == $title)] | first // empty'
}

# Waits (up to $2 seconds, default 5) for a window titled $1 to be mapped.
wait_for_window() {
	local deadline=$((SECONDS + ${2:-5}))
	while [ $SECONDS -lt "$deadline" ]; do
		[ -n "$(window_json "$1")" ] && return 0
		sleep 0.1
	done
	return 1
}

# Waits (up to 3 seconds) for no window titled $1 to be left.
wait_for_no_window() {
	for _ in $(seq 30); do
		[ -z "$(window_json "$1")" ] && return 0
		sleep 0.1
	done
	return 1
}

# Sets x, y, w, h to the content rectangle of window $1 on the output.
window_geometry() {
	read -r x y w h < <(window_json "$1" | jq -r '"\(.rect.x) \(.rect.y) \(.rect.width) \(.rect.height)"')
}

# Prints "true" or "false": whether window $1 has the keyboard focus.
window_focused() { window_json "$1" | jq -r '.focused'; }

# Places floating window $1 with its top-left corner at ($2, $3).
place_window() { as_user swaymsg "[title=\"^$1\$\"] move position $2 $3" >/dev/null; }

# Prints the colour (#RRGGBB) of each output point given as "X,Y", from one
# screenshot.
pixels() {
	as_user grim "$work/screen.png" || return 0
	local point
	for point in "$@"; do
		convert "$work/screen.png" -crop "1x1+${point%,*}+${point#*,}" -depth 8 txt:- \
			| grep -o '#[0-9A-F]\{6\}' | head -1
	done
}

#!/usr/bin/env bash
# Start-up time and resident memory of the program against the floor (a
# minimal Qt window), under a private Xvfb with openbox. Each round runs the
# floor, the program with no settings file ("empty"), restoring 200 clippings
# ("mid") and restoring 10,000 clippings ("full"), all of 200 bytes, in an
# order that rotates from round to round; the figures quoted are medians over
# the rounds of each round's ratio. Memory and the process's thread count are
# read 2 s after the first frame.
#
# Usage: bench/startup/run-startup.sh [BUILD_DIR] [ROUNDS] [OTHER_PROGRAM]
# (default: build/perf, 30). Use the perf preset's build. With OTHER_PROGRAM
# (another build of the program, say one of an earlier commit), each round
# also runs that one on the same three files ("empty-other", "mid-other",
# "full-other"), so that two builds are compared side by side in one run.
# PROGRAM overrides the program measured (default BUILD_DIR/app/clipfen), and
# IDLE_MS the wait before memory and threads are read (default 2000). For a
# run on two processors, start the whole script under `taskset -c A,B`: the
# display server and the window manager then share them with the program.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../build/perf}"
rounds="${2:-30}"
other="${3:-}"
measure="$build/bench/startup/startup_measure"
floor="$build/bench/startup/startup_floor"
make_settings="$build/bench/startup/startup_make_settings"
program="${PROGRAM:-$build/app/clipfen}"
idle_ms="${IDLE_MS:-2000}"
for tool in "$measure" "$floor" "$make_settings" "$program" ${other:+"$other"}; do
	[ -x "$tool" ] || { echo "run-startup: $tool is not built" >&2; exit 1; }
done
for tool in Xvfb openbox xdpyinfo python3; do
	command -v "$tool" >/dev/null || { echo "run-startup: $tool is missing" >&2; exit 77; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
	for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
	wait 2>/dev/null || true
	rm -rf "$work"
}
trap cleanup EXIT

display=""
for n in 80 81 82 83 84 85 86 87 88 89; do
	if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
		display=":$n"
		break
	fi
done
[ -n "$display" ] || { echo "run-startup: no free display :80-:89" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -m 700 "$work/empty" "$work/mid" "$work/full"
"$make_settings" "$work/mid.orig" 200 200
"$make_settings" "$work/full.orig" 10000 200

run() { # name, then the command
	local name=$1
	shift
	local line attempt
	# A run whose window was mapped before the measurer watched it, or that
	# showed no window, is repeated (at most twice) and counted.
	for attempt in 1 2 3; do
		if line=$("$measure" --idle-ms "$idle_ms" -- "$@" 2>>"$work/measure.err"); then
			echo "$round $name $line" >>"$work/results"
			return
		fi
		echo "$round $name" >>"$work/repeated"
	done
	echo "run-startup: $name failed three times:" >&2
	cat "$work/measure.err" >&2
	exit 1
}

kinds=(floor empty mid full)
[ -n "$other" ] && kinds+=(empty-other mid-other full-other)
for round in $(seq 1 "$rounds"); do
	for k in $(seq 0 $((${#kinds[@]} - 1))); do
		kind=${kinds[$(((round + k) % ${#kinds[@]}))]}
		case $kind in
		floor) run floor "$floor" ;;
		empty | empty-other)
			rm -f "$work/empty/Clipfen_prefs"
			if [ "$kind" = empty ]; then binary=$program; else binary=$other; fi
			XDG_CONFIG_HOME="$work/empty" run "$kind" "$binary"
			;;
		mid | mid-other | full | full-other)
			file=${kind%-other}
			cp "$work/$file.orig" "$work/$file/Clipfen_prefs"
			if [ "$kind" = "$file" ]; then binary=$program; else binary=$other; fi
			XDG_CONFIG_HOME="$work/$file" run "$kind" "$binary"
			;;
		esac
	done
done

echo "runs repeated: $(cat "$work/repeated" 2>/dev/null | wc -l)"
sort "$work/measure.err" 2>/dev/null | uniq -c
python3 - "$work/results" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    round_, kind = int(f[0]), f[1]
    values = dict(zip(f[2::2], f[3::2]))
    rows.setdefault(round_, {})[kind] = values
def col(kind, key):
    return [float(r[kind][key]) for r in rows.values()]
def med(xs):
    return statistics.median(xs)
print(f"rounds: {len(rows)}; DAMAGE seen: {set(r[k]['damage'] for r in rows.values() for k in r)}")
kinds = [k for k in ("floor", "empty", "mid", "full", "empty-other", "mid-other", "full-other")
         if all(k in r for r in rows.values())]
programs = [k for k in kinds if k != "floor"]
for key, label in (("map_ms", "mapped"), ("frame_ms", "first frame"), ("settled_ms", "last frame")):
    for kind in kinds:
        xs = col(kind, key)
        print(f"{label:12} {kind:11} median {med(xs):8.2f} ms  (min {min(xs):.2f}, max {max(xs):.2f})")
    for kind in programs:
        ratios = [float(r[kind][key]) / float(r["floor"][key]) for r in rows.values()]
        print(f"{label:12} {kind:11} / floor: median of per-round ratios {med(ratios):.3f}")
# Two builds side by side: the median of the per-round differences, with a
# bootstrap interval, tells a change apart from the machine's drift, which
# moves both builds alike.
import random
random.seed(1)
for kind in ("empty", "mid", "full"):
    if kind + "-other" not in kinds:
        continue
    for key, label in (("map_ms", "mapped"), ("frame_ms", "first frame")):
        diffs = [float(r[kind][key]) - float(r[kind + "-other"][key]) for r in rows.values()]
        boots = sorted(med(random.choices(diffs, k=len(diffs))) for _ in range(2000))
        print(f"{label:12} {kind:11} - other: median of per-round differences {med(diffs):+.2f} ms"
              f" (95% interval {boots[50]:+.2f} to {boots[1949]:+.2f})")
for kind in kinds:
    xs = col(kind, "rss_kib")
    print(f"VmRSS        {kind:11} median {med(xs) / 1024:8.2f} MiB")
for kind in programs:
    diffs = [(float(r[kind]["rss_kib"]) - float(r["floor"]["rss_kib"])) / 1024 for r in rows.values()]
    print(f"VmRSS        {kind:11} - floor: median of per-round differences {med(diffs):.2f} MiB")
for kind in ("empty", "mid", "full"):
    if kind + "-other" not in kinds:
        continue
    diffs = [(float(r[kind]["rss_kib"]) - float(r[kind + "-other"]["rss_kib"])) / 1024
             for r in rows.values()]
    boots = sorted(med(random.choices(diffs, k=len(diffs))) for _ in range(2000))
    print(f"VmRSS        {kind:11} - other: median of per-round differences {med(diffs):+.2f} MiB"
          f" (95% interval {boots[50]:+.2f} to {boots[1949]:+.2f})")
for kind in kinds if all("threads" in r[k] for r in rows.values() for k in r) else []:
    xs = col(kind, "threads")
    print(f"threads      {kind:11} median {med(xs):.0f}  (min {min(xs):.0f}, max {max(xs):.0f})")
EOF

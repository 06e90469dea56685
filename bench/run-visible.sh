#!/usr/bin/env bash
# Runs bench_visible's cases interleaved, REPEATS times each, in a rotating
# order, and prints the median of each case's medians and the ratios quoted
# in docs/performance.md. With OTHER_BUILD (a release build of another
# commit, with bench_visible built from this same source), each program case
# runs on both builds side by side. The drops come as the Qt desktop gets
# them (bench_visible's QT 1: a QMimeData holding a QByteArray made for each
# drop, read by the Qt desktop's BundleFromMimeData inside the time).
#
# Usage: bench/run-visible.sh [BUILD_DIR] [OTHER_BUILD_DIR] [REPEATS]
# (default: build/perf, none, 3). Set CORES to pin the runs (taskset -c).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/perf}"
other="${2:-}"
repeats="${3:-3}"
cores="${CORES:-}"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$(mktemp -d)"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

mib=1048576
cases=(
	"drop 1MiB-paragraph fit|drop $mib 0 1 9 1"
	"drop 1MiB-paragraph nofit|drop $mib 0 0 9 1"
	"drop 1MiB-200000-lines fit|drop $mib 200000 1 9 1"
	"drop 1MiB-200000-lines nofit|drop $mib 200000 0 9 1"
	"drop 10MiB-paragraph fit|drop $((10 * mib)) 0 1 5 1"
	"drop 10MiB-paragraph nofit|drop $((10 * mib)) 0 0 5 1"
	"drop 10MiB-200000-lines fit|drop $((10 * mib)) 200000 1 5 1"
	"drop 10MiB-200000-lines nofit|drop $((10 * mib)) 200000 0 5 1"
	"move 10000|move 10000 31"
	"move 100000|move 100000 31"
	"start 200MiB|start $((200 * mib))"
)
plain=(
	"plain 1MiB-paragraph|plain $mib 0 9"
	"plain 1MiB-200000-lines|plain $mib 200000 9"
	"plain 10MiB-paragraph|plain $((10 * mib)) 0 5"
	"plain 10MiB-200000-lines|plain $((10 * mib)) 200000 5"
)

run() { # LABEL BINARY ARGS...
	local label="$1"
	shift
	local out
	if [ -n "$cores" ]; then
		out="$(taskset -c "$cores" "$@" 2>/dev/null)"
	else
		out="$("$@" 2>/dev/null)"
	fi
	# "drop 12.3" or "start 40.1 read 38.2"
	set -- $out
	echo "$label|$2"
	[ "${3:-}" = read ] && echo "read-$label|$4"
	return 0
}

results="$(mktemp)"
for ((round = 0; round < repeats; round++)); do
	jobs=()
	for c in "${cases[@]}"; do
		jobs+=("ours ${c%%|*}|$build/bench/bench_visible ${c#*|}")
		[ -n "$other" ] && jobs+=("other ${c%%|*}|$other/bench/bench_visible ${c#*|}")
	done
	for c in "${plain[@]}"; do
		jobs+=("${c%%|*}|$build/bench/bench_visible ${c#*|}")
	done
	count=${#jobs[@]}
	for ((i = 0; i < count; i++)); do
		job="${jobs[$(((i + round * 7) % count))]}"
		# shellcheck disable=SC2086
		run "${job%%|*}" ${job#*|} >>"$results"
	done
done

python3 - "$results" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    label, value = line.rstrip("\n").split("|")
    values.setdefault(label, []).append(float(value))
median = {label: statistics.median(v) for label, v in values.items()}
for label in sorted(median):
    print(f"{label:40s} {median[label]:10.3f} ms  ({len(values[label])} runs)")
print()
for who in ("ours", "other"):
    for text in ("1MiB-paragraph", "1MiB-200000-lines", "10MiB-paragraph", "10MiB-200000-lines"):
        for fit in ("fit", "nofit"):
            key = f"{who} drop {text} {fit}"
            if key in median:
                print(f"{key:40s} / plain: {median[key] / median['plain ' + text]:.2f}")
    if f"{who} move 100000" in median:
        print(f"{who} move 100000 / 10000: {median[who + ' move 100000'] / median[who + ' move 10000']:.2f}")
    if f"{who} start 200MiB" in median:
        print(f"{who} start 200MiB / read: {median[who + ' start 200MiB'] / median['read-' + who + ' start 200MiB']:.2f}")
PY
rm -f "$results"

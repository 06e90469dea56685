#!/usr/bin/env bash
# Runs bench_save's cases (boards of 10,000, 100,000 and 10^6 clippings)
# REPEATS times each in a rotating order and prints the median of each case's
# medians. With OTHER_BUILD (a release build of another commit, with
# bench_save built from this same source), each case runs on both builds side
# by side.
#
# Usage: bench/run-save.sh [BUILD_DIR] [OTHER_BUILD_DIR] [REPEATS]
# (default: build/perf, none, 3). Set CORES to pin the runs (taskset -c).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../build/perf}"
other="${2:-}"
repeats="${3:-3}"
cores="${CORES:-}"
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR="$(mktemp -d)"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

cases=("10000|hold 10000 7" "100000|hold 100000 5" "1000000|hold 1000000 3")
results="$(mktemp)"
for ((round = 0; round < repeats; round++)); do
	jobs=()
	for c in "${cases[@]}"; do
		jobs+=("ours ${c%%|*}|$build/bench/bench_save ${c#*|}")
		[ -n "$other" ] && jobs+=("other ${c%%|*}|$other/bench/bench_save ${c#*|}")
	done
	count=${#jobs[@]}
	for ((i = 0; i < count; i++)); do
		job="${jobs[$(((i + round) % count))]}"
		# shellcheck disable=SC2086
		if [ -n "$cores" ]; then
			out="$(taskset -c "$cores" ${job#*|} 2>/dev/null)"
		else
			out="$(${job#*|} 2>/dev/null)"
		fi
		echo "${job%%|*}|${out#hold }" >>"$results"
	done
done

python3 - "$results" <<'PY'
import statistics, sys
values = {}
for line in open(sys.argv[1]):
    label, value = line.rstrip("\n").split("|")
    values.setdefault(label, []).append(float(value))
for label in sorted(values, key=lambda l: (l.split()[0], int(l.split()[1]))):
    v = values[label]
    print(f"{label:20s} {statistics.median(v):10.3f} ms  ({min(v):.3f} to {max(v):.3f}, {len(v)} runs)")
PY
rm -f "$results"

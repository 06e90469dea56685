#!/usr/bin/env bash
# The binary's command line: --help, --version and a usage error answer without
# a display and without touching the settings directory.
#
# Usage: tests/program/command-line.sh CLIPFEN VERSION
set -uo pipefail

clipfen="$1"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# No display of any kind: a binary that made its window here would fail to
# connect and abort. The settings directory must stay empty.
run() { # expected status, arguments...
	local expected="$1"
	shift
	env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$work/config" \
		timeout 10 "$clipfen" "$@" >"$work/out" 2>"$work/err"
	local status=$?
	[ "$status" -eq "$expected" ] || fail "clipfen $*: exit status $status, expected $expected"
	[ ! -e "$work/config" ] || fail "clipfen $*: the settings directory was made"
}

run 0 --version
[ "$(cat "$work/out")" = "Clipfen $version" ] || fail "--version printed '$(cat "$work/out")'"
[ ! -s "$work/err" ] || fail "--version wrote to stderr: $(cat "$work/err")"

for help in --help -h; do
	run 0 "$help"
	grep -q '^usage: clipfen' "$work/out" || fail "$help printed no usage: $(cat "$work/out")"
	[ ! -s "$work/err" ] || fail "$help wrote to stderr: $(cat "$work/err")"
done

for arguments in "--bogus" "-x" "file.txt" "--version --help" "--help extra"; do
	# shellcheck disable=SC2086 # each row is a list of arguments
	run 2 $arguments
	grep -q '^usage: clipfen' "$work/err" || fail "'$arguments' put no usage on stderr"
	[ ! -s "$work/out" ] || fail "'$arguments' wrote to stdout: $(cat "$work/out")"
done

[ "$failures" -eq 0 ] && echo "command line: all passed"
exit $((failures > 0))

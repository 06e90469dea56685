# Shared by the end-to-end scripts of both display systems (sourced through
# e2e-lib.sh or wayland-lib.sh, not run): sanitizer settings, the pass and
# fail count, and waits for lines and exits. Expects $here (the script's
# folder) to be set; sets $repo.

repo="$(cd "$here/../.." && pwd)"

# In sanitizer builds: leaks inside system libraries are suppressed, and
# ThreadSanitizer does not change exit statuses, because Qt (not built with
# it) runs its own threads, such as the accessibility bridge's D-Bus thread,
# whose locking it cannot see. Its reports are read at the end instead, and
# only races whose accesses are in this project's code fail the run.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/sanitizers.supp"
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS }exitcode=0"

failures=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# Waits (up to $3 seconds, default 5) for a line matching $2 in file $1.
wait_for_line() {
	local deadline=$((SECONDS + ${3:-5}))
	while [ $SECONDS -lt "$deadline" ]; do
		grep -q -- "$2" "$1" 2>/dev/null && return 0
		sleep 0.1
	done
	return 1
}

# Waits (up to 5 seconds) for child process $1 to end; sets exit_status to
# its status, or to "timeout".
wait_for_exit() {
	for _ in $(seq 50); do
		kill -0 "$1" 2>/dev/null || break
		sleep 0.1
	done
	if kill -0 "$1" 2>/dev/null; then
		exit_status=timeout
		return 1
	fi
	wait "$1"
	exit_status=$?
}

# Fails the run when a ThreadSanitizer report in file $1 has an access whose
# first frame past the sanitizer's own is in this project's sources.
check_tsan_reports() {
	local races
	races=$(awk -v repo="$repo/" '
		/^WARNING: ThreadSanitizer/ { report = 1; next }
		/^SUMMARY: ThreadSanitizer/ { report = 0; access = 0 }
		report && /^  (Write|Read|Atomic|Previous)/ { access = 1; next }
		report && access && /^ +#[0-9]+ / {
			if ($0 ~ /libsanitizer/) next
			if (index($0, repo) > 0) races++
			access = 0
		}
		END { print races + 0 }' "$1")
	if [ "$races" -gt 0 ]; then
		fail "ThreadSanitizer: $races races in the project's code"
		cat "$1"
	fi
}

# Prints file $1, a program's output, without the ThreadSanitizer reports in
# it (check_tsan_reports judges those): races that ThreadSanitizer sees
# inside uninstrumented libraries, such as fontconfig's start-up, are not
# the program speaking.
without_tsan_reports() {
	awk '/^WARNING: ThreadSanitizer/ { report = 1 }
		!report && !/^==================$/ && !/^ThreadSanitizer: reported/ { print }
		/^SUMMARY: ThreadSanitizer/ { report = 0 }' "$1"
}

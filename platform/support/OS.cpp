#include <OS.h>

#include <DesktopHook.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

bigtime_t system_time()
{
	if (DesktopHook* hook = DesktopHook::Current())
		return hook->Now();
	timespec now {};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	if (DesktopHook* hook = DesktopHook::Current()) {
		hook->Sleep(microseconds);
		return B_OK;
	}
	timespec remaining {};
	remaining.tv_sec = time_t(microseconds / 1000000);
	remaining.tv_nsec = long(microseconds % 1000000) * 1000;
	// A signal may cut the wait short; sleep out the rest.
	while (nanosleep(&remaining, &remaining) != 0) {
		if (errno != EINTR)
			return B_ERROR;
	}
	return B_OK;
}

unsigned available_processors()
{
#if defined(__linux__)
	cpu_set_t mask;
	CPU_ZERO(&mask);
	if (sched_getaffinity(0, sizeof(mask), &mask) == 0) {
		const int count = CPU_COUNT(&mask);
		if (count > 0)
			return unsigned(count);
	}
#endif
	return std::max(1u, std::thread::hardware_concurrency());
}

#include <OS.h>

#include <Desktop.h>

#include <cerrno>
#include <ctime>

bigtime_t system_time()
{
	if (Desktop* desktop = Desktop::Current())
		return desktop->Now();
	timespec now {};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	if (Desktop* desktop = Desktop::Current()) {
		desktop->Sleep(microseconds);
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

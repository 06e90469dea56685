/*
 * Gives monotonic time in whole microseconds: 2 s and 1999 ns become 2000001.
 */
#include "DesktopSnapshot.h"

#include <ctime>

bigtime_t DesktopClock()
{
	timespec now {};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

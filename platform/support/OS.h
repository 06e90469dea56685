// Time and waiting. Both go through the installed desktop's clock: real time on
// a real desktop, a virtual clock on the headless one (so a polling loop in a
// test advances virtual time instead of sleeping). Without a desktop they use
// the monotonic system clock.
#pragma once

#include <SupportDefs.h>

// Microseconds since an arbitrary fixed point.
bigtime_t system_time();

// Waits the given number of microseconds.
status_t snooze(bigtime_t microseconds);

// Kit extension: how many processors this process may run on (its affinity
// mask, which a container or `taskset` narrows), at least 1; the number
// online where the system does not say.
unsigned available_processors();

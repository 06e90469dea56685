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

// Kit extension: a thread that computes for long stretches asks the
// scheduler to let a thread that wakes beside it take the processor after a
// short slice of its work (0.1 ms) instead of the default of a few
// milliseconds, keeping its share and priority. The kit's window, worker and
// reading threads do, so that the display server and the window manager,
// which a starting program waits on, are not held up behind them. Does
// nothing where the system has no such setting.
void use_short_time_slices();

// Kit extension: how many processors this process may run on (its affinity
// mask, which a container or `taskset` narrows), at least 1; the number
// online where the system does not say.
unsigned available_processors();

#include <OS.h>

#include <DesktopHook.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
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

void use_short_time_slices()
{
#if defined(__linux__) && defined(SYS_sched_setattr)
	// The layout of the kernel's struct sched_attr; for the normal policy its
	// runtime is the thread's slice (Linux 6.12 on; earlier kernels ignore it).
	struct SchedAttr {
		uint32_t size;
		uint32_t policy;
		uint64_t flags;
		int32_t nice;
		uint32_t priority;
		uint64_t runtime;
		uint64_t deadline;
		uint64_t period;
	};
	constexpr uint64_t kSliceNanoseconds = 100000;
	// Only a thread of the normal policy, at the nice value it has (setting
	// the normal policy also sets the nice value).
	if (sched_getscheduler(0) != SCHED_OTHER)
		return;
	errno = 0;
	const int nice = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
	if (errno != 0)
		return;
	SchedAttr attr {};
	attr.size = sizeof(attr);
	attr.policy = SCHED_OTHER;
	attr.nice = nice;
	attr.runtime = kSliceNanoseconds;
	syscall(SYS_sched_setattr, 0, &attr, 0);
#endif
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

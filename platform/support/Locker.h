// A recursive lock, as the platform's BLocker: the thread that holds it may
// lock it again, and must unlock it as many times.
#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <mutex>
#include <thread>

class BLocker {
public:
	explicit BLocker(const char* name);
	~BLocker() = default;

	BLocker(const BLocker&) = delete;
	BLocker& operator=(const BLocker&) = delete;

	bool Lock();
	// Tries for at most the given time (B_INFINITE_TIMEOUT waits for ever).
	status_t LockWithTimeout(bigtime_t timeout);
	void Unlock();

	bool IsLocked() const; // by the calling thread
	int32 CountLocks() const;

private:
	std::recursive_timed_mutex fMutex;
	std::atomic<std::thread::id> fOwner;
	int32 fCount = 0;
};

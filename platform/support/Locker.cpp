#include <Locker.h>

#include <chrono>
#include <functional>

BLocker::BLocker(const char* /*name*/)
{
}

bool BLocker::Lock()
{
	fMutex.lock();
	fOwner.store(std::this_thread::get_id());
	++fCount;
	return true;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
	if (timeout == B_INFINITE_TIMEOUT)
		return Lock() ? B_OK : B_ERROR;
	// The deadline is on the system clock on purpose: a steady-clock wait
	// becomes pthread_mutex_clocklock, which ThreadSanitizer does not see, so
	// it would report every later unlock as unlocking an unlocked mutex.
	auto deadline
	    = std::chrono::system_clock::now() + std::chrono::microseconds(timeout < 0 ? 0 : timeout);
	if (!fMutex.try_lock() && !fMutex.try_lock_until(deadline))
		return B_TIMED_OUT;
	fOwner.store(std::this_thread::get_id());
	++fCount;
	return B_OK;
}

void BLocker::Unlock()
{
	if (!IsLocked())
		return;
	if (--fCount == 0)
		fOwner.store(std::thread::id());
	fMutex.unlock();
}

bool BLocker::IsLocked() const
{
	return fOwner.load() == std::this_thread::get_id();
}

int32 BLocker::CountLocks() const
{
	return IsLocked() ? fCount : 0;
}

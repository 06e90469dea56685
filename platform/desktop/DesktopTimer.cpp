// The default timer of a desktop: one kit thread that runs callbacks at their
// due time on the real monotonic clock.
#include <Desktop.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

class RealTimeTimer {
public:
	static RealTimeTimer& Get()
	{
		// Never destroyed: callbacks may be scheduled until the process ends.
		static RealTimeTimer* timer = new RealTimeTimer;
		return *timer;
	}

	void Schedule(bigtime_t delay, std::function<void()> callback)
	{
		const auto due
		    = std::chrono::steady_clock::now() + std::chrono::microseconds(delay < 0 ? 0 : delay);
		std::lock_guard lock(fMutex);
		fPending.emplace(due, std::move(callback));
		if (!fThread.joinable())
			fThread = std::thread([this] { Run(); });
		fCondition.notify_one();
	}

private:
	void Run()
	{
		std::unique_lock lock(fMutex);
		for (;;) {
			if (fPending.empty()) {
				fCondition.wait(lock);
				continue;
			}
			const auto due = fPending.begin()->first;
			if (std::chrono::steady_clock::now() < due) {
				fCondition.wait_until(lock, due);
				continue;
			}
			std::function<void()> callback = std::move(fPending.begin()->second);
			fPending.erase(fPending.begin());
			lock.unlock();
			callback();
			lock.lock();
		}
	}

	std::mutex fMutex;
	std::condition_variable fCondition;
	std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> fPending;
	std::thread fThread;
};

} // namespace

void Desktop::PostDelayed(bigtime_t delay, std::function<void()> callback)
{
	RealTimeTimer::Get().Schedule(delay, std::move(callback));
}

#include <TextWorker.h>

#include <OS.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct WorkerState {
	std::mutex lock;
	std::condition_variable wake;
	std::condition_variable left;
	std::vector<std::thread> threads;
	bool stopping = false;
	// The work on offer: a worker joins it while `task` is set and it has
	// not joined it yet.
	const std::function<void(size_t, size_t)>* task = nullptr;
	size_t count = 0;
	std::atomic<size_t> next {0};
	unsigned long serial = 0;
	int inside = 0; // workers running tasks of the work on offer
	std::mutex caller; // one ForEach at a time
};

WorkerState& State()
{
	static WorkerState state;
	return state;
}

void RunTasks(
    WorkerState& state, const std::function<void(size_t, size_t)>& task, size_t count, size_t share)
{
	for (size_t i; (i = state.next.fetch_add(1, std::memory_order_relaxed)) < count;)
		task(i, share);
}

void Work(WorkerState& state, const std::function<void()>& first, size_t share)
{
	use_short_time_slices();
	if (first)
		first();
	unsigned long joined = 0;
	std::unique_lock guard(state.lock);
	for (;;) {
		state.wake.wait(guard,
		    [&] { return state.stopping || (state.task != nullptr && state.serial != joined); });
		if (state.stopping)
			return;
		joined = state.serial;
		const std::function<void(size_t, size_t)>& task = *state.task;
		const size_t count = state.count;
		state.inside++;
		guard.unlock();
		RunTasks(state, task, count, share);
		guard.lock();
		if (--state.inside == 0)
			state.left.notify_all();
	}
}

// Starts a worker for the next share; the state's lock is held.
void StartThread(WorkerState& state, std::function<void()> first)
{
	const size_t share = state.threads.size() + 1;
	try {
		state.threads.emplace_back(
		    [&state, first = std::move(first), share] { Work(state, first, share); });
	} catch (const std::system_error&) {
		// No thread: the work is shared among fewer.
	}
}

} // namespace

void TextWorker::Start(std::function<void()> first)
{
	WorkerState& state = State();
	std::lock_guard guard(state.lock);
	if (state.threads.empty())
		StartThread(state, std::move(first));
}

void TextWorker::AddThread(std::function<void()> first)
{
	WorkerState& state = State();
	std::lock_guard guard(state.lock);
	const size_t shares = state.threads.size() + 2; // with the new one and the caller
	if (!state.threads.empty() && shares <= kMaxShares && shares <= available_processors())
		StartThread(state, std::move(first));
}

void TextWorker::Stop()
{
	WorkerState& state = State();
	std::vector<std::thread> threads;
	{
		std::lock_guard guard(state.lock);
		state.stopping = true;
		threads = std::move(state.threads);
		state.threads.clear();
	}
	state.wake.notify_all();
	for (std::thread& thread : threads)
		thread.join();
	std::lock_guard guard(state.lock);
	state.stopping = false;
}

bool TextWorker::ForEach(size_t count, const std::function<void(size_t, size_t)>& task)
{
	WorkerState& state = State();
	std::unique_lock caller(state.caller, std::try_to_lock);
	if (!caller.owns_lock())
		return false;
	{
		std::lock_guard guard(state.lock);
		// Stop takes the threads out as it sets `stopping`.
		if (state.threads.empty())
			return false;
		state.task = &task;
		state.count = count;
		state.next.store(0, std::memory_order_relaxed);
		state.serial++;
	}
	state.wake.notify_all();
	RunTasks(state, task, count, 0);
	// Every task is taken; workers may still be running their last ones.
	std::unique_lock guard(state.lock);
	state.task = nullptr;
	state.left.wait(guard, [&] { return state.inside == 0; });
	return true;
}

bool TextWorker::ForEach(size_t count, const std::function<void(size_t)>& task)
{
	return ForEach(
	    count, std::function<void(size_t, size_t)>([&task](size_t i, size_t) { task(i); }));
}

#include <TextWorker.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

struct WorkerState {
	std::mutex lock;
	std::condition_variable wake;
	std::condition_variable left;
	std::thread thread;
	bool stopping = false;
	// The work on offer: the worker joins it while `task` is set and it has
	// not joined it yet.
	const std::function<void(size_t)>* task = nullptr;
	size_t count = 0;
	std::atomic<size_t> next {0};
	unsigned long serial = 0;
	bool inside = false; // the worker runs tasks of the work on offer
	std::mutex caller; // one ForEach at a time
};

WorkerState& State()
{
	static WorkerState state;
	return state;
}

void RunTasks(WorkerState& state, const std::function<void(size_t)>& task, size_t count)
{
	for (size_t i; (i = state.next.fetch_add(1, std::memory_order_relaxed)) < count;)
		task(i);
}

void Work(WorkerState& state, const std::function<void()>& first)
{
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
		const std::function<void(size_t)>& task = *state.task;
		const size_t count = state.count;
		state.inside = true;
		guard.unlock();
		RunTasks(state, task, count);
		guard.lock();
		state.inside = false;
		state.left.notify_all();
	}
}

} // namespace

void TextWorker::Start(std::function<void()> first)
{
	WorkerState& state = State();
	std::lock_guard guard(state.lock);
	if (state.thread.joinable())
		return;
	try {
		state.thread = std::thread([&state, first = std::move(first)] { Work(state, first); });
	} catch (const std::system_error&) {
		// No thread: windows prepare their views as they would without one.
	}
}

void TextWorker::Stop()
{
	WorkerState& state = State();
	std::thread thread;
	{
		std::lock_guard guard(state.lock);
		state.stopping = true;
		thread = std::move(state.thread);
	}
	state.wake.notify_all();
	if (thread.joinable())
		thread.join();
	std::lock_guard guard(state.lock);
	state.stopping = false;
}

bool TextWorker::ForEach(size_t count, const std::function<void(size_t)>& task)
{
	WorkerState& state = State();
	std::unique_lock caller(state.caller, std::try_to_lock);
	if (!caller.owns_lock())
		return false;
	{
		std::lock_guard guard(state.lock);
		// Stop takes the thread out as it sets `stopping`.
		if (!state.thread.joinable())
			return false;
		state.task = &task;
		state.count = count;
		state.next.store(0, std::memory_order_relaxed);
		state.serial++;
	}
	state.wake.notify_one();
	RunTasks(state, task, count);
	// Every task is taken; the worker may still be running its last one.
	std::unique_lock guard(state.lock);
	state.task = nullptr;
	state.left.wait(guard, [&] { return !state.inside; });
	return true;
}

#include <SettingsWriter.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds a job on the writer's thread until the test opens it.
class Gate {
public:
	void Enter()
	{
		std::unique_lock<std::mutex> lock(fLock);
		fEntered = true;
		fChanged.notify_all();
		fChanged.wait(lock, [this] { return fOpen; });
	}
	bool WaitEntered()
	{
		std::unique_lock<std::mutex> lock(fLock);
		return fChanged.wait_for(lock, std::chrono::seconds(10), [this] { return fEntered; });
	}
	void Open()
	{
		std::lock_guard<std::mutex> lock(fLock);
		fOpen = true;
		fChanged.notify_all();
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	bool fEntered = false;
	bool fOpen = false;
};

// The jobs that ran, in order.
class Ran {
public:
	void Add(const char* job)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fJobs.emplace_back(job);
	}
	std::vector<std::string> Jobs()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fJobs;
	}

private:
	std::mutex fLock;
	std::vector<std::string> fJobs;
};

size_t CountThreads()
{
	size_t count = 0;
	for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
		count++;
	return count;
}

// The number of threads once a thread just joined has left the list: a
// join returns when the thread's task has cleared its id, a moment before
// the kernel takes the task off /proc/self/task. Waits up to a second for
// `expected`; without it, until three counts in a row agree.
size_t SettledThreads(std::optional<size_t> expected = std::nullopt)
{
	size_t count = CountThreads();
	int same = 0;
	for (int i = 0; i < 200; i++) {
		if (expected ? count == *expected : same == 2)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
		const size_t next = CountThreads();
		same = next == count ? same + 1 : 0;
		count = next;
	}
	return count;
}

using Jobs = std::vector<std::string>;

TEST(SettingsWriterTest, ANewerWaitingJobReplacesTheOlderAndRunsAfterTheRunningOne)
{
	SettingsWriter writer;
	// A sanitizer's runtime starts a thread of its own with the first one.
	std::thread([] {}).join();
	const size_t threads = SettledThreads();
	Gate gate;
	Ran ran;
	writer.Submit([&] {
		gate.Enter();
		ran.Add("running");
	});
	ASSERT_TRUE(gate.WaitEntered());
	EXPECT_EQ(CountThreads(), threads + 1);
	writer.Submit([&] { ran.Add("older"); });
	writer.Submit([&] { ran.Add("newer"); });
	gate.Open();
	writer.Wait(SettingsWriter::WaitingJob::Run);
	EXPECT_EQ(ran.Jobs(), (Jobs {"running", "newer"}));
	// The thread lives only while there is something to write.
	EXPECT_EQ(SettledThreads(threads), threads);

	writer.Submit([&] { ran.Add("later"); });
	writer.Wait(SettingsWriter::WaitingJob::Run);
	EXPECT_EQ(ran.Jobs(), (Jobs {"running", "newer", "later"}));
	EXPECT_EQ(SettledThreads(threads), threads);
}

TEST(SettingsWriterTest, WaitingToWriteSomethingNewerDropsTheWaitingJobOnly)
{
	SettingsWriter writer;
	Gate gate;
	Ran ran;
	writer.Submit([&] {
		gate.Enter();
		ran.Add("running");
	});
	ASSERT_TRUE(gate.WaitEntered());
	writer.Submit([&] { ran.Add("waiting"); });
	std::thread opener([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		gate.Open();
	});
	// Returns only once the running job is done.
	writer.Wait(SettingsWriter::WaitingJob::Drop);
	EXPECT_EQ(ran.Jobs(), (Jobs {"running"}));
	opener.join();
}

// What is discarded is freed on the writer's thread, after the job that
// runs, and neither a newer job nor a waiting one dropped drops it.
TEST(SettingsWriterTest, DiscardedThingsAreFreedOnTheWritersThreadAndNeverDropped)
{
	SettingsWriter writer;
	Gate gate;
	Ran ran;
	std::mutex lock;
	std::vector<std::thread::id> freedOn;
	auto garbage = [&](const char* name) {
		return std::shared_ptr<void>(new int(0), [&, name](void* item) {
			delete static_cast<int*>(item);
			ran.Add(name);
			std::lock_guard<std::mutex> guard(lock);
			freedOn.push_back(std::this_thread::get_id());
		});
	};
	// With nothing to write, a discard starts the thread itself.
	writer.Discard(garbage("alone"));
	writer.Wait(SettingsWriter::WaitingJob::Run);
	EXPECT_EQ(ran.Jobs(), (Jobs {"alone"}));

	writer.Submit([&] {
		gate.Enter();
		ran.Add("running");
	});
	ASSERT_TRUE(gate.WaitEntered());
	writer.Discard(garbage("discarded"));
	writer.Submit([&] { ran.Add("waiting"); });
	std::thread opener([&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		gate.Open();
	});
	writer.Wait(SettingsWriter::WaitingJob::Drop);
	opener.join();
	EXPECT_EQ(ran.Jobs(), (Jobs {"alone", "running", "discarded"}));
	std::lock_guard<std::mutex> guard(lock);
	ASSERT_EQ(freedOn.size(), 2u);
	for (const std::thread::id& thread : freedOn)
		EXPECT_NE(thread, std::this_thread::get_id());
}

} // namespace

/*
 * Feeds jobs and garbage to one worker loop, with fLock guarding the state they share. Run clears
 * fRunning under the same lock that showed it nothing was left, so a submission either reaches the
 * live loop or starts a new thread.
 */
#include "SettingsWriter.h"

#include <Looper.h>

#include <utility>

SettingsWriter::~SettingsWriter()
{
	Wait(WaitingJob::Run);
}

SettingsWriter& SettingsWriter::Default()
{
	static SettingsWriter writer;
	return writer;
}

void SettingsWriter::Submit(std::function<void()> job)
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fRunning) {
		fWaiting = std::move(job);
		return;
	}
	StartLocked(std::move(job));
}

void SettingsWriter::Discard(std::shared_ptr<void> garbage)
{
	std::lock_guard<std::mutex> lock(fLock);
	fDiscarded.push_back(std::move(garbage));
	if (!fRunning)
		StartLocked(nullptr);
}

void SettingsWriter::StartLocked(std::function<void()> job)
{
	// The thread of the last jobs has left its loop, or is about to.
	if (fThread.joinable())
		fThread.join();
	fRunning = true;
	BLooper::WorkHandedOff();
	fThread = std::thread(&SettingsWriter::Run, this, std::move(job));
}

void SettingsWriter::Run(std::function<void()> job)
{
	for (;;) {
		if (job)
			job();
		// Releases what the finished job captured before the lock is taken.
		job = nullptr;
		std::vector<std::shared_ptr<void>> discarded;
		{
			std::lock_guard<std::mutex> lock(fLock);
			discarded.swap(fDiscarded);
			if (discarded.empty() && !fWaiting) {
				fRunning = false;
				BLooper::WorkDone();
				fIdle.notify_all();
				return;
			}
			job = std::exchange(fWaiting, nullptr);
		}
		// Freed outside the lock, so that a submission need not wait.
		discarded.clear();
	}
}

void SettingsWriter::Wait(WaitingJob waiting)
{
	std::unique_lock<std::mutex> lock(fLock);
	if (waiting == WaitingJob::Drop)
		fWaiting = nullptr;
	// Joining with the lock held cannot deadlock: once fRunning is false, Run never takes the lock
	// again.
	fIdle.wait(lock, [this] { return !fRunning; });
	if (fThread.joinable())
		fThread.join();
}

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
		job();
		job = nullptr;
		std::lock_guard<std::mutex> lock(fLock);
		if (!fWaiting) {
			fRunning = false;
			BLooper::WorkDone();
			fIdle.notify_all();
			return;
		}
		job = std::exchange(fWaiting, nullptr);
	}
}

void SettingsWriter::Wait(WaitingJob waiting)
{
	std::unique_lock<std::mutex> lock(fLock);
	if (waiting == WaitingJob::Drop)
		fWaiting = nullptr;
	fIdle.wait(lock, [this] { return !fRunning; });
	if (fThread.joinable())
		fThread.join();
}

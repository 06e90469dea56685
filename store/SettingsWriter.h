// SettingsWriter: the one thread that writes the settings file while the
// program runs, so that flattening and writing a large board keeps no window
// waiting.
//
// Model: Submit and Discard may be called from any thread. Jobs run one at a
// time on the writer's thread, which exists only while a job runs or waits,
// or something handed to Discard waits to be freed, and ends when none is
// left. A job submitted while another runs waits for it; a later submission
// replaces a job still waiting (a newer save supersedes an older one not yet
// begun), never one that runs, so an older save is never written after a
// newer one. From Submit until the last job is done the writer counts as a
// busy looper (BLooper::WorkHandedOff), so the headless desktop's idle waits
// include it. A job must not wait for a looper: it may post to one.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class SettingsWriter {
public:
	SettingsWriter() = default;
	SettingsWriter(const SettingsWriter&) = delete;
	SettingsWriter& operator=(const SettingsWriter&) = delete;
	// Waits for the jobs, running the one waiting.
	~SettingsWriter();

	// The program's writer.
	static SettingsWriter& Default();

	void Submit(std::function<void()> job);
	// Hands the writer's thread something to free after its jobs: large
	// stores and boards take tens of milliseconds to give back, which a
	// window's thread need not spend. Nothing handed over is ever dropped.
	void Discard(std::shared_ptr<void> garbage);

	enum class WaitingJob { Run, Drop };
	// Returns once no job runs or waits: the job waiting is run, or dropped
	// by an owner about to write something newer itself.
	void Wait(WaitingJob waiting);

private:
	// Starts the writer's thread on `job` (none: only what is discarded).
	void StartLocked(std::function<void()> job);
	void Run(std::function<void()> job);

	std::mutex fLock;
	std::condition_variable fIdle;
	std::function<void()> fWaiting;
	std::vector<std::shared_ptr<void>> fDiscarded;
	bool fRunning = false;
	std::thread fThread;
};

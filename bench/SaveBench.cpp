// How long an autosave holds the board's window: one case per process,
// printing "hold median_ms" over its rounds, for bench/run-save.sh to run
// side by side with another build of the program.
//
//   bench_save hold CLIPPINGS ROUNDS  a board restored with that many
//       clippings of 200 bytes asked for its autosave (kSaveSettingsRequested)
//       ROUNDS times; each round's figure is the longest round trip of a
//       message to the window while the save runs, until the settings file
//       has been replaced
//
//   bench_save trace CLIPPINGS  a board restored with that many clippings,
//       the program started as the binary starts it (the settings read
//       ahead), then a drop of 1 MiB released 100 ms after the first frame,
//       while the covered clippings are built, an autosave, a drop of 1 MiB
//       released during the autosave's snapshot, one of 10 MiB released
//       while the writer writes, and one of 10 MiB on the idle board; prints
//       the time from the program's start to its first frame and the longest
//       round trip of each phase: the restore's before the first frame (from
//       the window's creation until its first frame is out), and after it,
//       while the covered clippings are built, until the first drop; the
//       first drop's from its release until the window is idle, and that
//       time itself (the rest of the restore)
//
// A message the window's thread is asked to answer every 50 us waits at most
// as long as the longest handling of another message plus its own; it takes
// its turn in the window's queue as a drop or a key would. The program runs as it does for a user
// (clipfen_main on its own thread, on the headless desktop, in a temporary
// settings directory).
#include "BenchProgram.h"

#include <Application.h>
#include <CLFNView.h>
#include <ClipfenMain.h>
#include <Message.h>
#include <Messenger.h>
#include <MimeTranslation.h>
#include <Window.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string gDirectory;

double Ms(Clock::duration duration)
{
	return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

std::string SettingsPath()
{
	return gDirectory + "/Clipfen_prefs";
}

// A board of `count` clippings of 150 x 100 at random places, each 200 bytes
// of words, saved with autosave on.
void WriteBoard(int count)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 850, 650));
	settings.AddBool("saveData", true);
	settings.AddBool("textOpt", false);
	std::mt19937 random(7);
	std::uniform_real_distribution<float> x(0, 650);
	std::uniform_real_distribution<float> y(0, 500);
	const std::string words = "clipping board of dropped text and its styles ";
	std::string text;
	while (text.size() < 200)
		text += words;
	text.resize(200);
	for (int i = 0; i < count; i++) {
		const std::string index = std::to_string(i);
		const float left = x(random);
		const float top = y(random);
		settings.AddRect(("F" + index).c_str(), BRect(left, top, left + 149, top + 99));
		settings.AddString(("S" + index).c_str(), text.c_str());
	}
	settings.AddInt32("Total", count);
	WriteSettingsFile(SettingsPath(), settings);
}

ino_t SettingsInode()
{
	struct stat info;
	return stat(SettingsPath().c_str(), &info) == 0 ? info.st_ino : 0;
}

BWindow* MainWindow(int32 token)
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		BWindow* window = dynamic_cast<BWindow*>(be_app->WindowAt(i));
		if (window != nullptr && window->LooperToken() == token)
			return window;
	}
	return nullptr;
}

// Sends the window a message to answer every 50 us on its own thread and
// keeps the longest round trip, until Stop.
class Probe {
public:
	explicit Probe(BWindow* window)
	    : fThread([this, window] {
		      const BMessenger messenger(window);
		      while (!fStop) {
			      const auto start = Clock::now();
			      BMessage reply;
			      if (messenger.SendMessage('ping', &reply) != B_OK)
				      std::abort();
			      fLongest = std::max(fLongest.load(), Ms(Clock::now() - start));
			      std::this_thread::sleep_for(std::chrono::microseconds(50));
		      }
	      })
	{
	}
	~Probe() { Stop(); }
	double Stop()
	{
		fStop = true;
		if (fThread.joinable())
			fThread.join();
		return fLongest;
	}

private:
	std::atomic<bool> fStop = false;
	std::atomic<double> fLongest = 0;
	std::thread fThread;
};

void WaitForNewFile(ino_t before)
{
	const auto deadline = Clock::now() + std::chrono::seconds(600);
	while (SettingsInode() == before) {
		if (Clock::now() > deadline)
			std::abort();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

// The longest round trip of a message to the window from the request until
// the file is replaced (and a little after).
double HoldDuringSave(BWindow* window)
{
	const ino_t before = SettingsInode();
	Probe probe(window);
	if (BMessenger(window).SendMessage(kSaveSettingsRequested) != B_OK)
		std::abort();
	WaitForNewFile(before);
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	return probe.Stop();
}

// Waits, looking every `poll`, until the main window is shown and has
// presented its first frame; aborts after `deadline`.
std::optional<HeadlessWindowInfo> WaitForFirstFrame(
    HeadlessDesktop* desktop, Clock::time_point deadline, Clock::duration poll)
{
	std::optional<HeadlessWindowInfo> shown;
	while (!(shown = desktop->FindWindow("Clipfen")) || !shown->shown || shown->presents == 0) {
		if (Clock::now() > deadline)
			std::abort();
		std::this_thread::sleep_for(poll);
	}
	return shown;
}

int Hold(int clippings, int rounds)
{
	const BenchProgram setUp = SetUpBenchProgram("/tmp/clipfen-save-XXXXXX");
	gDirectory = setUp.directory;
	HeadlessDesktop* desktop = setUp.desktop;
	WriteBoard(clippings);

	std::future<int> program = std::async(std::launch::async, [] { return clipfen_main(); });
	const std::optional<HeadlessWindowInfo> shown = WaitForFirstFrame(
	    desktop, Clock::now() + std::chrono::seconds(600), std::chrono::milliseconds(1));
	desktop->WaitForIdle();
	BWindow* window = MainWindow(shown->token);
	if (window == nullptr)
		std::abort();

	std::vector<double> holds;
	holds.reserve(size_t(rounds));
	for (int i = 0; i < rounds; i++)
		holds.push_back(HoldDuringSave(window));
	be_app->PostMessage(B_QUIT_REQUESTED);
	program.wait();
	std::error_code error;
	std::filesystem::remove_all(gDirectory, error);
	std::printf("hold %.3f\n", Median(holds));
	return 0;
}

// Words, `bytes` long, in one paragraph.
std::string Words(size_t bytes)
{
	const std::string words = "clipping board of dropped text and its styles ";
	std::string text;
	text.reserve(bytes + words.size());
	while (text.size() < bytes)
		text += words;
	text.resize(bytes);
	return text;
}

void Drop(HeadlessDesktop* desktop, const MimeBundle& bundle, BPoint where)
{
	if (!desktop->DropMime(bundle, where))
		std::abort();
}

int Trace(int clippings)
{
	const BenchProgram setUp = SetUpBenchProgram("/tmp/clipfen-save-XXXXXX");
	gDirectory = setUp.directory;
	HeadlessDesktop* desktop = setUp.desktop;
	WriteBoard(clippings);
	const MimeBundle small {{"text/plain;charset=utf-8", Words(1 << 20)}};
	const MimeBundle large {{"text/plain;charset=utf-8", Words(10 << 20)}};

	const auto start = Clock::now();
	std::future<int> program
	    = std::async(std::launch::async, [] { return clipfen_main(clipfen_read_ahead()); });
	const auto deadline = start + std::chrono::seconds(600);
	BWindow* window = nullptr;
	while (window == nullptr) {
		if (Clock::now() > deadline)
			std::abort();
		std::this_thread::sleep_for(std::chrono::microseconds(200));
		std::optional<HeadlessWindowInfo> found = desktop->FindWindow("Clipfen");
		if (found && be_app != nullptr && be_app->Lock()) {
			window = MainWindow(found->token);
			be_app->Unlock();
		}
	}
	auto restore = std::make_unique<Probe>(window);
	const std::optional<HeadlessWindowInfo> shown
	    = WaitForFirstFrame(desktop, deadline, std::chrono::microseconds(200));
	const double firstFrame = Ms(Clock::now() - start);
	// Started before the first probe stops, which waits for its message in
	// flight: the new one's first message queues behind whatever the window
	// does right after the first frame.
	auto afterFirstFrame = std::make_unique<Probe>(window);
	const double beforeHold = restore->Stop();
	const BPoint origin = shown->frame.LeftTop() + BPoint(20, 20);

	// A drop released while the covered clippings are built.
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	auto duringRestore = std::make_unique<Probe>(window);
	const double stepsHold = afterFirstFrame->Stop();
	const auto released = Clock::now();
	Drop(desktop, small, origin);
	desktop->WaitForIdle();
	const double restoreLeft = Ms(Clock::now() - released);
	const double dropDuringRestoreHold = duringRestore->Stop();

	const double save = HoldDuringSave(window);

	// Drops released while an autosave runs: one during the snapshot's
	// steps, one while the writer's thread writes.
	ino_t before = SettingsInode();
	auto during = std::make_unique<Probe>(window);
	if (BMessenger(window).SendMessage(kSaveSettingsRequested) != B_OK)
		std::abort();
	std::this_thread::sleep_for(std::chrono::milliseconds(10));
	Drop(desktop, small, origin);
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
	Drop(desktop, large, origin + BPoint(5, 0));
	WaitForNewFile(before);
	desktop->WaitForIdle();
	const double duringHold = during->Stop();

	// The writer may still be writing the save the drops asked for.
	std::this_thread::sleep_for(std::chrono::seconds(1));
	auto idle = std::make_unique<Probe>(window);
	Drop(desktop, large, origin + BPoint(10, 0));
	desktop->WaitForIdle();
	const double idleHold = idle->Stop();

	be_app->PostMessage(B_QUIT_REQUESTED);
	program.wait();
	std::error_code error;
	std::filesystem::remove_all(gDirectory, error);
	std::printf("trace first-frame %.1f before-first-frame %.3f after-first-frame %.3f "
	            "drop-during-restore %.3f then-idle %.1f save %.3f drops-during-save %.3f "
	            "drop %.3f\n",
	    firstFrame, beforeHold, stepsHold, dropDuringRestoreHold, restoreLeft, save, duringHold,
	    idleHold);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "hold" && argc == 4)
		return Hold(std::atoi(argv[2]), std::atoi(argv[3]));
	if (mode == "trace" && argc == 3)
		return Trace(std::atoi(argv[2]));
	std::fprintf(stderr, "usage: bench_save hold CLIPPINGS ROUNDS | trace CLIPPINGS\n");
	return 2;
}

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
// A message the window's thread is asked to answer every 50 us waits at most
// as long as the longest handling of another message plus its own; it takes
// its turn in the window's queue as a drop or a key would. The program runs as it does for a user
// (clipfen_main on its own thread, on the headless desktop, in a temporary
// settings directory).
#include <Application.h>
#include <CLFNView.h>
#include <ClipfenMain.h>
#include <DataIO.h>
#include <HeadlessDesktop.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
	BMallocIO flat;
	if (settings.Flatten(&flat) != B_OK)
		std::abort();
	std::ofstream out(SettingsPath(), std::ios::binary);
	out.write(static_cast<const char*>(flat.Buffer()), std::streamsize(flat.BufferLength()));
	if (!out)
		std::abort();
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

// The longest round trip of a message to the window from the request until
// the file is replaced (and a little after).
double HoldDuringSave(BWindow* window)
{
	const ino_t before = SettingsInode();
	std::atomic<bool> stop = false;
	double longest = 0;
	std::thread probe([&] {
		const BMessenger messenger(window);
		while (!stop) {
			const auto start = Clock::now();
			BMessage reply;
			if (messenger.SendMessage('ping', &reply) != B_OK)
				std::abort();
			longest = std::max(longest, Ms(Clock::now() - start));
			std::this_thread::sleep_for(std::chrono::microseconds(50));
		}
	});
	if (BMessenger(window).SendMessage(kSaveSettingsRequested) != B_OK)
		std::abort();
	const auto deadline = Clock::now() + std::chrono::seconds(600);
	while (SettingsInode() == before) {
		if (Clock::now() > deadline)
			std::abort();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	stop = true;
	probe.join();
	return longest;
}

int Hold(int clippings, int rounds)
{
	char pattern[] = "/tmp/clipfen-save-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		std::abort();
	gDirectory = pattern;
	setenv("XDG_CONFIG_HOME", gDirectory.c_str(), 1);
	auto* desktop = new HeadlessDesktop;
	if (desktop->InitCheck() != B_OK)
		std::abort();
	Desktop::Install(desktop);
	WriteBoard(clippings);

	std::future<int> program = std::async(std::launch::async, [] { return clipfen_main(); });
	const auto deadline = Clock::now() + std::chrono::seconds(600);
	std::optional<HeadlessWindowInfo> shown;
	while (!(shown = desktop->FindWindow("Clipfen")) || !shown->shown || shown->presents == 0) {
		if (Clock::now() > deadline)
			std::abort();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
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

} // namespace

int main(int argc, char** argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "hold" && argc == 4)
		return Hold(std::atoi(argv[2]), std::atoi(argv[3]));
	std::fprintf(stderr, "usage: bench_save hold CLIPPINGS ROUNDS\n");
	return 2;
}

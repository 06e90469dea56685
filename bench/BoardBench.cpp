// Board figures, measured on the running program on the headless desktop:
// restoring and saving 10,000 clippings of 200 bytes against reading and
// writing the same settings file as a bare message, the file's size against
// the bytes it stores, a 10 MiB text dropped with fit on against the text
// view's own layout of it, and the heap held per restored clipping.
//
// The program runs as it does for a user (clipfen_main on its own thread, in a
// temporary settings directory), so that be_app is the real CLFNApp and the
// settings the board reads are the program's. Restores and saves run on
// boards in windows of the benchmark's own that are never shown: such a window
// belongs to the thread that made it, as the main window does while its
// constructor restores the board.
#include "BenchProgram.h"

#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <CLFNWindow.h>
#include <ClipfenMain.h>
#include <DataIO.h>
#include <File.h>
#include <TPreferences.h>
#include <TextView.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32 kClippings = 10000;
constexpr size_t kClippingText = 200;
constexpr size_t kDropText = size_t(10) * 1024 * 1024;
constexpr int kDropLines = 200000;

std::string gDirectory;
HeadlessDesktop* gDesktop = nullptr;
std::future<int> gProgram;

std::string SettingsPath()
{
	return gDirectory + "/Clipfen_prefs";
}

// Words separated by blanks, `bytes` long; with `lines`, split into that many
// lines of about equal length.
std::string MakeText(size_t bytes, int lines, int seed)
{
	const char* words[] = {"clipping", "board", "of", "dropped", "text", "and", "its", "styles"};
	const int paragraphs = lines > 0 ? lines : 1;
	std::string text;
	text.reserve(bytes + 16);
	int word = seed;
	for (int paragraph = 0; paragraph < paragraphs; paragraph++) {
		const size_t end = bytes * size_t(paragraph + 1) / size_t(paragraphs);
		const bool last = paragraph + 1 == paragraphs;
		while (text.size() + (last ? 0 : 10) < end) {
			text += words[(word * 5 + word / 7) % 8];
			text += ' ';
			word++;
		}
		if (!last)
			text += '\n';
	}
	text.resize(bytes);
	return text;
}

void AddSettingsKeys(BMessage* settings)
{
	settings->AddRect("Window_Rect", BRect(50, 50, 850, 650));
	settings->AddBool("enableFontAttr", true);
	settings->AddBool("saveData", true);
	settings->AddBool("textOpt", true);
	settings->AddBool("removeConfirm", false);
	settings->AddFloat("defWidth", 150);
	settings->AddFloat("defHeight", 100);
	settings->AddInt8("BG:red", int8(192));
	settings->AddInt8("BG:green", int8(192));
	settings->AddInt8("BG:blue", int8(192));
}

// The settings file of a board with 10,000 clippings of 200 bytes, as the
// program writes it.
const BMessage& BigSettings()
{
	static const BMessage settings = [] {
		BMessage message('pref');
		AddSettingsKeys(&message);
		char key[16];
		for (int32 i = 0; i < kClippings; i++) {
			const float x = float(i % 40) * 20;
			const float y = float(i / 40 % 30) * 20;
			std::snprintf(key, sizeof(key), "F%d", int(i));
			message.AddRect(key, BRect(x, y, x + 150, y + 100));
			std::snprintf(key, sizeof(key), "S%d", int(i));
			message.AddString(key, MakeText(kClippingText, 0, int(i)).c_str());
		}
		message.AddInt32("Total", kClippings);
		return message;
	}();
	return settings;
}

std::string Flat(const BMessage& message)
{
	BMallocIO buffer;
	if (message.Flatten(&buffer) != B_OK)
		std::abort();
	return std::string(static_cast<const char*>(buffer.Buffer()), buffer.BufferLength());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), std::streamsize(bytes.size()));
}

void WriteBigSettings()
{
	static const std::string bytes = Flat(BigSettings());
	WriteFile(SettingsPath(), bytes);
}

BWindow* MainWindow()
{
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (auto* window = dynamic_cast<CLFNWindow*>(be_app->WindowAt(i)))
			return window;
	}
	return nullptr;
}

// Starts the program with a board of no clippings and waits for its window.
void StartProgram()
{
	const BenchProgram program = SetUpBenchProgram("/tmp/clipfen-bench-XXXXXX");
	gDirectory = program.directory;
	gDesktop = program.desktop;
	BMessage settings('pref');
	AddSettingsKeys(&settings);
	WriteFile(SettingsPath(), Flat(settings));

	gProgram = std::async(std::launch::async, [] { return clipfen_main(); });
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	for (;;) {
		std::optional<HeadlessWindowInfo> window = gDesktop->FindWindow("Clipfen");
		if (window && window->shown && be_app != nullptr && MainWindow() != nullptr)
			break;
		if (std::chrono::steady_clock::now() > deadline)
			std::abort();
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	gDesktop->WaitForIdle();
}

void StopProgram()
{
	be_app->PostMessage(B_QUIT_REQUESTED);
	gProgram.wait();
	std::error_code error;
	std::filesystem::remove_all(gDirectory, error);
}

// A board restored from the settings file in a window of its own, never shown.
struct RestoredBoard {
	BWindow* window = nullptr;
	CLFNView* board = nullptr;

	RestoredBoard() : window(new BWindow(BRect(50, 50, 850, 650), "bench", B_TITLED_WINDOW, 0)) { }
	void Restore()
	{
		board = new CLFNView(window->Bounds());
		window->AddChild(board);
		board->RestoreView();
		// The window never runs, so the clippings the restore left for
		// after the first frame are built here; the time counts.
		board->FinishRestore();
	}
	// Destroys the board, which saves its clippings, and the window.
	~RestoredBoard()
	{
		window->Lock();
		window->Quit();
	}
};

// With `freshHeap`, each round starts with the heap's free memory handed back
// to the kernel, so that what the round allocates is faulted in anew, as in a
// program just started.
void RestoreView(benchmark::State& state, bool freshHeap)
{
	WriteBigSettings();
	for (auto _ : state) {
		state.PauseTiming();
		auto* restored = new RestoredBoard;
		if (freshHeap)
			malloc_trim(0);
		state.ResumeTiming();
		restored->Restore();
		state.PauseTiming();
		if (restored->board->clipList->CountItems() != kClippings)
			state.SkipWithError("not every clipping was restored");
		delete restored;
		WriteBigSettings();
		state.ResumeTiming();
	}
}

void BM_RestoreView(benchmark::State& state)
{
	RestoreView(state, false);
}
BENCHMARK(BM_RestoreView)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestoreViewFreshHeap(benchmark::State& state)
{
	RestoreView(state, true);
}
BENCHMARK(BM_RestoreViewFreshHeap)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the store's constructor does at least: read the file and unflatten it.
void ReadAndUnflatten(benchmark::State& state, bool freshHeap)
{
	WriteBigSettings();
	for (auto _ : state) {
		if (freshHeap) {
			state.PauseTiming();
			malloc_trim(0);
			state.ResumeTiming();
		}
		BFile file(SettingsPath().c_str(), B_READ_ONLY);
		BMessage message;
		if (message.Unflatten(&file) != B_OK)
			state.SkipWithError("unreadable");
		benchmark::DoNotOptimize(message.CountNames(B_ANY_TYPE));
	}
	state.counters["file_bytes"] = double(std::filesystem::file_size(SettingsPath()));
	state.counters["file_per_payload"] = double(std::filesystem::file_size(SettingsPath()))
	    / double(kClippings * (kClippingText + sizeof(BRect)));
}

void BM_ReadAndUnflatten(benchmark::State& state)
{
	ReadAndUnflatten(state, false);
}
BENCHMARK(BM_ReadAndUnflatten)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndUnflattenFreshHeap(benchmark::State& state)
{
	ReadAndUnflatten(state, true);
}
BENCHMARK(BM_ReadAndUnflattenFreshHeap)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the restore cannot do without: 10,000 text views of a clipping's size
// and font given the same texts (made and laid out, not attached).
void BM_TextViewsAlone(benchmark::State& state)
{
	std::vector<std::string> texts;
	texts.reserve(kClippings);
	for (int32 i = 0; i < kClippings; i++)
		texts.push_back(MakeText(kClippingText, 0, int(i)));
	BFont font(be_plain_font);
	font.SetSize(10);
	std::vector<BTextView*> views(texts.size());
	for (auto _ : state) {
		for (size_t i = 0; i < texts.size(); i++) {
			views[i] = new BTextView(BRect(0, 0, 150, 100), "clip", clipping_text_rect(150, 100),
			    B_FOLLOW_NONE, B_WILL_DRAW);
			views[i]->SetFontAndColor(&font, B_FONT_ALL, nullptr);
			views[i]->SetText(texts[i].data(), int32(texts[i].size()), nullptr);
		}
		state.PauseTiming();
		for (BTextView* view : views)
			delete view;
		state.ResumeTiming();
	}
}
BENCHMARK(BM_TextViewsAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The autosave's and the close's save: the settings keys and the clipping
// keys into an emptied store, written atomically when the store is deleted.
void BM_SaveClippingKeys(benchmark::State& state)
{
	WriteBigSettings();
	RestoredBoard restored;
	restored.Restore();
	for (auto _ : state) {
		auto* prefs = new TPreferences(kClipfenSettingsName);
		prefs->MakeEmpty();
		prefs->what = 'pref';
		AddSettingsKeys(prefs);
		restored.board->AddClippingKeys(prefs);
		delete prefs;
	}
}
BENCHMARK(BM_SaveClippingKeys)->Unit(benchmark::kMillisecond)->UseRealTime();

// The board's destructor at a close: it reopens the file the close has just
// written (holding every clipping), sets the keys again, writes the file and
// destroys the clippings.
void BM_SaveBoardDestructor(benchmark::State& state)
{
	for (auto _ : state) {
		state.PauseTiming();
		WriteBigSettings();
		auto* restored = new RestoredBoard;
		restored->Restore();
		restored->window->RemoveChild(restored->board);
		state.ResumeTiming();
		delete restored->board;
		state.PauseTiming();
		delete restored;
		state.ResumeTiming();
	}
}
BENCHMARK(BM_SaveBoardDestructor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference for both saves: flatten the same message and write it to a
// file, synced to disk as the atomic write syncs its new file.
void BM_FlattenAndWrite(benchmark::State& state)
{
	const BMessage& settings = BigSettings();
	const std::string path = gDirectory + "/plain_copy";
	for (auto _ : state) {
		const ssize_t size = settings.FlattenedSize();
		std::string bytes(size_t(size), '\0');
		if (settings.Flatten(bytes.data(), size) != B_OK)
			state.SkipWithError("flatten failed");
		const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())
		    || ::fsync(fd) != 0)
			state.SkipWithError("write failed");
		::close(fd);
	}
}
BENCHMARK(BM_FlattenAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& DropText()
{
	static const std::string text = MakeText(kDropText, kDropLines, 0);
	return text;
}

// A 10 MiB text from another program dropped on the board with fit on, until
// the main window is at rest again (the clipping made, fitted and drawn).
void BM_DropLargeText(benchmark::State& state)
{
	BWindow* window = MainWindow();
	const BRect frame = gDesktop->FindWindow("Clipfen")->frame;
	const MimeBundle bundle {{"text/plain;charset=utf-8", DropText()}};
	for (auto _ : state) {
		if (!gDesktop->DropMime(bundle, BPoint(frame.left + 20, frame.top + 20)))
			state.SkipWithError("no drop");
		gDesktop->WaitForIdle();
		state.PauseTiming();
		window->Lock();
		auto* board = static_cast<CLFNView*>(window->FindView("CLFNView"));
		CLFNTextView* clipping = clipping_at(board, board->clipList->CountItems() - 1);
		if (clipping == nullptr || clipping->TextLength() != int32(kDropText)
		    || !clipfen_settings().textOpt)
			state.SkipWithError("the drop made no fitted clipping");
		if (clipping != nullptr) {
			board->clipList->RemoveItem(clipping);
			board->RemoveChild(clipping);
			delete clipping;
		}
		window->Unlock();
		gDesktop->WaitForIdle();
		state.ResumeTiming();
	}
}
BENCHMARK(BM_DropLargeText)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the text view's own work on the same text, in a view of a
// default clipping's size and font.
void BM_TextViewLayout(benchmark::State& state)
{
	auto* view = new BTextView(
	    BRect(0, 0, 150, 100), "clip", clipping_text_rect(150, 100), B_FOLLOW_NONE, B_WILL_DRAW);
	view->MakeEditable(false);
	view->MakeSelectable(false);
	BFont font(be_plain_font);
	font.SetSize(10);
	view->SetFontAndColor(&font, B_FONT_ALL, nullptr);
	const std::string& text = DropText();
	for (auto _ : state) {
		view->SetText(text.data(), int32(text.size()), nullptr);
		benchmark::DoNotOptimize(view->TextHeight(0, view->CountLines() - 1));
	}
	delete view;
}
BENCHMARK(BM_TextViewLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t HeapInUse()
{
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
}

// Heap held per restored clipping: the growth around a restore of 10,000,
// after one restore has warmed the caches.
void BM_MemoryPerClipping(benchmark::State& state)
{
	WriteBigSettings();
	{
		RestoredBoard warm;
		warm.Restore();
	}
	double perClipping = 0;
	for (auto _ : state) {
		WriteBigSettings();
		auto* restored = new RestoredBoard;
		malloc_trim(0);
		const size_t before = HeapInUse();
		restored->Restore();
		const size_t after = HeapInUse();
		perClipping = (double(after) - double(before)) / kClippings;
		delete restored;
	}
	state.counters["bytes_per_clipping"] = perClipping;
}
BENCHMARK(BM_MemoryPerClipping)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
	// Fixed thresholds keep the heap's memory mapped from round to round, so
	// that a round's figure does not hang on what lies at the top of the heap
	// when the allocator trims it; the "FreshHeap" benchmarks give the memory
	// back before each round instead.
	mallopt(M_MMAP_THRESHOLD, 64 << 20);
	mallopt(M_TRIM_THRESHOLD, 256 << 20);
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	StartProgram();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	StopProgram();
	return 0;
}

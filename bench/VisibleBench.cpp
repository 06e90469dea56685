// What shows against what is there: one case per process, each printing
// "case median_ms" over its rounds, for bench/run-visible.sh to interleave
// with the plain Qt target and another build of the program.
//
//   bench_visible drop BYTES LINES FIT ROUNDS [QT]  text dropped from
//       another program (one paragraph when LINES is 0) until the window is
//       idle again: the clipping made, fitted when FIT is 1, and drawn. The
//       other program's bundle is made once and shared by every drop; with
//       QT 1 each drop comes as the Qt desktop gets it: a QMimeData holding a
//       QByteArray made for that drop (as an X transfer makes one), made
//       before the time, then turned into the bundle by the Qt desktop's
//       BundleFromMimeData inside it
//   bench_visible plain BYTES LINES ROUNDS     the same text dropped on the
//       plain Qt target (PlainDropTarget.h): a QMimeData with a QByteArray
//       made for each drop before the time, as for QT 1, then from the
//       target's drop until its window is painted
//   bench_visible move CLIPPINGS ROUNDS        the top-most clipping of a
//       board of that many dragged by 5 pixels and dropped, from the press
//       until the window is idle again (hit test, drag, drop, repaint)
//   bench_visible start BYTES                  a start restoring one clipping
//       of that many bytes, until the window's first frame, and reading and
//       unflattening the same settings file alone
//   bench_visible memory BYTES LINES ROUNDS [COPY]  the same text dropped
//       ROUNDS times, fit on; the growth of the heap in use and of the
//       resident memory across each drop, once the window is idle again, as
//       a multiple of the text's size (the first drop's and the median of the
//       others); QT as for drop, the QByteArray made after the first figure
//       of the drop and the QMimeData freed before the second
//
// The program runs as it does for a user (clipfen_main on its own thread, on
// the headless desktop, in a temporary settings directory); the settings file
// turns autosave off so that no save runs while a case is timed.
#include "BenchProgram.h"
#include "PlainDropTarget.h"

#include <QtDrag.h>

#include <Application.h>
#include <ClipfenMain.h>
#include <File.h>
#include <Message.h>
#include <Window.h>

#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string gDirectory;
HeadlessDesktop* gDesktop = nullptr;
std::future<int> gProgram;

double Ms(Clock::duration duration)
{
	return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

// Words separated by blanks, `bytes` long; with `lines`, that many lines.
std::string MakeText(size_t bytes, int lines)
{
	const char* words[] = {"clipping", "board", "of", "dropped", "text", "and", "its", "styles"};
	const int paragraphs = lines > 0 ? lines : 1;
	std::string text;
	text.reserve(bytes + 16);
	int word = 0;
	for (int paragraph = 0; paragraph < paragraphs; paragraph++) {
		const size_t end = bytes * size_t(paragraph + 1) / size_t(paragraphs);
		const bool last = paragraph + 1 == paragraphs;
		while (text.size() + (last ? 0 : 1) < end) {
			text += words[(word * 5 + word / 7) % 8];
			text += ' ';
			word++;
		}
		text.resize(last ? bytes : end - 1);
		if (!last)
			text += '\n';
	}
	return text;
}

std::string SettingsPath()
{
	return gDirectory + "/Clipfen_prefs";
}

void WriteSettings(const BMessage& settings)
{
	WriteSettingsFile(SettingsPath(), settings);
}

BMessage Settings(bool fit)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 850, 650));
	settings.AddBool("saveData", false);
	settings.AddBool("textOpt", fit);
	return settings;
}

void MakeDirectory()
{
	const BenchProgram program = SetUpBenchProgram("/tmp/clipfen-visible-XXXXXX");
	gDirectory = program.directory;
	gDesktop = program.desktop;
}

// Starts the program on the settings written and waits for `frames` of its
// window; the time until then.
double StartProgram(uint64 frames = 1)
{
	const auto start = Clock::now();
	gProgram = std::async(std::launch::async, [] { return clipfen_main(); });
	const auto deadline = start + std::chrono::seconds(600);
	for (;;) {
		std::optional<HeadlessWindowInfo> window = gDesktop->FindWindow("Clipfen");
		if (window && window->shown && window->presents >= frames)
			break;
		if (Clock::now() > deadline)
			std::abort();
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	const double elapsed = Ms(Clock::now() - start);
	gDesktop->WaitForIdle();
	return elapsed;
}

void StopProgram()
{
	be_app->PostMessage(B_QUIT_REQUESTED);
	gProgram.wait();
	std::error_code error;
	std::filesystem::remove_all(gDirectory, error);
}

BPoint BoardOrigin()
{
	return gDesktop->FindWindow("Clipfen")->frame.LeftTop();
}

constexpr const char* kTextType = "text/plain;charset=utf-8";

// What another program's drop of `text` hands a Qt program: a QByteArray
// made for this drop, in a QMimeData.
std::unique_ptr<QMimeData> OfferedMime(const std::string& text)
{
	auto mime = std::make_unique<QMimeData>();
	mime->setData(kTextType, QByteArray(text.data(), qsizetype(text.size())));
	return mime;
}

// Drops the text: from `bundle`, or from what the Qt desktop makes of
// `offered`, until the window is idle again.
void DropText(const MimeBundle& bundle, const QMimeData* offered, BPoint where)
{
	if (offered != nullptr) {
		const MimeBundle own = BundleFromMimeData(*offered);
		if (!gDesktop->DropMime(own, where))
			std::abort();
		gDesktop->WaitForIdle();
		return;
	}
	if (!gDesktop->DropMime(bundle, where))
		std::abort();
	gDesktop->WaitForIdle();
}

int Drop(size_t bytes, int lines, bool fit, int rounds, bool qt)
{
	MakeDirectory();
	WriteSettings(Settings(fit));
	StartProgram();
	const std::string text = MakeText(bytes, lines);
	const MimeBundle bundle {{kTextType, text}};
	const BPoint origin = BoardOrigin();
	std::vector<double> times;
	for (int i = 0; i < rounds; i++) {
		const std::unique_ptr<QMimeData> offered = qt ? OfferedMime(text) : nullptr;
		const auto start = Clock::now();
		DropText(bundle, offered.get(), origin + BPoint(20 + float(i % 50) * 5, 20));
		times.push_back(Ms(Clock::now() - start));
	}
	StopProgram();
	std::printf("drop %.3f\n", Median(times));
	return 0;
}

size_t HeapInUse()
{
	const struct mallinfo2 info = mallinfo2();
	return info.uordblks + info.hblkhd;
}

size_t Resident()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return size_t(std::strtoull(line.c_str() + 6, nullptr, 10)) * 1024;
	}
	return 0;
}

int Memory(size_t bytes, int lines, int rounds, bool qt)
{
	MakeDirectory();
	WriteSettings(Settings(true));
	StartProgram();
	// The bundle stands for the other program's bytes: made before the
	// first figure, so that what grows is what the drop leaves held.
	const std::string text = MakeText(bytes, lines);
	const MimeBundle bundle {{kTextType, text}};
	const BPoint origin = BoardOrigin();
	std::vector<double> heap;
	std::vector<double> resident;
	for (int i = 0; i < rounds; i++) {
		const size_t heapBefore = HeapInUse();
		const size_t residentBefore = Resident();
		std::unique_ptr<QMimeData> offered = qt ? OfferedMime(text) : nullptr;
		DropText(bundle, offered.get(), origin + BPoint(20 + float(i % 50) * 5, 20));
		offered.reset();
		heap.push_back((double(HeapInUse()) - double(heapBefore)) / double(bytes));
		resident.push_back((double(Resident()) - double(residentBefore)) / double(bytes));
	}
	StopProgram();
	const double heapFirst = heap.front();
	const double residentFirst = resident.front();
	heap.erase(heap.begin());
	resident.erase(resident.begin());
	std::printf("memory %.3f heap-first %.3f resident %.3f resident-first %.3f\n", Median(heap),
	    heapFirst, Median(resident), residentFirst);
	return 0;
}

int Plain(size_t bytes, int lines, int rounds)
{
	int argc = 1;
	char name[] = "bench_visible";
	char* argv[] = {name, nullptr};
	QGuiApplication application(argc, argv);
	const std::string text = MakeText(bytes, lines);
	std::vector<double> times;
	for (int i = 0; i < rounds; i++) {
		QImage window(800, 600, QImage::Format_RGB32);
		const std::unique_ptr<QMimeData> offered = OfferedMime(text);
		const auto start = Clock::now();
		PlainDropTarget target;
		target.Drop(*offered, QPoint(20, 20));
		target.Paint(&window);
		times.push_back(Ms(Clock::now() - start));
	}
	std::printf("plain %.3f\n", Median(times));
	return 0;
}

int Move(int clippings, int rounds)
{
	MakeDirectory();
	BMessage settings = Settings(true);
	std::mt19937 random(20261225);
	std::uniform_int_distribution<int> x(0, 640);
	std::uniform_int_distribution<int> y(0, 490);
	for (int i = 0; i < clippings; i++) {
		const float left = i + 1 == clippings ? 300 : float(x(random));
		const float top = i + 1 == clippings ? 250 : float(y(random));
		const std::string index = std::to_string(i);
		settings.AddRect(("F" + index).c_str(), BRect(left, top, left + 149, top + 99));
		settings.AddString(("S" + index).c_str(), ("clipping " + index + " of the board").c_str());
	}
	settings.AddInt32("Total", clippings);
	WriteSettings(settings);
	StartProgram();
	const BPoint origin = BoardOrigin();
	std::vector<double> times;
	float left = 300;
	for (int i = 0; i < rounds; i++) {
		const float step = i % 2 == 0 ? 5 : -5;
		const auto start = Clock::now();
		gDesktop->MoveTo(origin + BPoint(left + 40, 290));
		gDesktop->Press();
		gDesktop->WaitForIdle();
		gDesktop->MoveTo(origin + BPoint(left + 40 + step, 290));
		gDesktop->Release();
		gDesktop->WaitForIdle();
		times.push_back(Ms(Clock::now() - start));
		left += step;
	}
	// Each round must have dragged the clipping out and dropped it.
	if (gDesktop->Drags().size() != size_t(rounds))
		std::abort();
	StopProgram();
	std::printf("move %.3f\n", Median(times));
	return 0;
}

int Start(size_t bytes)
{
	MakeDirectory();
	BMessage settings = Settings(true);
	settings.AddRect("F0", BRect(10, 10, 159, 109));
	settings.AddString("S0", MakeText(bytes, 0).c_str());
	settings.AddInt32("Total", 1);
	WriteSettings(settings);
	settings.MakeEmpty();

	// Reading and unflattening alone, as the file's reader would.
	const auto readStart = Clock::now();
	{
		BFile file(SettingsPath().c_str(), B_READ_ONLY);
		BMessage read;
		if (read.Unflatten(&file) != B_OK)
			std::abort();
	}
	const double readMs = Ms(Clock::now() - readStart);
	const double startMs = StartProgram();
	StopProgram();
	std::printf("start %.3f read %.3f\n", startMs, readMs);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	auto arg = [&](int index) { return index < argc ? std::strtoll(argv[index], nullptr, 10) : 0; };
	if (mode == "drop" && (argc == 6 || argc == 7))
		return Drop(size_t(arg(2)), int(arg(3)), arg(4) != 0, int(arg(5)), arg(6) != 0);
	if (mode == "plain" && argc == 5)
		return Plain(size_t(arg(2)), int(arg(3)), int(arg(4)));
	if (mode == "move" && argc == 4)
		return Move(int(arg(2)), int(arg(3)));
	if (mode == "memory" && (argc == 5 || argc == 6) && arg(4) > 1)
		return Memory(size_t(arg(2)), int(arg(3)), int(arg(4)), arg(5) != 0);
	if (mode == "start" && argc == 3)
		return Start(size_t(arg(2)));
	std::fprintf(stderr,
	    "usage: bench_visible drop BYTES LINES FIT ROUNDS [QT] | plain BYTES LINES ROUNDS"
	    " | move CLIPPINGS ROUNDS | start BYTES | memory BYTES LINES ROUNDS [QT]\n");
	return 2;
}

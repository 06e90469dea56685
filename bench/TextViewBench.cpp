// Text view figures: laying out a 10 MiB text (one paragraph, and 200,000
// lines) against laying out the same text directly with QTextLayout, drawing
// a clipping-sized view of a 10 MiB text against a 1 KiB one, the memory the
// view holds for a 10 MiB text, and a clipping's first layout on a new thread
// against one on a thread that has laid out text before.
#include <HeadlessDesktop.h>
#include <TextView.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <QFont>
#include <QString>
#include <QTextLayout>

#include <chrono>
#include <malloc.h>
#include <string>
#include <thread>

namespace {

constexpr size_t kLargeText = size_t(10) * 1024 * 1024;
constexpr int kLineCount = 200000;
// The text rectangle of a clipping 150 pixels wide: (2, 2, 1000, 98).
constexpr float kWrapWidth = 998;

HeadlessDesktop& Desktop()
{
	static HeadlessDesktop* desktop = [] {
		auto* made = new HeadlessDesktop;
		Desktop::Install(made);
		return made;
	}();
	return *desktop;
}

// Words of varied length separated by blanks, `bytes` long; with `lines`,
// split into that many paragraphs of about equal length.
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

const std::string& OneLine()
{
	static const std::string text = MakeText(kLargeText, 0);
	return text;
}

const std::string& ManyLines()
{
	static const std::string text = MakeText(kLargeText, kLineCount);
	return text;
}

BFont ClippingFont()
{
	BFont font(be_plain_font);
	font.SetSize(10);
	return font;
}

// The reference: QTextLayout over each paragraph, lines broken at the same
// width, heights summed.
double LayOutWithQt(const std::string& text)
{
	const QFont font = ClippingFont().ToQFont();
	QTextOption option;
	option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
	double height = 0;
	size_t start = 0;
	for (;;) {
		size_t end = text.find('\n', start);
		const bool last = end == std::string::npos;
		if (last)
			end = text.size();
		QTextLayout layout(QString::fromUtf8(text.data() + start, qsizetype(end - start)), font);
		layout.setTextOption(option);
		layout.beginLayout();
		for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
			line.setLineWidth(kWrapWidth);
			height += line.height();
		}
		layout.endLayout();
		if (last)
			break;
		start = end + 1;
	}
	return height;
}

BTextView* MakeView(const std::string& text)
{
	auto* view = new BTextView(
	    BRect(0, 0, 150, 100), "clip", BRect(2, 2, 1000, 98), B_FOLLOW_NONE, B_WILL_DRAW);
	view->MakeEditable(false);
	view->MakeSelectable(false);
	const BFont font = ClippingFont();
	view->SetFontAndColor(&font);
	view->SetText(text.data(), int32(text.size()));
	return view;
}

void BM_LayoutQTextLayout(benchmark::State& state, const std::string& (*text)())
{
	Desktop();
	const std::string& bytes = text();
	for (auto _ : state)
		benchmark::DoNotOptimize(LayOutWithQt(bytes));
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_LayoutTextView(benchmark::State& state, const std::string& (*text)())
{
	Desktop();
	const std::string& bytes = text();
	BTextView* view = MakeView("");
	for (auto _ : state) {
		view->SetText(bytes.data(), int32(bytes.size()));
		benchmark::DoNotOptimize(view->TextHeight(0, view->TextLength()));
	}
	state.counters["lines"] = view->CountLines();
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
	delete view;
}

BENCHMARK_CAPTURE(BM_LayoutQTextLayout, one_line_10MiB, OneLine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayoutTextView, one_line_10MiB, OneLine)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayoutQTextLayout, lines_200000, ManyLines)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LayoutTextView, lines_200000, ManyLines)->Unit(benchmark::kMillisecond);

// The first layout of a clipping-sized text on a thread that has not used the
// font yet, against the same layout on a thread that has (Qt loads a font's
// faces and metrics for each thread).
std::string ClippingText(int seed)
{
	std::string text;
	for (int i = 0; i < 200; i++)
		text += (i % 8 == 7) ? ' ' : char('a' + (i * 7 + seed * 13) % 26);
	return text;
}

void BM_FirstLayoutOnNewThread(benchmark::State& state)
{
	Desktop();
	BTextView* warm = MakeView(ClippingText(0));
	benchmark::DoNotOptimize(warm->CountLines());
	const std::string text = ClippingText(1);
	for (auto _ : state) {
		double seconds = 0;
		std::thread thread([&] {
			BTextView* view = MakeView(text);
			const auto start = std::chrono::steady_clock::now();
			benchmark::DoNotOptimize(view->CountLines());
			seconds
			    = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
			delete view;
		});
		thread.join();
		state.SetIterationTime(seconds);
	}
	delete warm;
}
BENCHMARK(BM_FirstLayoutOnNewThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LayoutOnWarmThread(benchmark::State& state)
{
	Desktop();
	BTextView* warm = MakeView(ClippingText(0));
	benchmark::DoNotOptimize(warm->CountLines());
	const std::string text = ClippingText(1);
	for (auto _ : state) {
		BTextView* view = MakeView(text);
		benchmark::DoNotOptimize(view->CountLines());
		delete view;
	}
	delete warm;
}
BENCHMARK(BM_LayoutOnWarmThread)->Unit(benchmark::kMicrosecond);

// Drawing a 150 x 100 clipping's view of the text, with its window locked.
void BM_DrawClipping(benchmark::State& state)
{
	Desktop();
	const size_t bytes = size_t(state.range(0));
	const std::string text = bytes == kLargeText ? OneLine() : MakeText(bytes, 0);
	auto* window = new BWindow(BRect(100, 100, 400, 300), "bench", B_TITLED_WINDOW, 0);
	BTextView* view = MakeView(text);
	window->AddChild(view);
	window->Show();
	window->Lock();
	window->UpdateIfNeeded();
	for (auto _ : state) {
		view->Invalidate();
		window->UpdateIfNeeded();
	}
	// A text shorter than the box fills only some of its lines, and each
	// update draws only the lines there are.
	state.counters["lines_drawn"] = view->LineAt(BPoint(2, 98)) + 1;
	window->Quit();
}
BENCHMARK(BM_DrawClipping)
    ->Arg(1024)
    ->Arg(int64_t(64) * 1024)
    ->Arg(int64_t(kLargeText))
    ->ArgName("bytes")
    ->Unit(benchmark::kMicrosecond);

// Heap held by a view of a 10 MiB text, the text included, measured as the
// change in allocated bytes around making the view.
void BM_MemoryTextView(benchmark::State& state)
{
	Desktop();
	const std::string& text = OneLine();
	double held = 0;
	double table = 0;
	for (auto _ : state) {
		const size_t before = mallinfo2().uordblks;
		BTextView* view = MakeView(text);
		const size_t after = mallinfo2().uordblks;
		held = double(after - before);
		table = double(view->LayoutMemoryUsage());
		delete view;
	}
	state.counters["held_bytes"] = held;
	state.counters["line_table_bytes"] = table;
	state.counters["held_per_text_byte"] = held / double(text.size());
}
BENCHMARK(BM_MemoryTextView)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

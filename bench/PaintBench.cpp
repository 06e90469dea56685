// Painting figures: the window's update after one clipping moved by a few
// pixels, on a board of 1,000 overlapping clippings against a board of 10
// (and 100, to see the trend). The damage is the same on every board: the
// moved clipping sits at the same place, top-most, as the board puts a
// clipping it drags, and moves by 3 pixels to the right and back.
//
// The window is a real one, shown on the headless desktop, holding a board
// (a grey B_WILL_DRAW view of the main window's shape) with the program's
// clippings (CLFNTextView, 150 x 100, about 200 bytes of text each) placed
// at random within 600 x 500, so that every pixel is covered by many of
// them on the large board. Each iteration locks the window, moves the
// clipping and times BWindow::UpdateIfNeeded, which paints the damage and
// publishes the frame; only that call is timed.
//
// After the runs, the reporter prints the median of each board, the ratio
// of the 1,000-clipping board to the 10-clipping one, and the same ratio less
// the copy of the published frame that every update makes whatever its damage.
#include <CLFNTextView.h>
#include <HeadlessDesktop.h>
#include <View.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kBoardWidth = 600;
constexpr float kBoardHeight = 500;
constexpr float kClippingWidth = 150;
constexpr float kClippingHeight = 100;
constexpr size_t kClippingText = 200;
constexpr float kStep = 3;

HeadlessDesktop& Desktop()
{
	static HeadlessDesktop* desktop = [] {
		auto* made = new HeadlessDesktop;
		if (made->InitCheck() != B_OK)
			std::abort();
		Desktop::Install(made);
		return made;
	}();
	return *desktop;
}

// About `bytes` of words separated by blanks, different for each seed.
std::string MakeText(size_t bytes, int seed)
{
	const char* words[] = {"clipping", "board", "of", "dropped", "text", "and", "its", "styles"};
	std::string text;
	for (int word = seed; text.size() < bytes; word++) {
		text += words[(word * 5 + word / 7) % 8];
		text += ' ';
	}
	text.resize(bytes);
	return text;
}

// The program's clipping, counting the calls of its Draw hook.
class CountingClipping : public CLFNTextView {
public:
	CountingClipping(BRect frame, const char* name, int64_t* draws)
	    : CLFNTextView(frame, name,
	        clipping_text_rect(frame.right - frame.left, frame.bottom - frame.top), B_FOLLOW_NONE,
	        B_WILL_DRAW),
	      fDraws(draws)
	{
	}
	void Draw(BRect updateRect) override
	{
		(*fDraws)++;
		CLFNTextView::Draw(updateRect);
	}

private:
	int64_t* fDraws;
};

// A clipping as the board makes one: read-only, its font set before its text.
CountingClipping* MakeClipping(BRect frame, int seed, int64_t* draws)
{
	char name[16];
	std::snprintf(name, sizeof(name), "%d", seed);
	auto* clipping = new CountingClipping(frame, name, draws);
	clipping->MakeEditable(false);
	clipping->MakeSelectable(false);
	BFont font(be_plain_font);
	font.SetSize(10);
	clipping->SetFontAndColor(&font, B_FONT_ALL, nullptr);
	const std::string text = MakeText(kClippingText, seed);
	clipping->SetText(text.data(), int32(text.size()), nullptr);
	return clipping;
}

void BM_PaintMovedClipping(benchmark::State& state)
{
	Desktop();
	const int clippings = int(state.range(0));
	int64_t draws = 0;

	auto* window = new BWindow(BRect(50, 50, 50 + kBoardWidth, 50 + kBoardHeight), "bench",
	    B_TITLED_WINDOW, B_NOT_RESIZABLE);
	auto* board = new BView(
	    BRect(0, 0, kBoardWidth, kBoardHeight), "board", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	board->SetViewColor(192, 192, 192);
	window->AddChild(board);

	// The same seed on every board, so the small board's clippings are the
	// first of the large one's.
	std::mt19937 random(20261222);
	std::uniform_int_distribution<int> x(0, int(kBoardWidth - kClippingWidth));
	std::uniform_int_distribution<int> y(0, int(kBoardHeight - kClippingHeight));
	for (int i = 0; i < clippings - 1; i++) {
		const float left = float(x(random));
		const float top = float(y(random));
		board->AddChild(MakeClipping(
		    BRect(left, top, left + kClippingWidth, top + kClippingHeight), i, &draws));
	}
	const float left = 220;
	const float top = 200;
	CountingClipping* moved = MakeClipping(
	    BRect(left, top, left + kClippingWidth, top + kClippingHeight), clippings - 1, &draws);
	board->AddChild(moved);

	window->Show();
	window->Lock();
	window->UpdateIfNeeded();
	window->Unlock();
	Desktop().WaitForIdle();

	draws = 0;
	float dx = kStep;
	for (auto _ : state) {
		window->Lock();
		moved->MoveTo(moved->frameRect.left + dx, moved->frameRect.top);
		dx = -dx;
		const auto start = std::chrono::steady_clock::now();
		window->UpdateIfNeeded();
		const auto end = std::chrono::steady_clock::now();
		window->Unlock();
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}
	state.counters["draws_per_update"]
	    = benchmark::Counter(double(draws) / double(state.iterations()));

	window->Lock();
	window->Quit();
	Desktop().WaitForIdle();
}
BENCHMARK(BM_PaintMovedClipping)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->ArgName("clippings")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The copy an update makes of the whole published frame (601 x 501 pixels
// here) when the desktop still holds the frame before it; otherwise the
// update copies only the last update's damage into that older frame.
void BM_CopyPublishedFrame(benchmark::State& state)
{
	QImage backing(
	    int(kBoardWidth) + 1, int(kBoardHeight) + 1, QImage::Format_ARGB32_Premultiplied);
	backing.fill(Qt::white);
	for (auto _ : state) {
		QImage published = backing;
		const auto start = std::chrono::steady_clock::now();
		backing.detach();
		const auto end = std::chrono::steady_clock::now();
		benchmark::DoNotOptimize(backing.bits());
		state.SetIterationTime(std::chrono::duration<double>(end - start).count());
	}
}
BENCHMARK(BM_CopyPublishedFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The console report, then the medians of the boards side by side and the
// ratio of the largest to the smallest.
class RatioReporter : public benchmark::ConsoleReporter {
public:
	void ReportRuns(const std::vector<Run>& runs) override
	{
		ConsoleReporter::ReportRuns(runs);
		// A run without repetitions stands for its own median.
		for (const Run& run : runs) {
			if (run.run_type == Run::RT_Iteration
			    || (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"))
				fMedians[run.run_name.function_name + "/" + run.run_name.args]
				    = run.GetAdjustedRealTime();
		}
	}
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		const auto small = fMedians.find("BM_PaintMovedClipping/clippings:10");
		const auto large = fMedians.find("BM_PaintMovedClipping/clippings:1000");
		const auto copy = fMedians.find("BM_CopyPublishedFrame/");
		if (small == fMedians.end() || large == fMedians.end())
			return;
		std::printf("\nmedian, 10 clippings:    %.1f us\n", small->second);
		std::printf("median, 1,000 clippings: %.1f us\n", large->second);
		std::printf("ratio 1,000 / 10:        %.2f (target <= 2)\n", large->second / small->second);
		if (copy != fMedians.end()) {
			std::printf("frame copy in each:      %.1f us; ratio without it: %.2f\n", copy->second,
			    (large->second - copy->second) / (small->second - copy->second));
		}
	}

private:
	std::map<std::string, double> fMedians;
};

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	benchmark::Shutdown();
	return 0;
}

// A window about to draw many views that have work to do first (text views
// whose lines are not laid out) has that work done on several threads before
// it draws. Each view that shows must be prepared once, before its Draw, and
// views that do not show not at all; text views laid out that way must draw
// exactly what text views laid out beforehand draw.
#include "TextTestDesktop.h"

#include <TextView.h>
#include <TextWorker.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

class PreparedView : public BView {
public:
	PreparedView(BRect frame) : BView(frame, "prepared", B_FOLLOW_NONE, B_WILL_DRAW) { }

	std::atomic<int> prepares {0};
	int drawsBeforePrepare = 0;
	int draws = 0;
	std::thread::id preparedOn;

protected:
	bool NeedsPrepareDraw() const override { return prepares.load() == 0; }
	// Long enough that the threads the window starts find work left.
	void PrepareDraw() override
	{
		preparedOn = std::this_thread::get_id();
		std::this_thread::sleep_for(std::chrono::microseconds(300));
		prepares++;
	}
	void Draw(BRect) override
	{
		draws++;
		if (prepares.load() == 0)
			drawsBeforePrepare++;
	}
};

struct Board {
	BWindow* window = nullptr;
	std::vector<PreparedView*> shown;
	std::vector<PreparedView*> covered;

	~Board()
	{
		window->Lock();
		window->Quit();
	}
};

// `count` views in a row of small steps, each showing a strip, and `hidden`
// views wholly under an opaque view in front of them.
void MakeBoard(Board* board, int count, int hidden)
{
	board->window = new BWindow(BRect(0, 0, 399, 99), "prepare", B_TITLED_WINDOW, 0);
	auto* top = new BView(BRect(0, 0, 399, 99), "top", B_FOLLOW_NONE, 0);
	for (int i = 0; i < hidden; i++) {
		auto* view = new PreparedView(BRect(300, 0, 349, 49));
		top->AddChild(view);
		board->covered.push_back(view);
	}
	top->AddChild(new BView(BRect(290, 0, 399, 99), "cover", B_FOLLOW_NONE, 0));
	for (int i = 0; i < count; i++) {
		auto* view = new PreparedView(BRect(float(i * 4), 0, float(i * 4 + 49), 49));
		top->AddChild(view);
		board->shown.push_back(view);
	}
	board->window->AddChild(top);
	board->window->Show();
	board->window->Lock();
	board->window->UpdateIfNeeded();
	board->window->Unlock();
}

TEST(DrawPreparation, ManyViewsArePreparedOnceBeforeTheirDrawAndOnlyWhenShown)
{
	TextTestDesktop();
	Board board;
	MakeBoard(&board, 60, 10);
	std::set<std::thread::id> threads;
	for (PreparedView* view : board.shown) {
		EXPECT_EQ(1, view->prepares.load());
		EXPECT_GE(view->draws, 1);
		EXPECT_EQ(0, view->drawsBeforePrepare);
		threads.insert(view->preparedOn);
	}
	for (PreparedView* view : board.covered) {
		EXPECT_EQ(0, view->prepares.load()) << "a view nothing of which shows";
		EXPECT_EQ(0, view->draws);
	}
	if (std::thread::hardware_concurrency() >= 2) {
		EXPECT_GE(threads.size(), 2u) << "the work is shared between threads";
	}
}

TEST(DrawPreparation, AFewViewsAreLeftToTheirOwnDraw)
{
	TextTestDesktop();
	Board board;
	MakeBoard(&board, 3, 0);
	for (PreparedView* view : board.shown) {
		EXPECT_EQ(0, view->prepares.load());
		EXPECT_GE(view->draws, 1);
	}
}

TEST(DrawPreparation, TheDesktopsTextWorkerTakesAShareOnceItsFirstJobIsDone)
{
	if (std::thread::hardware_concurrency() < 2)
		GTEST_SKIP() << "one processor: a window prepares its views in their Draw";
	TextTestDesktop();
	std::thread::id workerThread;
	TextWorker::Start([&workerThread] { workerThread = std::this_thread::get_id(); });
	Board board;
	MakeBoard(&board, 60, 10);
	std::set<std::thread::id> threads;
	for (PreparedView* view : board.shown) {
		EXPECT_EQ(1, view->prepares.load());
		EXPECT_EQ(0, view->drawsBeforePrepare);
		threads.insert(view->preparedOn);
	}
	for (PreparedView* view : board.covered)
		EXPECT_EQ(0, view->prepares.load());
	TextWorker::Stop();
	EXPECT_EQ(1u, threads.count(workerThread)) << "the worker prepared some of the views";
	EXPECT_EQ(2u, threads.size()) << "the window's thread and the worker, no threads of its own";
}

// A caller does not wait for a worker that is still busy with its first job
// (loading fonts while the first frame is painted): it does the work alone.
TEST(DrawPreparation, TheTextWorkersCallerDoesNotWaitForItsFirstJob)
{
	std::mutex lock;
	std::condition_variable changed;
	bool released = false;
	bool firstDone = false;
	TextWorker::Start([&] {
		std::unique_lock guard(lock);
		changed.wait_for(guard, std::chrono::seconds(10), [&] { return released; });
		firstDone = true;
	});
	std::vector<int> runs(50, 0);
	const auto start = std::chrono::steady_clock::now();
	EXPECT_TRUE(TextWorker::ForEach(runs.size(), [&runs](size_t i) { runs[i]++; }));
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
	{
		std::lock_guard guard(lock);
		EXPECT_FALSE(firstDone);
		released = true;
	}
	changed.notify_all();
	EXPECT_EQ(std::vector<int>(50, 1), runs);
	TextWorker::Stop();
}

TEST(DrawPreparation, TheTextWorkerRefusesWhenStoppedOrInUse)
{
	std::atomic<int> runs {0};
	auto count = [&runs](size_t) { runs++; };
	EXPECT_FALSE(TextWorker::ForEach(4, count)) << "never started";
	TextWorker::Start(nullptr);
	TextWorker::Stop();
	EXPECT_FALSE(TextWorker::ForEach(4, count)) << "stopped";
	EXPECT_EQ(0, runs.load());

	TextWorker::Start(nullptr);
	std::mutex lock;
	std::condition_variable changed;
	bool inside = false;
	bool release = false;
	std::thread first([&] {
		TextWorker::ForEach(1, [&](size_t) {
			std::unique_lock guard(lock);
			inside = true;
			changed.notify_all();
			changed.wait_for(guard, std::chrono::seconds(10), [&] { return release; });
		});
	});
	{
		std::unique_lock guard(lock);
		ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return inside; }));
	}
	EXPECT_FALSE(TextWorker::ForEach(4, count)) << "another caller's work is under way";
	{
		std::lock_guard guard(lock);
		release = true;
	}
	changed.notify_all();
	first.join();
	EXPECT_TRUE(TextWorker::ForEach(4, count));
	EXPECT_EQ(4, runs.load());
	TextWorker::Stop();
}

// Workers added to the first take shares of their own, each task runs once,
// and no more workers run than the shares allow.
TEST(DrawPreparation, AddedTextWorkersTakeSharesOfTheirOwn)
{
	if (std::thread::hardware_concurrency() < TextWorker::kMaxShares)
		GTEST_SKIP() << "fewer processors than shares: no worker is added";
	TextWorker::AddThread(nullptr); // nothing runs yet: does nothing
	TextWorker::Start(nullptr);
	for (size_t i = 0; i < TextWorker::kMaxShares; i++)
		TextWorker::AddThread(nullptr); // beyond the limit: does nothing
	std::mutex lock;
	std::vector<int> runs(120, 0);
	std::vector<std::set<std::thread::id>> threadsOf(TextWorker::kMaxShares + 1);
	EXPECT_TRUE(TextWorker::ForEach(runs.size(), [&](size_t i, size_t share) {
		std::this_thread::sleep_for(std::chrono::microseconds(300));
		std::lock_guard guard(lock);
		runs[i]++;
		threadsOf[std::min(share, TextWorker::kMaxShares)].insert(std::this_thread::get_id());
	}));
	TextWorker::Stop();
	EXPECT_EQ(std::vector<int>(runs.size(), 1), runs);
	EXPECT_EQ(std::set<std::thread::id> {std::this_thread::get_id()}, threadsOf[0]);
	EXPECT_TRUE(threadsOf[TextWorker::kMaxShares].empty()) << "a share beyond the limit";
	std::set<std::thread::id> workers;
	for (size_t share = 1; share < TextWorker::kMaxShares; share++) {
		EXPECT_EQ(1u, threadsOf[share].size()) << "share " << share << " is one worker's";
		workers.insert(threadsOf[share].begin(), threadsOf[share].end());
	}
	EXPECT_EQ(TextWorker::kMaxShares - 1, workers.size());
}

// Overlapping text views of varied texts and sizes; `layOutFirst` lays out
// every view's lines before the window shows, so none needs preparing.
BWindow* ShowTexts(float top, bool layOutFirst)
{
	auto* window = new BWindow(BRect(0, top, 499, top + 299), "texts", B_TITLED_WINDOW, 0);
	for (int i = 0; i < 64; i++) {
		const int column = i % 8;
		const int row = i / 8;
		const float x = float(column) * 55;
		const float y = float(row) * 33;
		auto* view = new BTextView(
		    BRect(x, y, x + 79, y + 49), "text", BRect(2, 2, 76, 46), B_FOLLOW_NONE, B_WILL_DRAW);
		BFont font(be_plain_font);
		font.SetSize(float(9 + i % 5));
		view->MakeEditable(false);
		view->MakeSelectable(false);
		view->SetFontAndColor(&font);
		std::string text;
		for (int w = 0; w < 12; w++)
			text += std::string(size_t(1 + (i * 7 + w * 3) % 9), char('a' + (i + w) % 26)) + ' ';
		text += "\u00e9t\u00e9 \u4e2d\u6587 end";
		view->SetText(text.c_str());
		if (layOutFirst)
			view->CountLines();
		window->AddChild(view);
	}
	window->Show();
	window->Lock();
	window->UpdateIfNeeded();
	window->Unlock();
	return window;
}

TEST(DrawPreparation, TextLaidOutOnOtherThreadsDrawsAsTextLaidOutBefore)
{
	HeadlessDesktop& desktop = TextTestDesktop();
	BWindow* before = ShowTexts(0, true);
	BWindow* parallel = ShowTexts(400, false);
	const QImage expected = desktop.Render(before->LooperToken());
	const QImage image = desktop.Render(parallel->LooperToken());
	ASSERT_FALSE(expected.isNull());
	ASSERT_EQ(expected.size(), image.size());
	int differences = 0;
	for (int y = 0; y < image.height(); y++) {
		for (int x = 0; x < image.width(); x++)
			differences += image.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
	}
	EXPECT_EQ(0, differences);
	for (BWindow* window : {before, parallel}) {
		window->Lock();
		window->Quit();
	}
}

// --- Painting shared with the text worker.

// A text view that may be drawn on any thread (unless `optIn` is false),
// recording the thread of each Draw. With `failOffWindow` its first Draw on
// a thread other than `windowThread` fails, as an allocation might.
class AnyThreadText : public BTextView {
public:
	AnyThreadText(BRect frame, bool optIn)
	    : BTextView(frame, "any", BRect(2, 2, frame.Width() - 2, frame.Height() - 2), B_FOLLOW_NONE,
	        B_WILL_DRAW),
	      fOptIn(optIn)
	{
	}

	std::vector<std::thread::id> drawnOn; // each view is drawn by one thread at a time
	std::thread::id windowThread;
	bool failOffWindow = false;

protected:
	bool DrawsOnAnyThread() const override { return fOptIn; }
	void Draw(BRect update) override
	{
		drawnOn.push_back(std::this_thread::get_id());
		if (failOffWindow && std::this_thread::get_id() != windowThread) {
			failOffWindow = false;
			throw std::bad_alloc();
		}
		SetHighColor(40, 90, 160);
		FillRect(BRect(0, 0, 5, 5));
		BTextView::Draw(update);
		// Long enough that the worker, once it wakes, finds views left.
		std::this_thread::sleep_for(std::chrono::microseconds(150));
	}

private:
	bool fOptIn;
};

enum class Twist { None, TransparentOnTop, OneDoesNotOptIn, FewViews, FailsOffWindow };

// What a board of overlapping text views shows, and which threads drew each.
struct SharedBoard {
	QImage image;
	std::vector<std::vector<std::thread::id>> drawnOn;
};

// The headless desktop paints a window's first frame as it is shown, on the
// thread that shows it: here the test's own, which draws the views alone or
// with the worker.
SharedBoard PaintBoard(float top, Twist twist)
{
	auto* window = new BWindow(BRect(0, top, 499, top + 299), "shared", B_TITLED_WINDOW, 0);
	const int count = twist == Twist::FewViews ? 8 : 64;
	std::vector<AnyThreadText*> views;
	for (int i = 0; i < count; i++) {
		const int column = i % 8;
		const int row = i / 8;
		const float x = float(column) * 55;
		const float y = float(row) * 33;
		auto* view = new AnyThreadText(
		    BRect(x, y, x + 79, y + 49), !(twist == Twist::OneDoesNotOptIn && i == 20));
		view->MakeEditable(false);
		view->MakeSelectable(false);
		std::string text;
		for (int w = 0; w < 10; w++)
			text += std::string(size_t(1 + (i * 5 + w * 3) % 7), char('a' + (i + w) % 26)) + ' ';
		view->SetText((text + "\u00e9t\u00e9 end").c_str());
		view->windowThread = std::this_thread::get_id();
		view->failOffWindow = twist == Twist::FailsOffWindow && i % 4 == 0;
		window->AddChild(view);
		views.push_back(view);
	}
	if (twist == Twist::TransparentOnTop) {
		auto* glass = new BView(BRect(100, 40, 300, 200), "glass", B_FOLLOW_NONE, 0);
		glass->SetViewColor(B_TRANSPARENT_COLOR);
		window->AddChild(glass);
	}
	// Locked throughout, so that nothing but the first frame is painted.
	window->Lock();
	window->Show();
	SharedBoard board;
	board.image = TextTestDesktop().Render(window->LooperToken());
	for (AnyThreadText* view : views)
		board.drawnOn.push_back(view->drawnOn);
	window->Quit();
	return board;
}

int CountDifferences(const QImage& a, const QImage& b)
{
	if (a.size() != b.size())
		return -1;
	int differences = 0;
	for (int y = 0; y < a.height(); y++) {
		for (int x = 0; x < a.width(); x++)
			differences += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
	}
	return differences;
}

TEST(SharedPaint, WhoDrawsWhatAndTheFrameIsTheWindowsOwn)
{
	if (std::thread::hardware_concurrency() < 2)
		GTEST_SKIP() << "one processor: the worker may find nothing left to take";
	TextTestDesktop();
	{
		// The text libraries set up shared state when first used, in ways
		// ThreadSanitizer cannot follow; this thread uses them first.
		BTextView first(BRect(0, 0, 99, 49), "first", BRect(2, 2, 97, 47), B_FOLLOW_NONE, 0);
		first.SetText("warm \u00e9t\u00e9");
		EXPECT_EQ(1, first.CountLines());
	}
	struct Case {
		const char* name;
		Twist twist;
		bool workerDraws; // some view is drawn by the worker
	};
	const Case cases[] = {
	    {"opaque views that may draw anywhere", Twist::None, true},
	    {"a transparent view over them", Twist::TransparentOnTop, false},
	    {"one of them draws on the window's thread only", Twist::OneDoesNotOptIn, true},
	    {"too few to share", Twist::FewViews, false},
	    {"some fail on the worker", Twist::FailsOffWindow, true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The same board painted by the window's thread alone, then with
		// the worker.
		const SharedBoard alone = PaintBoard(0, c.twist);
		std::thread::id workerThread;
		TextWorker::Start([&workerThread] { workerThread = std::this_thread::get_id(); });
		const SharedBoard shared = PaintBoard(0, c.twist);
		TextWorker::Stop();

		ASSERT_FALSE(alone.image.isNull());
		EXPECT_EQ(0, CountDifferences(alone.image, shared.image));
		const std::thread::id self = std::this_thread::get_id();
		bool workerDrew = false;
		for (size_t v = 0; v < shared.drawnOn.size(); v++) {
			ASSERT_FALSE(shared.drawnOn[v].empty()) << "view " << v << " was drawn";
			for (std::thread::id thread : alone.drawnOn[v])
				EXPECT_EQ(self, thread);
			for (std::thread::id thread : shared.drawnOn[v]) {
				EXPECT_TRUE(thread == self || thread == workerThread);
				workerDrew = workerDrew || thread == workerThread;
			}
			if (c.twist == Twist::OneDoesNotOptIn && v == 20) {
				EXPECT_EQ(std::vector<std::thread::id>(shared.drawnOn[v].size(), self),
				    shared.drawnOn[v]);
			}
			if (c.twist == Twist::FailsOffWindow && v % 4 == 0
			    && shared.drawnOn[v].front() != self) {
				// A failure on the worker leaves the view to the window.
				EXPECT_EQ(self, shared.drawnOn[v].back());
			}
		}
		EXPECT_EQ(c.workerDraws, workerDrew);
	}
}

} // namespace

// BWindow's update skips what opaque views painted later cover: the frame
// must still show the front-most view at every pixel, views wholly covered
// must not be drawn, and a Draw hook that removes a view must not break the
// update.
#include "InterfaceTestDesktop.h"

#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

class CountingView : public BView {
public:
	CountingView(BRect frame, const char* name) : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW) { }
	void Draw(BRect update) override
	{
		fUpdates.push_back(update);
		if (fOnDraw)
			fOnDraw();
	}
	std::vector<BRect> fUpdates;
	std::function<void()> fOnDraw;
};

class PaintCullingTest : public ::testing::Test {
protected:
	void SetUp() override { Desktop::Install(&fDesktop); }
	void TearDown() override
	{
		if (fWindow != nullptr) {
			fWindow->Lock();
			fWindow->Quit();
		}
		Desktop::Install(nullptr);
	}
	QImage Paint()
	{
		fWindow->Lock();
		fWindow->UpdateIfNeeded();
		fWindow->Unlock();
		return fDesktop.Image(fWindow->LooperToken());
	}
	// A window of `width` x `height` pixels holding a grey board that fills
	// it, not shown yet.
	BView* NewBoard(int width, int height)
	{
		const BRect frame(0, 0, float(width - 1), float(height - 1));
		fWindow = new BWindow(frame, "test", B_TITLED_WINDOW, 0);
		auto* board = new BView(frame, "board", B_FOLLOW_NONE, 0);
		board->SetViewColor(90, 90, 90);
		fWindow->AddChild(board);
		return board;
	}

	InterfaceTestDesktop fDesktop;
	BWindow* fWindow = nullptr;
};

// Paints the tree without any culling: every shown view's colour over its
// visible part, back to front.
void PaintNaively(QPainter* painter, BView* view, BPoint origin, QRect visible)
{
	if (view->IsHidden())
		return;
	const BRect frame = view->Bounds().OffsetByCopy(origin.x, origin.y);
	visible &= QRect(
	    QPoint(int(frame.left), int(frame.top)), QPoint(int(frame.right), int(frame.bottom)));
	if (visible.isEmpty())
		return;
	const rgb_color color = view->ViewColor();
	if (color != B_TRANSPARENT_COLOR)
		painter->fillRect(visible, QColor(color.red, color.green, color.blue));
	for (int32 i = 0; i < view->CountChildren(); i++) {
		BView* child = view->ChildAt(i);
		PaintNaively(painter, child, origin + child->Frame().LeftTop(), visible);
	}
}

TEST_F(PaintCullingTest, EveryUpdateShowsWhatAPaintOfAllViewsShows)
{
	constexpr int kWidth = 80;
	constexpr int kHeight = 60;
	BView* board = NewBoard(kWidth, kHeight);

	// Overlapping siblings, some transparent, some with an opaque child that
	// hangs over their edge, so that covering runs across levels.
	std::mt19937 random(7);
	auto coordinate = [&](int limit) { return float(int(random() % unsigned(limit))); };
	std::vector<BView*> views;
	for (int i = 0; i < 40; i++) {
		const float left = coordinate(kWidth - 10);
		const float top = coordinate(kHeight - 10);
		auto* view
		    = new BView(BRect(left, top, left + 5 + coordinate(25), top + 5 + coordinate(20)), "v",
		        B_FOLLOW_NONE, 0);
		if (i % 5 == 3)
			view->SetViewColor(B_TRANSPARENT_COLOR);
		else
			view->SetViewColor(uint8(i * 6), uint8(255 - i * 6), uint8(i * 37 % 256));
		if (i % 4 == 1) {
			auto* child = new BView(BRect(3, 3, 40, 12), "child", B_FOLLOW_NONE, 0);
			child->SetViewColor(uint8(200), uint8(i * 5), 0);
			view->AddChild(child);
		}
		board->AddChild(view);
		views.push_back(view);
	}
	fWindow->Show();

	for (int step = 0; step < 60; step++) {
		fWindow->Lock();
		BView* view = views[random() % views.size()];
		switch (step % 3) {
		case 0:
			view->MoveBy(coordinate(9) - 4, coordinate(9) - 4);
			break;
		case 1: {
			const BRect bounds = view->Bounds();
			view->ResizeBy(bounds.Width() < 6 ? 3 : coordinate(7) - 3,
			    bounds.Height() < 6 ? 3 : coordinate(7) - 3);
			break;
		}
		default:
			if (view->IsHidden())
				view->Show();
			else
				view->Hide();
			break;
		}
		fWindow->Unlock();
		const QImage painted = Paint();

		QImage expected(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
		expected.fill(Qt::white);
		{
			QPainter painter(&expected);
			fWindow->Lock();
			PaintNaively(&painter, fWindow->ChildAt(0), board->Frame().LeftTop(),
			    QRect(0, 0, kWidth, kHeight));
			fWindow->Unlock();
		}
		int wrong = 0;
		for (int y = 0; y < kHeight; y++) {
			for (int x = 0; x < kWidth; x++)
				wrong += painted.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
		}
		ASSERT_EQ(0, wrong) << "pixels differ after step " << step;
	}
}

TEST_F(PaintCullingTest, ViewsAreDrawnOnlyWhereNothingOpaqueCoversThem)
{
	fWindow = new BWindow(BRect(0, 0, 99, 99), "test", B_TITLED_WINDOW, 0);
	auto* board = new CountingView(BRect(0, 0, 99, 99), "board");
	auto* buried = new CountingView(BRect(10, 10, 29, 29), "buried");
	auto* half = new CountingView(BRect(40, 10, 79, 29), "half");
	auto* underGlass = new CountingView(BRect(10, 50, 29, 69), "under glass");
	auto* cover = new CountingView(BRect(0, 0, 59, 39), "cover");
	auto* glass = new CountingView(BRect(0, 45, 49, 74), "glass");
	glass->SetViewColor(B_TRANSPARENT_COLOR);
	auto* parent = new CountingView(BRect(60, 60, 89, 89), "parent");
	auto* filling = new CountingView(BRect(0, 0, 29, 29), "filling");
	parent->AddChild(filling);
	for (BView* view :
	    {static_cast<BView*>(buried), static_cast<BView*>(half), static_cast<BView*>(underGlass),
	        static_cast<BView*>(cover), static_cast<BView*>(glass), static_cast<BView*>(parent)})
		board->AddChild(view);
	fWindow->AddChild(board);
	fWindow->Show();

	auto draws = [](const CountingView* view) { return view->fUpdates.size(); };
	EXPECT_EQ(0u, draws(buried)) << "wholly under an opaque sibling";
	EXPECT_EQ(0u, draws(parent)) << "wholly under its opaque child";
	EXPECT_EQ(1u, draws(filling));
	ASSERT_EQ(1u, draws(underGlass)) << "under a transparent sibling";
	EXPECT_EQ(BRect(0, 0, 19, 19), underGlass->fUpdates.back());
	ASSERT_EQ(1u, draws(half));
	EXPECT_EQ(BRect(20, 0, 39, 19), half->fUpdates.back()) << "only the part right of the cover";
	ASSERT_EQ(1u, draws(board));
	EXPECT_EQ(BRect(0, 0, 99, 99), board->fUpdates.back());

	// Moving the cover away uncovers the buried view, which is drawn whole.
	fWindow->Lock();
	cover->MoveBy(0, 60);
	fWindow->Unlock();
	const QImage image = Paint();
	ASSERT_EQ(1u, draws(buried));
	EXPECT_EQ(BRect(0, 0, 19, 19), buried->fUpdates.back());
	EXPECT_EQ(Qt::white, image.pixelColor(15, 15));
}

TEST_F(PaintCullingTest, DrawHookThatDeletesALaterViewEndsTheUpdateCleanly)
{
	fWindow = new BWindow(BRect(0, 0, 59, 39), "test", B_TITLED_WINDOW, 0);
	auto* board = new BView(BRect(0, 0, 59, 39), "board", B_FOLLOW_NONE, 0);
	board->SetViewColor(0, 0, 255);
	auto* killer = new CountingView(BRect(0, 0, 19, 19), "killer");
	auto* doomed = new CountingView(BRect(30, 0, 49, 19), "doomed");
	auto* doomedChild = new CountingView(BRect(0, 0, 9, 9), "doomed child");
	doomed->AddChild(doomedChild);
	auto* after = new CountingView(BRect(0, 25, 19, 34), "after");
	board->AddChild(killer);
	board->AddChild(doomed);
	board->AddChild(after);
	fWindow->AddChild(board);
	fWindow->Show();
	const size_t afterDraws = after->fUpdates.size();

	killer->fOnDraw = [&] {
		delete doomed;
		doomed = nullptr;
	};
	fWindow->Lock();
	board->Invalidate();
	fWindow->UpdateIfNeeded();
	killer->fOnDraw = nullptr;
	EXPECT_EQ(afterDraws + 1, after->fUpdates.size()) << "views after the deleted one still draw";
	// The area the deleted view left is painted in the next update.
	fWindow->UpdateIfNeeded();
	fWindow->Unlock();
	const QImage image = fDesktop.Image(fWindow->LooperToken());
	EXPECT_EQ(QColor(0, 0, 255), image.pixelColor(40, 10));
	EXPECT_EQ(QColor(0, 0, 255), image.pixelColor(32, 2));
}

// Each update paints only its damage, into a frame the desktop no longer
// holds, brought up to date from the one it does: at every pixel density,
// every frame must equal a repaint of the whole window, and a frame the
// desktop still holds must never change under it.
TEST_F(PaintCullingTest, UpdatesMatchAWholeRepaintAndLeaveHeldFramesAlone)
{
	for (const double ratio : {1.0, 1.5, 2.0}) {
		SCOPED_TRACE(ratio);
		fDesktop.SetDevicePixelRatio(ratio);
		BView* board = NewBoard(80, 60);
		std::mt19937 random(11);
		auto coordinate = [&](int limit) { return float(int(random() % unsigned(limit))); };
		std::vector<BView*> views;
		for (int i = 0; i < 12; i++) {
			auto* view = new BView(
			    BRect(0, 0, 9 + coordinate(20), 7 + coordinate(15)), "v", B_FOLLOW_NONE, 0);
			view->MoveTo(coordinate(70), coordinate(50));
			view->SetViewColor(uint8(i * 20), uint8(255 - i * 20), uint8(i * 37 % 256));
			board->AddChild(view);
			views.push_back(view);
		}
		fWindow->Show();

		for (int step = 0; step < 20; step++) {
			// Three updates in a row, the first one's frame held by the
			// desktop through the other two, then the whole window repainted.
			QImage held;
			QImage heldCopy;
			QImage painted;
			for (int update = 0; update < 3; update++) {
				fWindow->Lock();
				views[random() % views.size()]->MoveBy(coordinate(11) - 5, coordinate(11) - 5);
				fWindow->Unlock();
				painted = Paint();
				if (update == 0) {
					held = fDesktop.Image(fWindow->LooperToken(), true);
					heldCopy = held.copy();
				}
			}
			ASSERT_EQ(heldCopy, held) << "a frame the desktop held changed at step " << step;
			held = QImage();
			fWindow->Lock();
			board->Invalidate();
			fWindow->Unlock();
			ASSERT_EQ(Paint(), painted)
			    << "the updates differ from a whole repaint at step " << step;
		}
		fWindow->Lock();
		fWindow->Quit();
		fWindow = nullptr;
	}
}

// A window that keeps updating paints each update into its older frame; one
// left alone for a while lets go of that frame and keeps only the one it
// shows, and its next update copies that one again.
TEST_F(PaintCullingTest, AWindowAtRestKeepsOnlyTheFrameItShows)
{
	BView* board = NewBoard(80, 60);
	auto* view = new BView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, 0);
	view->SetViewColor(200, 0, 0);
	board->AddChild(view);
	fWindow->Show();
	// Qt numbers each pixel buffer once, and keeps the number for as long as
	// the buffer lives, however often it is painted.
	auto shown = [this] { return fDesktop.Image(fWindow->LooperToken(), true).cacheKey() >> 32; };
	auto update = [&] {
		fWindow->Lock();
		view->MoveBy(3, 2);
		fWindow->Unlock();
		Paint();
		return shown();
	};
	// The timers due so far run, and the window handles what they send.
	auto wait = [this] {
		fDesktop.RunTimers();
		ASSERT_EQ(B_OK, BLooper::WaitForAllIdle(5000000));
	};

	std::set<qint64> frames {shown(), update()};
	ASSERT_EQ(2u, frames.size()) << "the first update copies the first frame";
	for (int i = 0; i < 4; i++) {
		EXPECT_EQ(1u, frames.count(update())) << "update " << i << " took a new frame";
		wait();
	}

	// A whole delay without an update: the older frame goes, the shown one
	// stays as it is.
	const qint64 atRest = shown();
	const QImage before = Paint();
	wait();
	wait();
	EXPECT_EQ(atRest, shown());
	EXPECT_EQ(before, fDesktop.Image(fWindow->LooperToken()));
	const qint64 after = update();
	EXPECT_EQ(0u, frames.count(after)) << "the update after the rest painted into a kept frame";

	fWindow->Lock();
	board->Invalidate();
	fWindow->Unlock();
	const QImage updated = fDesktop.Image(fWindow->LooperToken());
	EXPECT_EQ(Paint(), updated) << "the update after the rest differs from a whole repaint";
}

} // namespace

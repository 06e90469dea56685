// BView: the view tree, coordinates, resizing modes, the pixel model of the
// drawing calls and the order of update painting.
#include "InterfaceTestDesktop.h"

#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records its hooks into a shared log as "<name>:<hook>".
class LogView : public BView {
public:
	// The log is borrowed, not owned, and the destructor still writes to it, so it has to outlive
	// the view. Passing null turns logging off, while fUpdates is still filled.
	LogView(BRect frame, const char* name, std::vector<std::string>* log,
	    uint32 mode = B_FOLLOW_NONE, uint32 flags = B_WILL_DRAW)
	    : BView(frame, name, mode, flags), fLog(log)
	{
	}
	// This body runs before BView's destructor deletes the children, so a parent's entry comes
	// before those of its children. Name() still works here because the base part is intact.
	~LogView() override { Add("deleted"); }
	void AttachedToWindow() override { Add("attached"); }
	void AllAttached() override { Add("all attached"); }
	void DetachedFromWindow() override { Add("detached"); }
	void Draw(BRect update) override
	{
		Add("draw");
		fUpdates.push_back(update);
		// An empty std::function throws when called, so a view without a drawing routine just
		// records the update.
		if (fDraw)
			fDraw(this);
	}
	void FrameResized(float width, float height) override
	{
		// The cast drops fractions and the ".000000" that std::to_string would give a float, so a
		// width of 59 is logged as "59".
		Add("resized " + std::to_string(int(width)) + "x" + std::to_string(int(height)));
	}

	// Optional drawing routine, run inside Draw. Once the window is shown, change it under the
	// window's lock, because the window's thread may be painting.
	std::function<void(BView*)> fDraw;
	// Update rectangles in this view's own coordinates, oldest first; the tests read back() for
	// the latest one.
	std::vector<BRect> fUpdates;

private:
	void Add(const std::string& hook)
	{
		if (fLog != nullptr)
			fLog->push_back(std::string(Name()) + ":" + hook);
	}
	std::vector<std::string>* fLog;
};

class ViewTest : public ::testing::Test {
protected:
	// Installed before the test body runs, so the desktop is in place when MakeWindow creates a
	// window.
	void SetUp() override { Desktop::Install(&fDesktop); }
	void TearDown() override
	{
		// Quit needs the looper locked and destroys the window together with its attached views,
		// so nothing here deletes fWindow. The desktop is uninstalled only afterwards, and fLog is
		// still alive for the "deleted" entries the views write on the way out.
		if (fWindow != nullptr) {
			fWindow->Lock();
			fWindow->Quit();
		}
		Desktop::Install(nullptr);
	}

	BWindow* MakeWindow(BRect frame)
	{
		// TearDown quits just the window held in fWindow, so a test may call this once; a second
		// call would lose the first window.
		fWindow = new BWindow(frame, "test", B_TITLED_WINDOW, 0);
		return fWindow;
	}
	// Paints what is dirty and returns the published frame.
	QImage Paint()
	{
		// The lock keeps the window's own thread from painting or changing the views during the
		// update. With nothing dirty, the image returned is the frame published earlier.
		fWindow->Lock();
		fWindow->UpdateIfNeeded();
		fWindow->Unlock();
		return fDesktop.Image(fWindow->LooperToken());
	}

	InterfaceTestDesktop fDesktop;
	std::vector<std::string> fLog; // outlives the window, whose views write to it
	BWindow* fWindow = nullptr;
};

bool SameRect(BRect a, BRect b)
{
	return a == b;
}

// Coordinates are cut to whole numbers, so two rectangles that differ by less than a pixel can
// print alike.
std::string RectText(BRect r)
{
	return "(" + std::to_string(int(r.left)) + ", " + std::to_string(int(r.top)) + ", "
	    + std::to_string(int(r.right)) + ", " + std::to_string(int(r.bottom)) + ")";
}

// Rows of '#' (black), '.' (white) and '?' (anything else).
std::string Picture(const QImage& image, int width, int height)
{
	// Width and height count image pixels, not view units, so at a device pixel ratio of 2 one
	// view unit takes two characters each way.
	std::string picture;
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			QColor c = image.pixelColor(x, y);
			// The comparison is exact, alpha included, so an antialiased grey edge shows up as '?'
			// and fails the match.
			picture += c == Qt::black ? '#' : c == Qt::white ? '.' : '?';
		}
		// The last row gets its newline too, which is why the expected pictures also end in one.
		picture += '\n';
	}
	return picture;
}

TEST_F(ViewTest, TreeOrderHooksAndOwnership)
{
	std::vector<std::string>& log = fLog;
	BWindow* window = MakeWindow(BRect(100, 100, 199, 199));
	auto* a = new LogView(BRect(0, 0, 49, 49), "a", &log);
	auto* b = new LogView(BRect(0, 0, 9, 9), "b", &log);
	auto* c = new LogView(BRect(0, 0, 9, 9), "c", &log);
	auto* grandchild = new LogView(BRect(1, 1, 5, 5), "g", &log);
	// The subtree is put together before it has a window, so no hook has run by the time `a` is
	// added below.
	b->AddChild(grandchild);
	c->AddChild(new LogView(BRect(1, 1, 5, 5), "h", &log));
	a->AddChild(b);
	a->AddChild(c, b); // before b: c is behind b

	window->AddChild(a);
	// AttachedToWindow runs from parent to child, in child order, over the whole tree. AllAttached
	// follows from the leaves up, so a view can count on its descendants having finished. `c`
	// precedes `b` in both passes because it was inserted before it.
	EXPECT_EQ((std::vector<std::string> {"a:attached", "c:attached", "h:attached", "b:attached",
	              "g:attached", "h:all attached", "c:all attached", "g:all attached",
	              "b:all attached", "a:all attached"}),
	    log);
	// Index 0 is the rearmost child; higher indexes lie further in front.
	EXPECT_EQ(c, a->ChildAt(0));
	EXPECT_EQ(b, a->ChildAt(1));
	EXPECT_EQ(b, c->NextSibling());
	EXPECT_EQ(c, b->PreviousSibling());
	EXPECT_EQ(nullptr, b->NextSibling());
	EXPECT_EQ(nullptr, a->Parent()) << "views added to the window have no parent view";
	EXPECT_EQ(a, b->Parent());
	EXPECT_EQ(window, grandchild->Window());
	EXPECT_EQ(window, grandchild->Looper());
	EXPECT_EQ(grandchild, window->FindView("g"));
	EXPECT_EQ(grandchild, a->FindView("g"));
	EXPECT_EQ(nullptr, a->FindView("a")) << "FindView searches descendants only";
	EXPECT_EQ(nullptr, a->FindView("missing"));

	log.clear();
	EXPECT_TRUE(a->RemoveChild(b));
	// `b` is no longer a child, so the second call fails and must not run the detach hooks again:
	// the log below holds one entry per view.
	EXPECT_FALSE(a->RemoveChild(b));
	EXPECT_EQ((std::vector<std::string> {"b:detached", "g:detached"}), log);
	EXPECT_EQ(nullptr, b->Parent());
	EXPECT_EQ(nullptr, grandchild->Window());
	EXPECT_EQ(nullptr, grandchild->Looper());
	EXPECT_EQ(1, a->CountChildren());

	log.clear();
	delete b; // the caller owns a removed child, and it takes its children along
	EXPECT_EQ((std::vector<std::string> {"b:deleted", "g:deleted"}), log);
}

// Inserting before a sibling keeps the order whatever was inserted last, in
// runs that go next to the last insertion and in jumps away from it.
TEST(ViewChildren, InsertingBeforeASiblingKeepsTheOrder)
{
	// No window is involved, so this exercises the child list alone. The parent is on the stack
	// and takes the views added to it along when it goes.
	BView parent(BRect(0, 0, 100, 100), "parent", B_FOLLOW_NONE, 0);
	std::vector<BView*> expected;
	auto add = [&](BView* before) {
		auto* child = new BView(BRect(0, 0, 5, 5), "child", B_FOLLOW_NONE, 0);
		parent.AddChild(child, before);
		// A plain vector serves as the model: null means the end, which is the front of the view
		// order, and a sibling means the place right before it.
		auto at = before == nullptr ? expected.end()
		                            : std::find(expected.begin(), expected.end(), before);
		expected.insert(at, child);
		return child;
	};
	BView* top = add(nullptr);
	BView* middle = add(nullptr);
	add(nullptr);
	// Each new view lands directly before `middle` and so after the ones added earlier in the run:
	// top, 1, 2, 3, middle, and then the third view added above.
	for (int i = 0; i < 3; i++)
		add(middle); // a run below the same sibling
	// `top` is at index 0, so the new view becomes the first child.
	add(top); // a jump to the bottom
	add(middle); // and back
	BView* stranger = new BView(BRect(0, 0, 5, 5), "stranger", B_FOLLOW_NONE, 0);
	add(nullptr);
	// A sibling that is not a child puts the view on top.
	auto* last = new BView(BRect(0, 0, 5, 5), "last", B_FOLLOW_NONE, 0);
	parent.AddChild(last, stranger);
	expected.push_back(last);
	// Ten views are expected. A wrong count stops the test here, before the loop indexes a list of
	// another length.
	ASSERT_EQ(parent.CountChildren(), int32(expected.size()));
	for (size_t i = 0; i < expected.size(); i++)
		EXPECT_EQ(parent.ChildAt(int32(i)), expected[i]) << i;
	// It was used only as a reference and never added, so the parent does not delete it.
	delete stranger;
}

TEST_F(ViewTest, ConvertsThroughNestedViewsAndTheWindowPosition)
{
	BWindow* window = MakeWindow(BRect(100, 50, 299, 249));
	auto* outer = new BView(BRect(10, 20, 109, 119), "outer", B_FOLLOW_NONE, 0);
	auto* inner = new BView(BRect(5, 7, 54, 56), "inner", B_FOLLOW_NONE, 0);
	outer->AddChild(inner);
	window->AddChild(outer);

	// The offsets add up through the tree: x is 100 + 10 + 5 + 1 = 116 and y is 50 + 20 + 7 + 1 =
	// 78.
	EXPECT_EQ(BPoint(116, 78), inner->ConvertToScreen(BPoint(1, 1)));
	EXPECT_EQ(BPoint(1, 1), inner->ConvertFromScreen(BPoint(116, 78)));
	EXPECT_EQ(BPoint(6, 8), inner->ConvertToParent(BPoint(1, 1)));
	EXPECT_EQ(BPoint(1, 1), inner->ConvertFromParent(BPoint(6, 8)));
	EXPECT_EQ(BRect(115, 77, 124, 86), inner->ConvertToScreen(BRect(0, 0, 9, 9)));
	EXPECT_EQ(BRect(0, 0, 9, 9), inner->ConvertFromScreen(BRect(115, 77, 124, 86)));
	// Bounds keep the size but start at the origin: a frame from 5 to 54 becomes 0 to 49, with
	// both ends included.
	EXPECT_EQ(BRect(0, 0, 49, 49), inner->Bounds());

	window->MoveTo(0, 0);
	// With the window at the origin just the view offsets remain: 10 + 5 + 1 = 16 and 20 + 7 + 1 =
	// 28.
	EXPECT_EQ(BPoint(16, 28), inner->ConvertToScreen(BPoint(1, 1)));
	inner->MoveBy(1, 2);
	EXPECT_EQ(BRect(6, 9, 55, 58), inner->Frame());
	// The inner view's new origin (6, 9) shifts the result by (1, 2), from (16, 28) to (17, 30).
	EXPECT_EQ(BPoint(17, 30), inner->ConvertToScreen(BPoint(1, 1)));
}

TEST(ViewResizingModes, ChildFollowsItsParentGrowingBy40x20)
{
	struct Row {
		const char* name;
		uint32 mode;
		BRect expected;
	};
	// The child starts at x 10 to 29 and y 20 to 39. Following the right side adds 40 to both x
	// edges, giving 50 to 69; following left and right moves just the right edge, giving 10 to 69.
	// Centring moves the child by half the growth, 20 across and 10 down, giving (30, 30).
	const Row rows[] = {
	    {"none stays at the left top", B_FOLLOW_NONE, BRect(10, 20, 29, 39)},
	    {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 20, 29, 39)},
	    {"right bottom moves", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(50, 40, 69, 59)},
	    {"all sides stretches", B_FOLLOW_ALL_SIDES, BRect(10, 20, 69, 59)},
	    {"left right, top", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 20, 69, 39)},
	    {"right, top bottom", B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM, BRect(50, 20, 69, 59)},
	    {"centred", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(30, 30, 49, 49)},
	};
	// Each row gets a fresh parent and child, because a resize changes the frames the next row
	// would start from.
	for (const Row& row : rows) {
		BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
		auto* child = new BView(BRect(10, 20, 29, 39), "child", row.mode, 0);
		parent.AddChild(child);
		parent.ResizeBy(40, 20);
		EXPECT_PRED2(SameRect, row.expected, child->Frame())
		    << row.name << ": got " << RectText(child->Frame());
	}
}

TEST(ViewResizingModes, FrameEventsReachStretchedGrandchildren)
{
	// Declared before `parent` so that it is destroyed after it: the children write "deleted"
	// entries while the parent goes away.
	std::vector<std::string> log;
	BView parent(BRect(0, 0, 99, 99), "parent", B_FOLLOW_NONE, 0);
	auto* child
	    = new LogView(BRect(0, 0, 49, 49), "child", &log, B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS);
	auto* grandchild
	    = new LogView(BRect(0, 0, 9, 9), "grandchild", &log, B_FOLLOW_LEFT_RIGHT, B_FRAME_EVENTS);
	// It asks for frame events as well, so its absence from the log shows that its size did not
	// change, not that the flag was missing.
	auto* fixed = new LogView(BRect(0, 0, 9, 9), "fixed", &log, B_FOLLOW_NONE, B_FRAME_EVENTS);
	child->AddChild(grandchild);
	child->AddChild(fixed);
	parent.AddChild(child);
	// The parent grows by 10 x 5. The child follows on all sides, from 49x49 to 59x54; the
	// grandchild follows in width alone, from 9x9 to 19x9. The grandchild's event comes first.
	parent.ResizeTo(109, 104);
	EXPECT_EQ(BRect(0, 0, 19, 9), grandchild->Frame());
	EXPECT_EQ((std::vector<std::string> {"grandchild:resized 19x9", "child:resized 59x54"}), log);
}

TEST_F(ViewTest, DrawingCoversExactPixels)
{
	struct Row {
		const char* name;
		std::function<void(BView*)> draw;
		const char* picture;
	};
	// Right and bottom edges are part of a rectangle: (1, 1, 4, 3) covers four columns and three
	// rows. Black is the default high colour and white the default view colour.
	const Row rows[] = {
	    {"fill covers its edges", [](BView* v) { v->FillRect(BRect(1, 1, 4, 3)); },
	        "......\n"
	        ".####.\n"
	        ".####.\n"
	        ".####.\n"
	        "......\n"},
	    {"stroke rect outlines the outermost pixels",
	        [](BView* v) { v->StrokeRect(BRect(0, 0, 5, 4)); },
	        "######\n"
	        "#....#\n"
	        "#....#\n"
	        "#....#\n"
	        "######\n"},
	    {"horizontal line lights both ends",
	        [](BView* v) { v->StrokeLine(BPoint(1, 2), BPoint(4, 2)); },
	        "......\n"
	        "......\n"
	        ".####.\n"
	        "......\n"
	        "......\n"},
	    {"vertical line from the pen",
	        [](BView* v) {
		        // The one-point StrokeLine starts at the pen, so the line runs from (4, 0) to (4,
		        // 3) and lights both ends.
		        v->MovePenTo(4, 0);
		        v->StrokeLine(BPoint(4, 3));
	        },
	        "....#.\n"
	        "....#.\n"
	        "....#.\n"
	        "....#.\n"
	        "......\n"},
	    {"diagonal line", [](BView* v) { v->StrokeLine(BPoint(0, 0), BPoint(3, 3)); },
	        "#.....\n"
	        ".#....\n"
	        "..#...\n"
	        "...#..\n"
	        "......\n"},
	    {"a fill outside the view is clipped", [](BView* v) { v->FillRect(BRect(3, 2, 40, 40)); },
	        "......\n"
	        "......\n"
	        "...###\n"
	        "...###\n"
	        "...###\n"},
	    {"low colour pattern",
	        [](BView* v) {
		        // The rows share one view, so this change of its low colour is kept to the last
		        // row.
		        v->SetLowColor(0, 0, 0);
		        v->FillRect(BRect(0, 0, 1, 1), B_SOLID_LOW);
	        },
	        "##....\n"
	        "##....\n"
	        "......\n"
	        "......\n"
	        "......\n"},
	};
	BWindow* window = MakeWindow(BRect(0, 0, 9, 9));
	// The view is 6 x 5 pixels at (0, 0); the window around it is white too.
	auto* view = new LogView(BRect(0, 0, 5, 4), "canvas", nullptr);
	window->AddChild(view);
	window->Show();
	for (const Row& row : rows) {
		// The routine is swapped and the view invalidated under one lock, so the window's thread
		// cannot paint a half-made change. Invalidating the whole view refills it with its view
		// colour, which wipes the previous row's picture.
		window->Lock();
		view->fDraw = row.draw;
		view->Invalidate();
		window->Unlock();
		EXPECT_EQ(row.picture, Picture(Paint(), 6, 5)) << row.name;
	}
}

TEST_F(ViewTest, SurfaceFollowsTheDevicePixelRatio)
{
	// Set before the window exists, so that its first frame is already made at this ratio.
	fDesktop.SetDevicePixelRatio(2);
	BWindow* window = MakeWindow(BRect(0, 0, 9, 9));
	auto* view = new LogView(BRect(0, 0, 9, 9), "canvas", nullptr);
	view->fDraw = [](BView* v) {
		v->FillRect(BRect(0, 0, 1, 1));
		v->StrokeLine(BPoint(0, 4), BPoint(3, 4));
	};
	window->AddChild(view);
	window->Show();
	QImage image = fDesktop.Image(window->LooperToken());
	EXPECT_EQ(QSize(20, 20), image.size());
	// Each view unit becomes 2 x 2 pixels: the two-unit fill covers 4 x 4, and the line at y = 4
	// covers pixel rows 8 and 9 over 8 columns.
	EXPECT_EQ("####....\n"
	          "####....\n"
	          "####....\n"
	          "####....\n"
	          "........\n"
	          "........\n"
	          "........\n"
	          "........\n"
	          "########\n"
	          "########\n"
	          "........\n",
	    Picture(image, 8, 11));

	// Moving to a screen of another density repaints at the new ratio.
	fDesktop.SetDevicePixelRatio(1);
	BMessage redraw(kDesktopRedraw);
	// The message is handled on the window's own thread, so the size can be read only after the
	// loopers have gone idle.
	window->PostMessage(&redraw);
	ASSERT_EQ(B_OK, BLooper::WaitForAllIdle(10000000));
	EXPECT_EQ(QSize(10, 10), fDesktop.Image(window->LooperToken()).size());
}

TEST_F(ViewTest, DrawingOutsideAnUpdateIsIgnored)
{
	BWindow* window = MakeWindow(BRect(0, 0, 9, 9));
	auto* view = new BView(BRect(0, 0, 9, 9), "v", B_FOLLOW_NONE, B_WILL_DRAW);
	window->AddChild(view);
	window->Show();
	window->Lock();
	// The window is already shown and no update is in progress. Had this fill reached the surface,
	// pixel (5, 5) would be black below.
	view->FillRect(view->Bounds());
	view->MovePenTo(1, 1);
	view->DrawString("abc");
	EXPECT_GT(view->PenLocation().x, 1) << "the pen still advances";
	window->Unlock();
	EXPECT_EQ(Qt::white, fDesktop.Image(window->LooperToken()).pixelColor(5, 5));
}

TEST_F(ViewTest, UpdatePaintsViewColourThenDrawThenChildren)
{
	std::vector<std::string>& log = fLog;
	BWindow* window = MakeWindow(BRect(0, 0, 39, 19));
	auto* back = new LogView(BRect(0, 0, 39, 19), "back", &log);
	back->SetViewColor(255, 0, 0);
	back->fDraw = [](BView* v) {
		// Drawn over the red fill and under the children.
		v->SetHighColor(0, 0, 255);
		// This leaves the red view colour showing at x 30 to 39 and below y 9, where the pixel
		// checks look for it.
		v->FillRect(BRect(0, 0, 29, 9));
	};
	auto* first = new LogView(BRect(10, 0, 19, 9), "first", &log);
	first->SetViewColor(0, 255, 0);
	// It overlaps `first` at x 15 to 19; the check at (17, 5) falls inside that strip.
	auto* second = new LogView(BRect(15, 0, 24, 9), "second", &log);
	second->SetViewColor(255, 255, 0);
	auto* clear = new LogView(BRect(30, 0, 39, 9), "clear", &log);
	clear->SetViewColor(B_TRANSPARENT_COLOR);
	back->AddChild(first);
	back->AddChild(second);
	back->AddChild(clear);
	window->AddChild(back);
	// Drops the attach entries, leaving the log to the draws that Show causes.
	log.clear();
	window->Show();

	EXPECT_EQ(
	    (std::vector<std::string> {"back:draw", "first:draw", "second:draw", "clear:draw"}), log);
	QImage image = fDesktop.Image(window->LooperToken());
	EXPECT_EQ(QColor(0, 0, 255), image.pixelColor(5, 5)) << "Draw over the view colour";
	EXPECT_EQ(QColor(255, 0, 0), image.pixelColor(5, 15)) << "view colour where Draw drew none";
	EXPECT_EQ(QColor(0, 255, 0), image.pixelColor(12, 5)) << "child over its parent";
	EXPECT_EQ(QColor(255, 255, 0), image.pixelColor(17, 5)) << "later sibling in front";
	EXPECT_EQ(QColor(255, 0, 0), image.pixelColor(35, 5)) << "a transparent view is not filled";
	EXPECT_EQ(BRect(0, 0, 39, 19), back->fUpdates.back());
	// The opaque sibling in front covers the right half of `first`, so
	// `first` is asked to draw only its left half.
	EXPECT_EQ(BRect(0, 0, 4, 9), first->fUpdates.back());
}

TEST_F(ViewTest, InvalidationIsCoalescedAndClippedToTheView)
{
	std::vector<std::string>& log = fLog;
	BWindow* window = MakeWindow(BRect(0, 0, 99, 99));
	auto* parent = new LogView(BRect(0, 0, 99, 99), "parent", &log);
	auto* view = new LogView(BRect(20, 20, 59, 59), "view", &log);
	// Transparent, so that the parent under it is repainted too.
	view->SetViewColor(B_TRANSPARENT_COLOR);
	parent->AddChild(view);
	window->AddChild(parent);
	window->Show();
	log.clear();

	window->Lock();
	view->Invalidate(BRect(0, 0, 9, 9));
	view->Invalidate(BRect(2, 2, 5, 5)); // already covered: adds nothing
	// In the view's own coordinates, whose bounds end at 39, so what remains is 30 to 39 each way.
	view->Invalidate(BRect(30, 30, 80, 80)); // reaches past the view's edge
	window->UpdateIfNeeded();
	window->UpdateIfNeeded(); // nothing left to paint
	window->Unlock();

	// Both areas are drawn in one pass; the parent under them is repainted too.
	EXPECT_EQ((std::vector<std::string> {"parent:draw", "view:draw"}), log);
	// Draw receives the box around everything dirty: the areas 0 to 9 and 30 to 39 give 0 to 39,
	// including the parts between them that were not invalidated.
	EXPECT_EQ(BRect(0, 0, 39, 39), view->fUpdates.back());
	// The same box in the parent's coordinates, shifted by the view's origin at (20, 20).
	EXPECT_EQ(BRect(20, 20, 59, 59), parent->fUpdates.back());
	EXPECT_EQ(2, fDesktop.Count("present", window->LooperToken())) << "show, then one update";
}

TEST_F(ViewTest, HiddenAndRemovedViewsAreNeitherDrawnNorHit)
{
	std::vector<std::string>& log = fLog;
	BWindow* window = MakeWindow(BRect(0, 0, 49, 49));
	auto* back = new LogView(BRect(0, 0, 49, 49), "back", &log);
	auto* hidden = new LogView(BRect(0, 0, 9, 9), "hidden", &log);
	auto* removed = new LogView(BRect(10, 0, 19, 9), "removed", &log);
	// Black, so that a white pixel after the removal proves the area was painted again.
	removed->SetViewColor(0, 0, 0);
	back->AddChild(hidden);
	back->AddChild(removed);
	window->AddChild(back);
	hidden->Hide();
	window->Show();
	window->Lock();
	// The point is inside the hidden view, so the search falls through to the view behind it.
	EXPECT_EQ(back, window->FindView(BPoint(5, 5)));
	EXPECT_EQ(removed, window->FindView(BPoint(15, 5)));
	back->RemoveChild(removed);
	EXPECT_EQ(back, window->FindView(BPoint(15, 5)));
	window->Unlock();
	QImage image = Paint();
	EXPECT_EQ(Qt::white, image.pixelColor(15, 5)) << "the area of the removed view repaints";
	// Joins the log into one string to search; npos means that the hidden view never drew.
	EXPECT_EQ(std::string::npos, [&] {
		std::string all;
		for (const auto& entry : log)
			all += entry + ";";
		return all.find("hidden:draw");
	}());
	// It left the tree, so the window no longer deletes it.
	delete removed;
}

// A child added to or removed from a view that is not at the window's origin
// repaints its own area, in its parent's coordinates.
TEST_F(ViewTest, AddingAndRemovingAChildRepaintsItsArea)
{
	std::vector<std::string>& log = fLog;
	BWindow* window = MakeWindow(BRect(0, 0, 99, 99));
	auto* parent = new LogView(BRect(30, 30, 89, 89), "parent", &log);
	window->AddChild(parent);
	window->Show();
	Paint();
	// Changed and painted under the lock, so that the window's thread does
	// not paint in between.
	window->Lock();
	auto* child = new LogView(BRect(0, 0, 9, 9), "child", &log);
	child->SetViewColor(0, 0, 0);
	parent->AddChild(child);
	// Drops the attach entries along with those of the first paint, so just the coming update is
	// compared.
	log.clear();
	window->UpdateIfNeeded();
	EXPECT_EQ((std::vector<std::string> {"child:draw"}), log) << "opaque, it hides the parent";
	// The parent starts at (30, 30), so window pixel (35, 35) is the child's (5, 5).
	EXPECT_EQ(Qt::black, fDesktop.Image(window->LooperToken()).pixelColor(35, 35));

	parent->RemoveChild(child);
	window->UpdateIfNeeded();
	// The area is given in the parent's coordinates, 0 to 9, not as the window's 30 to 39.
	EXPECT_EQ(BRect(0, 0, 9, 9), parent->fUpdates.back());
	EXPECT_EQ(Qt::white, fDesktop.Image(window->LooperToken()).pixelColor(35, 35));
	window->Unlock();
	delete child;
}

// Adding views together puts them in their order before the sibling, leaves
// out those a single AddChild would refuse, runs each one's hooks and repaints
// the area they cover in one update.
TEST_F(ViewTest, AddingChildrenTogether)
{
	std::vector<std::string>& log = fLog;
	BWindow* window = MakeWindow(BRect(0, 0, 99, 99));
	auto* parent = new LogView(BRect(0, 0, 99, 99), "parent", &log);
	auto* top = new LogView(BRect(0, 0, 99, 99), "top", &log);
	top->SetViewColor(B_TRANSPARENT_COLOR);
	parent->AddChild(top);
	window->AddChild(parent);
	window->Show();
	Paint();

	window->Lock();
	auto* a = new LogView(BRect(10, 10, 19, 19), "a", &log);
	auto* b = new LogView(BRect(40, 30, 49, 39), "b", &log);
	auto* taken = new LogView(BRect(0, 0, 5, 5), "taken", &log);
	// Stays out of the window; it is there to give `taken` a parent already.
	auto* elsewhere = new BView(BRect(0, 0, 5, 5), "elsewhere", B_FOLLOW_NONE, 0);
	elsewhere->AddChild(taken);
	log.clear();
	// Two of the six entries qualify. The null, the second `a`, the view that already has a parent
	// and the target itself are passed over without stopping the rest.
	BView* batch[] = {a, nullptr, b, a, taken, parent};
	parent->AddChildren(batch, 6, top);
	// Both hooks run for `a` before `b` is attached, unlike a nested tree, where all the attached
	// hooks come first.
	EXPECT_EQ(
	    (std::vector<std::string> {"a:attached", "a:all attached", "b:attached", "b:all attached"}),
	    log);
	ASSERT_EQ(3, parent->CountChildren());
	EXPECT_EQ(a, parent->ChildAt(0));
	EXPECT_EQ(b, parent->ChildAt(1));
	EXPECT_EQ(top, parent->ChildAt(2));
	EXPECT_EQ(elsewhere, taken->Parent());

	log.clear();
	window->UpdateIfNeeded();
	// One box around both new views: 10 to 19 and 40 to 49 across, 10 to 19 and 30 to 39 down.
	EXPECT_EQ(BRect(10, 10, 49, 39), parent->fUpdates.back());
	EXPECT_EQ((std::vector<std::string> {"parent:draw", "a:draw", "b:draw", "top:draw"}), log);

	// Views said to be covered go in without a repaint, and draw once the
	// view over them goes.
	auto* cover = new LogView(BRect(60, 60, 89, 89), "cover", &log);
	cover->SetViewColor(0, 0, 0);
	parent->AddChild(cover);
	// Paints the cover's own area now, so that a draw logged later can come only from adding
	// `under`.
	window->UpdateIfNeeded();
	auto* under = new LogView(BRect(65, 65, 74, 74), "under", &log);
	log.clear();
	BView* covered[] = {under};
	// The last argument is the caller's word that the views are hidden. It holds here: the opaque
	// cover spans 60 to 89 and `under` lies at 65 to 74. With a false claim the new view would
	// stay unpainted until something else dirtied its area.
	parent->AddChildren(covered, 1, cover, true);
	window->UpdateIfNeeded();
	EXPECT_EQ((std::vector<std::string> {"under:attached", "under:all attached"}), log);
	EXPECT_EQ(under, cover->PreviousSibling());
	log.clear();
	cover->Hide();
	window->UpdateIfNeeded();
	// Searches for the one entry because other views over the uncovered area may draw as well.
	EXPECT_NE(std::find(log.begin(), log.end(), "under:draw"), log.end());
	window->Unlock();
	// Never in the window, so the test deletes it, and `taken` goes with it while fLog is still
	// alive.
	delete elsewhere;
}

} // namespace

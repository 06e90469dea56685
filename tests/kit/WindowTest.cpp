// BWindow: showing and quitting, the dispatch of pointer, key and drop
// messages to views, window resizes, modality and pointer polling.
#include "InterfaceTestDesktop.h"

#include <OS.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32 kSync = FourCC('s', 'y', 'n', 'c');
constexpr uint32 kPing = FourCC('p', 'i', 'n', 'g');

// Cuts both coordinates toward zero, so the expected strings in the tests hold whole pixels; a
// negative value keeps its sign, as in (130,-20).
std::string PointText(BPoint p)
{
	return "(" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + ")";
}

// A log written on window threads and read by the test after a Sync.
struct Log {
	std::mutex mutex;
	std::vector<std::string> entries;

	void Add(const std::string& entry)
	{
		std::lock_guard lock(mutex);
		entries.push_back(entry);
	}
	// Hands over the entries and leaves the log empty, so a second Take in one test sees only what
	// was added since the first.
	std::vector<std::string> Take()
	{
		std::lock_guard lock(mutex);
		return std::exchange(entries, {});
	}
};

// Records pings and resizes in a shared log and lets a test wait for the window thread. The log is
// borrowed and must outlive the window; the fixture quits its windows in TearDown, before its own
// members are destroyed.
class TestWindow : public BWindow {
public:
	TestWindow(BRect frame, Log* log, window_type type = B_TITLED_WINDOW)
	    : BWindow(frame, "test", type, 0), fLog(log)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		// A sync message is counted and ends here, so it leaves no log entry. A ping is logged and
		// still handed on to BWindow.
		if (message->what == kSync) {
			std::lock_guard lock(fSyncMutex);
			fSynced++;
			fSyncCondition.notify_all();
			return;
		}
		if (message->what == kPing)
			fLog->Add("window:ping");
		BWindow::MessageReceived(message);
	}
	void FrameResized(float width, float height) override
	{
		fLog->Add("window:resized " + PointText(BPoint(width, height)));
	}

	// Waits until every message posted before has been dispatched.
	bool Sync()
	{
		int32 target;
		{
			std::lock_guard lock(fSyncMutex);
			// Each call takes the next number and waits for that many handled syncs. The second
			// Sync waits for 2, so the answer to the first can't release it early.
			target = ++fPosted;
		}
		// The wait below tests the count before it sleeps, so a sync handled in between isn't
		// missed. The caller must not hold the window's lock here: the window thread could not
		// dispatch the message, and the wait would end with false after ten seconds.
		PostMessage(kSync);
		std::unique_lock lock(fSyncMutex);
		return fSyncCondition.wait_for(
		    lock, std::chrono::seconds(10), [&] { return fSynced >= target; });
	}

private:
	Log* fLog;
	std::mutex fSyncMutex;
	std::condition_variable fSyncCondition;
	int32 fPosted = 0;
	int32 fSynced = 0;
};

// Logs the events it gets under the view's name, with points in the view's own coordinates, so one
// log shows both who got an event and in which order.
class RecordingView : public BView {
public:
	RecordingView(BRect frame, const char* name, Log* log, uint32 mode = B_FOLLOW_NONE,
	    uint32 flags = B_WILL_DRAW)
	    : BView(frame, name, mode, flags), fLog(log)
	{
	}
	// The entry proves that the view was deleted, and it means the log must outlive the views as
	// well as the windows.
	~RecordingView() override { fLog->Add(std::string(Name()) + ":deleted"); }

	void MouseDown(BPoint where) override { Add("down " + PointText(where)); }
	void MouseUp(BPoint where) override { Add("up " + PointText(where)); }
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		// The transit code is the index into this table, so the order of the words must match the
		// values of the B_ENTERED_VIEW family of constants.
		static const char* const kTransits[] = {"entered", "inside", "exited", "outside"};
		Add(std::string("moved ") + kTransits[transit] + " " + PointText(where));
	}
	void KeyDown(const char* bytes, int32) override { Add(std::string("key ") + bytes); }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == kPing)
			Add("ping");
		// The drop point is in screen coordinates and is converted before logging. A view that
		// doesn't handle drops falls through to BView, which passes the message on to the parent.
		if (message->what == B_SIMPLE_DATA && message->WasDropped()) {
			Add("drop at " + PointText(ConvertFromScreen(message->DropPoint())));
			if (fHandlesDrops)
				return;
		}
		BView::MessageReceived(message);
	}

	bool fHandlesDrops = false;

private:
	void Add(const std::string& entry) { fLog->Add(std::string(Name()) + ":" + entry); }
	Log* fLog;
};

// Builds a pointer message as the window receives it. The point is in window coordinates, and
// buttons holds what is still pressed, so it is 0 for a release or a plain move.
BMessage Pointer(uint32 what, BPoint where, uint32 buttons)
{
	BMessage message(what);
	message.AddPoint("where", where);
	message.AddInt32("buttons", int32(buttons));
	message.AddInt32("modifiers", 0);
	return message;
}

BMessage Key(const char* bytes, uint32 modifiers = 0)
{
	BMessage message(B_KEY_DOWN);
	message.AddString("bytes", bytes);
	message.AddInt32("modifiers", int32(modifiers));
	return message;
}

class WindowTest : public ::testing::Test {
protected:
	void SetUp() override { Desktop::Install(&fDesktop); }
	void TearDown() override
	{
		// Quit needs the window locked and deletes it, so the pointer is dead afterwards. A test
		// that quits a window itself must take it out of fWindows first. The desktop is
		// uninstalled only once the windows are gone.
		for (TestWindow* window : fWindows) {
			window->Lock();
			window->Quit();
		}
		Desktop::Install(nullptr);
	}

	TestWindow* MakeWindow(BRect frame, window_type type = B_TITLED_WINDOW)
	{
		fWindows.push_back(new TestWindow(frame, &fLog, type));
		return fWindows.back();
	}
	void Post(TestWindow* window, BMessage message) { window->PostMessage(&message); }

	InterfaceTestDesktop fDesktop;
	Log fLog;
	std::vector<TestWindow*> fWindows;
};

// Coordinates from a file or another program may be anything a float holds;
// turned into whole pixels they must stay in a range integer pixel
// arithmetic takes.
TEST(PixelInt, CoordinatesThatDoNotFitAreBounded)
{
	struct Row {
		double value;
		int32 pixels;
	};
	// Fractions are cut toward zero (7.9 gives 7, -2.5 gives -2), NaN becomes 0, and anything
	// beyond 2 to the 24th, 16777216, stops at that bound with its sign kept.
	const Row rows[] = {{NAN, 0}, {INFINITY, 16777216}, {-INFINITY, -16777216}, {1e30, 16777216},
	    {-3e38, -16777216}, {7.9, 7}, {-2.5, -2}, {16777216.0, 16777216}};
	for (const Row& row : rows)
		EXPECT_EQ(pixel_int(row.value), row.pixels) << row.value;
	EXPECT_EQ(BRect(0, 0, INFINITY, 1).IntegerWidth(), 16777216);
	// Both edges fit a float, but their difference, 6e38, does not: it overflows to infinity, and
	// the width must still come out bounded.
	EXPECT_EQ(BRect(-3e38f, 0, 3e38f, NAN).IntegerWidth(), 16777216);
	EXPECT_EQ(BRect(-3e38f, 0, 3e38f, NAN).IntegerHeight(), 0);
	// A width is rounded up where pixel_int cuts: 10 - 0.5 is 9.5, which gives 10.
	EXPECT_EQ(BRect(0.5f, 0, 10, 9.2f).IntegerWidth(), 10);
}

TEST_F(WindowTest, ShowMakesThePaintedDesktopWindowAndQuitDestroysViews)
{
	TestWindow* window = MakeWindow(BRect(100, 100, 199, 149));
	auto* view = new RecordingView(BRect(0, 0, 9, 9), "v", &fLog);
	view->SetViewColor(0, 0, 255);
	window->AddChild(view);
	window->Show();
	// Taken now because the window no longer exists when the token is looked up after Quit.
	int32 token = window->LooperToken();
	ASSERT_TRUE(window->Sync());

	EXPECT_TRUE(fDesktop.HasWindow(token));
	EXPECT_EQ(1, fDesktop.Count("show", token));
	QImage image = fDesktop.Image(token);
	EXPECT_EQ(QSize(100, 50), image.size()) << "the surface covers Bounds() edges included";
	// The view's frame includes its edges, so (9,9) is its last blue pixel and (10,10) already
	// shows the window's white.
	EXPECT_EQ(QColor(0, 0, 255), image.pixelColor(9, 9));
	EXPECT_EQ(Qt::white, image.pixelColor(10, 10));

	window->Lock();
	window->Quit();
	// Quit has deleted the window; without this TearDown would lock and quit it again.
	fWindows.clear();
	EXPECT_FALSE(fDesktop.HasWindow(token));
	EXPECT_EQ((std::vector<std::string> {"v:deleted"}), fLog.Take());
}

// A view that turns red when told to.
class RecolouredView : public BView {
public:
	explicit RecolouredView(BRect frame) : BView(frame, "recoloured", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		// Blue to start with, so a frame painted before the message was handled would give itself
		// away.
		SetViewColor(0, 0, 255);
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kRecolour) {
			BView::MessageReceived(message);
			return;
		}
		SetViewColor(255, 0, 0);
		Invalidate();
	}
	static constexpr uint32 kRecolour = FourCC('r', 'e', 'd', '!');
};

// What was posted to a window before it was first shown prepares what it
// shows: its first frame already has it (a board restores its clippings so).
TEST_F(WindowTest, MessagesPostedBeforeTheFirstShowAreInTheFirstFrame)
{
	TestWindow* window = MakeWindow(BRect(100, 100, 199, 149));
	auto* view = new RecolouredView(BRect(0, 0, 9, 9));
	window->AddChild(view);
	ASSERT_EQ(window->PostMessage(RecolouredView::kRecolour, view), B_OK);
	window->Show();
	const int32 token = window->LooperToken();
	ASSERT_TRUE(window->Sync());

	EXPECT_EQ(1, fDesktop.Count("present", token)) << "one frame, painted after the message";
	EXPECT_EQ(QColor(255, 0, 0), fDesktop.Image(token).pixelColor(5, 5));
}

TEST_F(WindowTest, PointerGoesToTheFrontMostViewAndFollowsThePress)
{
	TestWindow* window = MakeWindow(BRect(100, 100, 299, 199));
	auto* back = new RecordingView(BRect(0, 0, 99, 99), "back", &fLog);
	auto* front = new RecordingView(BRect(50, 50, 149, 99), "front", &fLog);
	auto* inner = new RecordingView(BRect(10, 10, 19, 19), "inner", &fLog);
	front->AddChild(inner);
	window->AddChild(back);
	window->AddChild(front);
	window->Show();

	// The point lies in back, front and inner. The view added last is in front and its child lies
	// above it, so inner gets the press, at 65 - 50 - 10 = 5.
	Post(window, Pointer(B_MOUSE_DOWN, BPoint(65, 65), B_PRIMARY_MOUSE_BUTTON));
	Post(window, Pointer(B_MOUSE_UP, BPoint(65, 65), 0));
	// This press lands in front but outside inner. Until the release, front gets the moves even
	// beyond its frame: (180,30) less its origin (50,50) is (130,-20), reported as outside.
	Post(window, Pointer(B_MOUSE_DOWN, BPoint(55, 55), B_PRIMARY_MOUSE_BUTTON));
	Post(window, Pointer(B_MOUSE_MOVED, BPoint(140, 90), B_PRIMARY_MOUSE_BUTTON));
	Post(window, Pointer(B_MOUSE_MOVED, BPoint(180, 30), B_PRIMARY_MOUSE_BUTTON));
	Post(window, Pointer(B_MOUSE_UP, BPoint(180, 30), 0));
	// With no button held, moves go by position again. (100,60) is just past back's right edge at
	// 99, so back hears of the exit before front hears of the entry.
	Post(window, Pointer(B_MOUSE_MOVED, BPoint(20, 20), 0));
	Post(window, Pointer(B_MOUSE_MOVED, BPoint(100, 60), 0));
	ASSERT_TRUE(window->Sync());

	EXPECT_EQ((std::vector<std::string> {
	              "inner:down (5,5)",
	              "inner:up (5,5)",
	              "front:down (5,5)",
	              "front:moved inside (90,40)",
	              "front:moved outside (130,-20)",
	              "front:up (130,-20)",
	              "back:moved entered (20,20)",
	              "back:moved exited (100,60)",
	              "front:moved entered (50,10)",
	          }),
	    fLog.Take());
}

TEST_F(WindowTest, UnhandledMessagesClimbToTheParentThenTheWindow)
{
	TestWindow* window = MakeWindow(BRect(0, 0, 99, 99));
	auto* parent = new RecordingView(BRect(0, 0, 99, 99), "parent", &fLog);
	auto* child = new RecordingView(BRect(0, 0, 9, 9), "child", &fLog);
	parent->AddChild(child);
	window->AddChild(parent);
	window->Show();

	BMessage ping(kPing);
	window->PostMessage(&ping, child);
	ASSERT_TRUE(window->Sync());
	EXPECT_EQ((std::vector<std::string> {"child:ping", "parent:ping", "window:ping"}), fLog.Take());
}

TEST_F(WindowTest, DropReachesTheViewUnderItAndBubblesToItsParent)
{
	TestWindow* window = MakeWindow(BRect(100, 100, 299, 299));
	auto* board = new RecordingView(BRect(0, 0, 199, 199), "board", &fLog);
	// The board ends the climb, so a drop that the clipping leaves alone is logged by both views
	// and then stops.
	board->fHandlesDrops = true;
	auto* clipping = new RecordingView(BRect(20, 30, 79, 69), "clipping", &fLog);
	board->AddChild(clipping);
	window->AddChild(board);
	window->Show();

	BMessage drop(B_SIMPLE_DATA);
	// The drop point is on the screen. Less the window's corner (100,100) it is (25,40) in the
	// board, and less the clipping's (20,30) it is (5,10) there.
	drop.SetDropped(BPoint(125, 140), BPoint(3, 4));
	window->PostMessage(&drop);
	BMessage posted(B_SIMPLE_DATA); // not dropped: the window handles it itself
	window->PostMessage(&posted);
	ASSERT_TRUE(window->Sync());
	EXPECT_EQ((std::vector<std::string> {"clipping:drop at (5,10)", "board:drop at (25,40)"}),
	    fLog.Take());
}

TEST_F(WindowTest, ResizeAppliesResizingModesAndResizesTheSurface)
{
	TestWindow* window = MakeWindow(BRect(10, 10, 209, 109));
	auto* board = new BView(window->Bounds(), "board", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	auto* corner = new BView(
	    BRect(190, 90, 199, 99), "corner", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW);
	corner->SetViewColor(0, 0, 0);
	board->AddChild(corner);
	window->AddChild(board);
	window->Show();

	BMessage resized(B_WINDOW_RESIZED);
	// Width and height are right and bottom edges, not pixel counts: 299 by 149 means a surface of
	// 300 by 150. The window grows by 100 and 50, which moves the corner view from (190,90) to
	// (290,140) without changing its size.
	resized.AddFloat("width", 299);
	resized.AddFloat("height", 149);
	window->PostMessage(&resized);
	BMessage moved(B_WINDOW_MOVED);
	moved.AddPoint("where", BPoint(40, 50));
	window->PostMessage(&moved);
	ASSERT_TRUE(window->Sync());

	window->Lock();
	EXPECT_EQ(BRect(0, 0, 299, 149), board->Frame());
	EXPECT_EQ(BRect(290, 140, 299, 149), corner->Frame());
	EXPECT_EQ(BRect(40, 50, 339, 199), window->Frame());
	// Paints what is still pending, so the image read below shows the new layout.
	window->UpdateIfNeeded();
	window->Unlock();
	QImage image = fDesktop.Image(window->LooperToken());
	EXPECT_EQ(QSize(300, 150), image.size());
	EXPECT_EQ(Qt::black, image.pixelColor(299, 149));
	EXPECT_EQ(Qt::white, image.pixelColor(195, 95)) << "the corner's old place is repainted";
	EXPECT_EQ((std::vector<std::string> {"window:resized (299,149)"}), fLog.Take());
}

TEST_F(WindowTest, ModalWindowTakesTheInputOfTheOtherWindows)
{
	TestWindow* main = MakeWindow(BRect(0, 0, 99, 99));
	auto* board = new RecordingView(main->Bounds(), "board", &fLog);
	main->AddChild(board);
	main->Show();
	TestWindow* modal = MakeWindow(BRect(200, 0, 299, 99), B_MODAL_WINDOW);
	auto* panel = new RecordingView(modal->Bounds(), "panel", &fLog);
	// Set so that a drop getting past the modal window would be taken and logged by the board, not
	// passed along.
	board->fHandlesDrops = true;
	modal->AddChild(panel);
	modal->Show();

	BMessage drop(B_SIMPLE_DATA);
	drop.SetDropped(BPoint(5, 5), B_ORIGIN);
	// Posted straight to the main window, which must itself discard input while the modal one is
	// up. Its sync message still gets through, so modality holds back input and not every message.
	Post(main, Pointer(B_MOUSE_DOWN, BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON));
	Post(main, drop);
	Post(modal, Pointer(B_MOUSE_DOWN, BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON));
	ASSERT_TRUE(main->Sync());
	ASSERT_TRUE(modal->Sync());
	EXPECT_EQ((std::vector<std::string> {"panel:down (5,5)"}), fLog.Take());

	// The log was emptied above, so the single entry below also shows that the earlier press was
	// discarded and not kept for later.
	modal->Hide();
	Post(main, Pointer(B_MOUSE_DOWN, BPoint(5, 5), B_PRIMARY_MOUSE_BUTTON));
	ASSERT_TRUE(main->Sync());
	EXPECT_EQ((std::vector<std::string> {"board:down (5,5)"}), fLog.Take());
}

TEST_F(WindowTest, KeysGoToTheFocusTabNavigatesAndEnterToTheDefaultButton)
{
	TestWindow* window = MakeWindow(BRect(0, 0, 99, 99));
	auto* first = new RecordingView(BRect(0, 0, 9, 9), "first", &fLog, 0, B_NAVIGABLE);
	auto* plain = new RecordingView(BRect(10, 0, 19, 9), "plain", &fLog, 0, 0);
	auto* second = new RecordingView(BRect(20, 0, 29, 9), "second", &fLog, 0, B_NAVIGABLE);
	auto* button = new RecordingView(BRect(30, 0, 39, 9), "button", &fLog, 0, 0);
	window->AddChild(first);
	window->AddChild(plain);
	window->AddChild(second);
	window->AddChild(button);
	window->SetDefaultButton(button);
	first->MakeFocus();
	window->Show();

	Post(window, Key("a"));
	// Tab goes from first to second, past plain, which isn't navigable. The next Tab wraps round
	// to first, and Shift-Tab goes back to second, where the focus is checked at the end. None of
	// the three reaches a KeyDown.
	Post(window, Key("\t"));
	Post(window, Key("b"));
	Post(window, Key("\t"));
	Post(window, Key("\t", B_SHIFT_KEY));
	// Enter goes to the default button although second has the focus.
	Post(window, Key("\n"));
	ASSERT_TRUE(window->Sync());
	EXPECT_EQ(
	    (std::vector<std::string> {"first:key a", "second:key b", "button:key \n"}), fLog.Take());
	window->Lock();
	EXPECT_EQ(second, window->CurrentFocus());
	EXPECT_TRUE(second->IsFocus());
	EXPECT_FALSE(first->IsFocus());
	// Removing the view hands it back to the caller, so the test deletes it below.
	window->RemoveChild(second);
	EXPECT_EQ(nullptr, window->CurrentFocus()) << "a removed view loses the focus";
	window->Unlock();
	delete second;
	fLog.Take();
}

TEST_F(WindowTest, PublishedFramesAreNeverHalfPainted)
{
	TestWindow* window = MakeWindow(BRect(0, 0, 199, 199));
	auto* view = new BView(window->Bounds(), "view", B_FOLLOW_ALL_SIDES, 0);
	window->AddChild(view);
	window->Show();

	// The window thread repaints in alternating colours while this thread
	// reads the published frames, as a desktop does.
	window->Lock();
	struct Flipper : BHandler {
		BView* view;
		int count = 0;
		explicit Flipper(BView* target) : view(target) { }
		void MessageReceived(BMessage*) override
		{
			count++;
			view->SetViewColor(count % 2 == 0 ? make_color(255, 0, 0) : make_color(0, 0, 255));
			view->Invalidate();
			// Paints within the handler, so a flip doesn't wait for a later update that could
			// merge it with the next one.
			view->Window()->UpdateIfNeeded();
		}
	};
	auto* flipper = new Flipper(view);
	window->AddHandler(flipper);
	// The flips are posted without naming a handler; as the preferred handler the flipper receives
	// them.
	window->SetPreferredHandler(flipper);
	window->Unlock();
	for (int i = 0; i < 200; i++)
		window->PostMessage(FourCC('f', 'l', 'i', 'p'));

	int mixed = 0;
	for (int i = 0; i < 200; i++) {
		// Read without the window's lock on purpose, so that reads can fall in the middle of a
		// repaint. The view fills the window, so opposite corners differ only in a half-painted
		// frame.
		QImage frame = fDesktop.Image(window->LooperToken());
		if (frame.pixelColor(0, 0) != frame.pixelColor(199, 199))
			mixed++;
	}
	// Waits up to ten seconds, in microseconds, for the remaining flips, since the handler must
	// not be removed and deleted while some are queued.
	ASSERT_EQ(B_OK, BLooper::WaitForAllIdle(10000000));
	EXPECT_EQ(0, mixed);
	window->Lock();
	window->SetPreferredHandler(nullptr);
	window->RemoveHandler(flipper);
	window->Unlock();
	delete flipper;
}

// Polls the pointer the way a board's resize gesture does.
class PollingView : public RecordingView {
public:
	using RecordingView::RecordingView;
	void MouseDown(BPoint) override
	{
		BPoint where;
		uint32 buttons = 0;
		// Runs on the window thread inside the dispatch of the press, so later events reach it
		// only through GetMouse, whose last argument asks it to look at the queue. The state with
		// no button is recorded too, before the loop ends.
		do {
			snooze(30000);
			GetMouse(&where, &buttons, true);
			fPolled.push_back(PointText(where) + " " + std::to_string(buttons));
		} while (buttons != 0);
	}
	std::vector<std::string> fPolled;
};

TEST_F(WindowTest, GetMouseInsideMouseDownFollowsTheWindowsOwnEvents)
{
	TestWindow* window = MakeWindow(BRect(100, 100, 299, 299));
	auto* view = new PollingView(BRect(10, 10, 189, 189), "view", &fLog);
	window->AddChild(view);
	window->Show();
	// The live pointer is already past the release, as when the press, the
	// moves and the release reached the desktop together.
	fDesktop.ScriptPointer({{BPoint(170, 140), 0, 0}});
	bigtime_t start = system_time();

	// Posted under the lock so that all of it is queued before the down is
	// handled: the first poll sees the press, the next takes the moves and
	// the release (still with the button held), the last sees the release.
	window->Lock();
	Post(window, Pointer(B_MOUSE_DOWN, BPoint(45, 15), B_PRIMARY_MOUSE_BUTTON));
	Post(window, Pointer(B_MOUSE_MOVED, BPoint(55, 25), B_PRIMARY_MOUSE_BUTTON));
	Post(window, Pointer(B_MOUSE_MOVED, BPoint(65, 35), B_PRIMARY_MOUSE_BUTTON));
	Post(window, Pointer(B_MOUSE_UP, BPoint(70, 40), 0));
	Post(window, Pointer(B_MOUSE_DOWN, BPoint(20, 20), B_SECONDARY_MOUSE_BUTTON));
	window->Unlock();
	ASSERT_TRUE(window->Sync());

	// The second press is handled on its own (its poll ends with the live
	// pointer, which shows no button), and the release reached MouseUp.
	EXPECT_EQ(
	    (std::vector<std::string> {"(35,5) 1", "(60,30) 1", "(60,30) 0", "(10,10) 2", "(60,30) 0"}),
	    view->fPolled);
	EXPECT_EQ((std::vector<std::string> {"view:up (60,30)"}), fLog.Take());
	// Three polls for the first press and two for the second make 5 × 30000 microseconds. The
	// exact match relies on a clock that only the snoozes move.
	EXPECT_EQ(150000, system_time() - start) << "five 30 ms waits on the desktop's clock";

	// With nothing queued after the press the live pointer is read, after
	// the press itself.
	fDesktop.ScriptPointer({{BPoint(140, 110), B_PRIMARY_MOUSE_BUTTON, 0},
	    {BPoint(150, 120), B_PRIMARY_MOUSE_BUTTON, 0}, {BPoint(160, 130), 0, 0}});
	view->fPolled.clear();
	Post(window, Pointer(B_MOUSE_DOWN, BPoint(45, 15), B_PRIMARY_MOUSE_BUTTON));
	ASSERT_TRUE(window->Sync());
	// Live points are on the screen, and the view starts at (110,110): (150,120) reads as (40,10).
	// The first scripted point would read (30,0) but doesn't appear, as the first poll reports the
	// press itself.
	EXPECT_EQ((std::vector<std::string> {"(35,5) 1", "(40,10) 1", "(50,20) 0"}), view->fPolled);
}

TEST_F(WindowTest, DragAndTrackingUseScreenCoordinates)
{
	TestWindow* window = MakeWindow(BRect(100, 100, 299, 299));
	auto* view = new RecordingView(BRect(10, 10, 189, 189), "view", &fLog);
	window->AddChild(view);
	window->Show();
	// The drag offset is measured from here: the outline starts at (2,2) in the view, which is
	// (112,112) on the screen, and (130,125) less that is (18,13).
	fDesktop.SetPointer(BPoint(130, 125), B_PRIMARY_MOUSE_BUTTON);

	window->Lock();
	BMessage message(B_SIMPLE_DATA);
	message.AddString("text", "clip");
	view->DragMessage(&message, BRect(2, 2, 52, 42));
	EXPECT_TRUE(message.HasSameData(BMessage(message))) << "the caller keeps its message";
	view->BeginRectTracking(BRect(0, 0, 49, 29), B_TRACK_RECT_CORNER);
	view->EndRectTracking();
	window->Unlock();

	std::vector<InterfaceTestDesktop::Drag> drags = fDesktop.Drags();
	ASSERT_EQ(1u, drags.size());
	EXPECT_EQ(BRect(112, 112, 162, 152), drags[0].outline);
	EXPECT_EQ(BPoint(18, 13), drags[0].offset);
	// FindString points this into the message held in drags, so that vector must stay alive while
	// the text is compared.
	const char* text = nullptr;
	EXPECT_EQ(B_OK, drags[0].message.FindString("text", &text));
	EXPECT_STREQ("clip", text);
	EXPECT_EQ((std::vector<BRect> {BRect(110, 110, 159, 139)}), fDesktop.Tracking());
	EXPECT_EQ(1, fDesktop.Count("end tracking", window->LooperToken()));
}

} // namespace

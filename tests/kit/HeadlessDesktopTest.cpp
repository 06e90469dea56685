/*
 * Feeds a HeadlessDesktop scripted pointer input, keys, drops, timers and window actions, and
 * checks what reaches the windows and what the desktop reports about them. Each TestWindow is a
 * looper that registers itself with the desktop and records its messages on its own thread, under
 * a lock, for the test's thread to read. The fixture installs its desktop as the current one and
 * closes the windows it added when a test ends. Time is virtual and moves by sleeping or
 * advancing, so a test posts input, lets the desktop play it or become idle, and only then looks
 * at the records.
 */
#include <HeadlessDesktop.h>

#include <AppDefs.h>
#include <Beep.h>
#include <DesktopEvents.h>
#include <Looper.h>
#include <MimeTranslation.h>
#include <OS.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>

namespace {

// A looper registered with the desktop as a window; it records every message
// it receives, and a test may give it work to do on a mouse-down.
class TestWindow : public BLooper {
public:
	// The desktop knows the window from here on, by its looper token, but the looper does not run
	// and nothing is shown until Show.
	TestWindow(HeadlessDesktop& desktop, BRect frame, const char* title,
	    DesktopWindowType type = DesktopWindowType::Titled)
	    : BLooper(title), fDesktop(desktop)
	{
		DesktopWindowSpec description;
		description.token = LooperToken();
		description.frame = frame;
		description.title = title;
		description.type = type;
		// Both sides hold the same surface, so an image the test puts into fSurface is the one the
		// desktop renders. The member initializer has already made it when this body runs.
		description.surface = fSurface;
		fDesktop.CreateWindow(description);
	}

	void Show()
	{
		// The looper's thread starts before the window is shown, so that messages caused by
		// showing it find a running loop.
		Run();
		fDesktop.ShowWindow(LooperToken());
	}

	// Takes the window off the desktop, then ends the looper. Quit must be called with the looper
	// locked and deletes it, so the pointer is not to be used afterwards.
	void Close()
	{
		fDesktop.DestroyWindow(LooperToken());
		Lock();
		Quit();
	}

	void MessageReceived(BMessage* message) override
	{
		{
			// The block ends before the hook below is called. A hook may go on polling until the
			// test acts, and meanwhile the test must be able to read the record, which already
			// holds the message being handled.
			std::lock_guard<std::mutex> lock(fRecordLock);
			fReceived.push_back(*message);
		}
		if (message->what == B_MOUSE_DOWN && fOnMouseDown)
			fOnMouseDown(*message);
	}

	// Counts the request and refuses it, so a window asked to close stays usable for the rest of
	// the test and ends only through Close.
	bool QuitRequested() override
	{
		fQuitRequests++;
		return false;
	}

	// Returns copies in order of arrival, so the caller can go through them without the lock while
	// more messages come in.
	std::vector<BMessage> Received(uint32 what)
	{
		std::lock_guard<std::mutex> lock(fRecordLock);
		std::vector<BMessage> matching;
		for (const BMessage& message : fReceived) {
			if (message.what == what)
				matching.push_back(message);
		}
		return matching;
	}

	// The order of presses, releases and moves as this window saw them, without their contents.
	std::vector<uint32> PointerCodes()
	{
		std::lock_guard<std::mutex> lock(fRecordLock);
		std::vector<uint32> codes;
		for (const BMessage& message : fReceived) {
			if (message.what == B_MOUSE_DOWN || message.what == B_MOUSE_UP
			    || message.what == B_MOUSE_MOVED)
				codes.push_back(message.what);
		}
		return codes;
	}

	// Called on the looper's thread and read there without a lock, so set it before the press that
	// should run it is posted.
	std::function<void(const BMessage&)> fOnMouseDown;
	std::shared_ptr<WindowSurface> fSurface = std::make_shared<WindowSurface>();
	std::atomic<int32> fQuitRequests {0};

private:
	HeadlessDesktop& fDesktop;
	std::mutex fRecordLock;
	std::vector<BMessage> fReceived;
};

class HeadlessDesktopTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(fDesktop.InitCheck(), B_OK);
		// From here on system_time, snooze and beep are answered by this desktop.
		Desktop::Install(&fDesktop);
	}

	void TearDown() override
	{
		// The windows hold a reference to fDesktop and must be gone before the fixture's members
		// are destroyed, which happens after this.
		for (TestWindow* window : fWindows)
			window->Close();
	}

	// Every window is remembered, shown or not, so that TearDown closes it; tests must not close
	// one themselves. With `show` false the looper is not started either.
	TestWindow* AddWindow(BRect frame, const char* title,
	    DesktopWindowType type = DesktopWindowType::Titled, bool show = true)
	{
		auto* window = new TestWindow(fDesktop, frame, title, type);
		fWindows.push_back(window);
		if (show)
			window->Show();
		return window;
	}

	HeadlessDesktop fDesktop;
	std::vector<TestWindow*> fWindows;
};

// Starts from -1, a value the checks here do not expect, so that a missing field is not read as an
// indeterminate number.
int32 Int32Of(const BMessage& message, const char* name)
{
	int32 value = -1;
	message.FindInt32(name, &value);
	return value;
}

float FloatOf(const BMessage& message, const char* name)
{
	float value = -1;
	message.FindFloat(name, &value);
	return value;
}

BPoint PointOf(const BMessage& message, const char* name)
{
	BPoint value(-1, -1);
	message.FindPoint(name, &value);
	return value;
}

std::string StringOf(const BMessage& message, const char* name)
{
	const char* value = "<missing>";
	message.FindString(name, &value);
	return value;
}

std::string DroppedText(const BMessage& message)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message.FindData(kPlainTextField, B_MIME_TYPE, &data, &size) != B_OK)
		return "<no text>";
	// Built from pointer and size, because data in a message need not end in a zero byte.
	return std::string(static_cast<const char*>(data), size_t(size));
}

TEST_F(HeadlessDesktopTest, VirtualClockAdvancesOnlyBySleeping)
{
	EXPECT_EQ(fDesktop.PlainFontFamily(), "DejaVu Sans");

	bigtime_t start = system_time();
	EXPECT_EQ(start, fDesktop.Now());
	auto realStart = std::chrono::steady_clock::now();
	for (int i = 0; i < 1000; i++)
		snooze(1000000);
	// A thousand sleeps of one second each must add up exactly, with nothing added for the real
	// time the loop took.
	EXPECT_EQ(system_time(), start + 1000 * bigtime_t(1000000));
	// Real sleeps would take 1000 s; the bound leaves room for a loaded machine.
	EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(100));

	EXPECT_EQ(fDesktop.AdvanceTime(250), B_OK);
	EXPECT_EQ(fDesktop.Now(), start + 1000 * bigtime_t(1000000) + 250);
}

TEST_F(HeadlessDesktopTest, TimersRunInVirtualTimeInOrder)
{
	const bigtime_t start = fDesktop.Now();
	std::mutex lock;
	std::vector<std::pair<std::string, bigtime_t>> fired;
	// Makes a callback that notes its name and the virtual time since the start. `name` is
	// captured by value because the callback runs after this call has returned.
	auto record = [&](const char* name) {
		return [&, name] {
			std::lock_guard<std::mutex> guard(lock);
			fired.emplace_back(name, fDesktop.Now() - start);
		};
	};
	fDesktop.PostDelayed(2000000, record("two seconds"));
	fDesktop.PostDelayed(1000000, record("one second, first"));
	fDesktop.PostDelayed(1000000, record("one second, second"));
	fDesktop.PostDelayed(0, record("now"));
	// A timer that sleeps and schedules another, run by the driver itself.
	fDesktop.PostDelayed(1500000, [&, chained = record("chained")] {
		// The sleep moves the clock from 1500000 to 1500010, so the chained timer falls due at
		// 1500010 + 100000 = 1600010, still before the one at two seconds.
		snooze(10);
		fDesktop.PostDelayed(100000, chained);
	});

	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	// Waiting for idle runs what is due already but does not move the clock, so only the timer
	// with no delay has fired.
	EXPECT_EQ(fired.size(), 1u);
	// Stops one microsecond short of the first second. The next step of 1 reaches it, and both
	// timers due then fire in the order they were posted.
	ASSERT_EQ(fDesktop.AdvanceTime(999999), B_OK);
	EXPECT_EQ(fired.size(), 1u);
	ASSERT_EQ(fDesktop.AdvanceTime(1), B_OK);
	// Sleeping without a driver runs what falls due too.
	snooze(1000000);

	using Fired = std::vector<std::pair<std::string, bigtime_t>>;
	EXPECT_EQ(fired,
	    (Fired {{"now", 0}, {"one second, first", 1000000}, {"one second, second", 1000000},
	        {"chained", 1600010}, {"two seconds", 2000000}}));
}

// One reading of the pointer by the polling loop, with its time counted from the press and its
// position on the screen.
struct Sample {
	bigtime_t time;
	uint32 buttons;
	BPoint where;
	bool operator==(const Sample&) const = default;
};

// Lets GoogleTest print the samples readably when two lists differ.
std::ostream& operator<<(std::ostream& out, const Sample& sample)
{
	return out << "{t+" << sample.time << " buttons " << sample.buttons << " at " << sample.where.x
	           << "," << sample.where.y << "}";
}

// The board's tracking loop: wait 30 ms, read the pointer, until released.
std::vector<Sample> RunPollingScript()
{
	// Each call has a desktop of its own, so neither clock nor pointer state carries over from one
	// run to the next.
	HeadlessDesktop desktop;
	Desktop::Install(&desktop);
	auto* window = new TestWindow(desktop, BRect(100, 100, 399, 299), "Board");
	std::vector<Sample> samples;
	bigtime_t pressTime = 0;
	// Runs on the window's thread and holds it until the button is up, so the move and the release
	// are seen here through Pointer() before their messages can be handled.
	window->fOnMouseDown = [&](const BMessage&) {
		pressTime = system_time();
		PointerState state;
		do {
			snooze(30000);
			state = Desktop::Current()->Pointer();
			samples.push_back({system_time() - pressTime, state.buttons, state.where});
		} while (state.buttons != 0);
	};
	window->Show();

	desktop.Script()
	    .MoveTo(150, 120)
	    .Press(B_PRIMARY_MOUSE_BUTTON)
	    .Wait(100000)
	    .MoveTo(200, 160)
	    .Wait(50000)
	    .Release();
	EXPECT_EQ(desktop.Play(), B_OK);
	// The script waits 100000 and then 50000, and the loop's fifth sleep of 30000 ends at the same
	// 150000, so the clock must stand exactly there.
	EXPECT_EQ(desktop.Now() - pressTime, 150000);

	std::vector<BMessage> downs = window->Received(B_MOUSE_DOWN);
	EXPECT_EQ(window->PointerCodes(),
	    (std::vector<uint32> {B_MOUSE_MOVED, B_MOUSE_DOWN, B_MOUSE_MOVED, B_MOUSE_UP}));
	// An empty list has already failed the check above; this only keeps downs[0] from being read
	// then.
	if (!downs.empty()) {
		BPoint where;
		EXPECT_EQ(downs[0].FindPoint("where", &where), B_OK);
		// Mouse messages carry window coordinates: the press at (150, 120) less the window's
		// corner (100, 100) is (50, 20).
		EXPECT_EQ(where, BPoint(50, 20));
		EXPECT_EQ(Int32Of(downs[0], "buttons"), int32(B_PRIMARY_MOUSE_BUTTON));
		EXPECT_EQ(Int32Of(downs[0], "clicks"), 1);
	}
	// The hook and the window refer to locals of this function, and the installed pointer to the
	// desktop. The window's thread is ended first and the pointer cleared next, before those
	// locals go.
	window->Close();
	Desktop::Install(nullptr);
	return samples;
}

TEST(HeadlessDesktopPolling, ScriptedPressAndReleaseSeenTheSameByEveryRun)
{
	const BPoint press(150, 120);
	const BPoint moved(200, 160);
	const std::vector<Sample> expected = {
	    {30000, B_PRIMARY_MOUSE_BUTTON, press},
	    {60000, B_PRIMARY_MOUSE_BUTTON, press},
	    {90000, B_PRIMARY_MOUSE_BUTTON, press},
	    {120000, B_PRIMARY_MOUSE_BUTTON, moved},
	    // The release falls due at the same time as this wake-up: it is seen.
	    {150000, 0, moved},
	};
	// How the real threads interleave may differ from run to run; the samples may not.
	for (int run = 0; run < 5; run++) {
		SCOPED_TRACE(run);
		EXPECT_EQ(RunPollingScript(), expected);
	}
}

TEST_F(HeadlessDesktopTest, LooperWaitingByPollingForAnotherWindowDoesNotStallTheScript)
{
	TestWindow* board = AddWindow(BRect(0, 0, 499, 399), "Board");
	std::atomic<bool> answered {false};
	// Whatever fails below, the board's wait ends so that it can quit.
	struct Answer {
		std::atomic<bool>& answered;
		// A failed ASSERT returns from the test early, and the destructor covers that way out as
		// well.
		~Answer() { answered = true; }
	} answerAtEnd {answered};
	TestWindow* alert = nullptr;
	board->fOnMouseDown = [&](const BMessage&) {
		// Like an alert's Go: show a modal window and wait for its answer.
		alert = AddWindow(BRect(100, 100, 299, 199), "", DesktopWindowType::Alert);
		alert->fOnMouseDown = [&](const BMessage&) { answered = true; };
		// Keeps the board's thread inside its mouse-down handler until the alert's thread sets the
		// flag.
		while (!answered)
			snooze(10000);
	};

	// Has to return although the board's handler has not: a looper that does nothing but sleep and
	// look again must not keep the click from completing.
	ASSERT_EQ(fDesktop.Click(BPoint(10, 10)), B_OK);
	std::optional<HeadlessWindowInfo> shown = fDesktop.FindWindow(DesktopWindowType::Alert);
	ASSERT_TRUE(shown.has_value());
	EXPECT_TRUE(shown->modal);
	EXPECT_FALSE(answered);

	// The modal window takes the pointer; the board behind it gets nothing.
	EXPECT_EQ(fDesktop.Click(BPoint(450, 350)), B_OK);
	// The point lies inside the board's frame but outside the alert's. The one press counted is
	// the click that opened the alert.
	EXPECT_EQ(board->Received(B_MOUSE_DOWN).size(), 1u);

	EXPECT_EQ(fDesktop.Click(BPoint(150, 150)), B_OK);
	EXPECT_TRUE(answered);
	EXPECT_EQ(fDesktop.WaitForIdle(), B_OK);
}

TEST_F(HeadlessDesktopTest, DropsReachTheFrontWindowUnderThePoint)
{
	TestWindow* back = AddWindow(BRect(0, 0, 299, 299), "Back");
	TestWindow* front = AddWindow(BRect(200, 200, 499, 499), "Front");

	// (250, 250) lies in both frames, and the window shown last is in front. (50, 60) is in the
	// back window alone, and (700, 700) is in neither, so that drop is refused.
	EXPECT_TRUE(fDesktop.DropMime({{"text/plain;charset=utf-8", "over both"}}, BPoint(250, 250)));
	EXPECT_TRUE(fDesktop.DropMime({{"text/plain", "back only"}}, BPoint(50, 60)));
	EXPECT_FALSE(fDesktop.DropMime({{"text/plain", "nowhere"}}, BPoint(700, 700)));
	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);

	std::vector<BMessage> frontDrops = front->Received(B_MIME_TYPE);
	std::vector<BMessage> backDrops = back->Received(B_MIME_TYPE);
	ASSERT_EQ(frontDrops.size(), 1u);
	ASSERT_EQ(backDrops.size(), 1u);
	EXPECT_TRUE(frontDrops[0].WasDropped());
	// Drop points are in screen coordinates, unlike the position in mouse messages: the front
	// window starts at (200, 200), yet the point is still (250, 250).
	EXPECT_EQ(frontDrops[0].DropPoint(), BPoint(250, 250));
	EXPECT_EQ(DroppedText(frontDrops[0]), "over both");
	EXPECT_EQ(backDrops[0].DropPoint(), BPoint(50, 60));
	EXPECT_EQ(DroppedText(backDrops[0]), "back only");

	// A shown modal window keeps drops from the others.
	AddWindow(BRect(600, 0, 799, 99), "Preferences", DesktopWindowType::Modal);
	EXPECT_FALSE(fDesktop.DropMime({{"text/plain", "blocked"}}, BPoint(50, 60)));
}

TEST_F(HeadlessDesktopTest, DragStartedWhilePressedDropsWhereReleasedAsSentMessage)
{
	TestWindow* source = AddWindow(BRect(0, 0, 299, 299), "Source");
	TestWindow* target = AddWindow(BRect(400, 0, 699, 299), "Target");
	BMessage dragged(B_MIME_TYPE);
	dragged.AddData(kPlainTextField, B_MIME_TYPE, "abc", 3);
	dragged.AddString("tovak:ViewNumber", "3");
	dragged.AddFloat("tovak:width", 150);
	source->fOnMouseDown = [&](const BMessage&) {
		// Called on the source's own thread while the button is down. The rectangle is the outline
		// to drag, and the last point is the offset that the receiver reads back through
		// DropPoint.
		Desktop::Current()->StartDrag(
		    source->LooperToken(), dragged, BRect(2, 2, 152, 102), BPoint(8, 9));
	};

	// The pause leaves the button held after the press, so the drag can start before the pointer
	// moves. The release at (500, 100) is inside the target's frame.
	fDesktop.Script().MoveTo(50, 50).Press().Wait(50000).MoveTo(500, 100).Release();
	ASSERT_EQ(fDesktop.Play(), B_OK);

	std::optional<HeadlessDrag> drag = fDesktop.LastDrag();
	ASSERT_TRUE(drag.has_value());
	EXPECT_EQ(drag->sourceToken, source->LooperToken());
	EXPECT_EQ(drag->outline, BRect(2, 2, 152, 102));
	EXPECT_TRUE(drag->dropped);

	std::vector<BMessage> drops = target->Received(B_MIME_TYPE);
	ASSERT_EQ(drops.size(), 1u);
	EXPECT_TRUE(drops[0].HasSameData(dragged)) << drops[0].ToString();
	BPoint offset;
	// The point is where the button was released; the offset is the one given to StartDrag,
	// unchanged by the move.
	EXPECT_EQ(drops[0].DropPoint(&offset), BPoint(500, 100));
	EXPECT_EQ(offset, BPoint(8, 9));
	EXPECT_TRUE(source->Received(B_MIME_TYPE).empty());
	// While the button was held, the window that took the press had the pointer.
	EXPECT_TRUE(target->PointerCodes().empty());
	ASSERT_EQ(source->Received(B_MOUSE_UP).size(), 1u);
	// The position may lie outside the window that took the press. The source's corner is (0, 0),
	// so window and screen coordinates agree here.
	EXPECT_EQ(PointOf(source->Received(B_MOUSE_UP)[0], "where"), BPoint(500, 100));

	// The last drag can be dropped again anywhere.
	EXPECT_TRUE(fDesktop.DropDrag(BPoint(20, 20)));
	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	ASSERT_EQ(source->Received(B_MIME_TYPE).size(), 1u);
	EXPECT_TRUE(source->Received(B_MIME_TYPE)[0].HasSameData(dragged));
}

TEST_F(HeadlessDesktopTest, KeysGoToTheActiveWindow)
{
	TestWindow* first = AddWindow(BRect(0, 0, 99, 99), "First");
	TestWindow* second = AddWindow(BRect(200, 0, 299, 99), "Second");
	fDesktop.TypeText("h\xC3\xA9");
	fDesktop.Key(std::string(1, B_ENTER), B_SHIFT_KEY);
	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);

	// The window shown last is the active one, so the first gets no keys until it is clicked.
	EXPECT_TRUE(first->Received(B_KEY_DOWN).empty());
	std::vector<BMessage> downs = second->Received(B_KEY_DOWN);
	// One key-down for each character, not each byte: "h", the two-byte "é" and Enter make three.
	ASSERT_EQ(downs.size(), 3u);
	EXPECT_EQ(second->Received(B_KEY_UP).size(), 3u);
	EXPECT_EQ(StringOf(downs[0], "bytes"), "h");
	EXPECT_EQ(StringOf(downs[1], "bytes"), "\xC3\xA9");
	EXPECT_EQ(StringOf(downs[2], "bytes"), std::string(1, B_ENTER));
	EXPECT_EQ(Int32Of(downs[2], "modifiers"), int32(B_SHIFT_KEY));

	// A click activates the window under it.
	ASSERT_EQ(fDesktop.Click(BPoint(50, 50)), B_OK);
	fDesktop.TypeText("x");
	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	EXPECT_EQ(first->Received(B_KEY_DOWN).size(), 1u);
}

TEST_F(HeadlessDesktopTest, WindowsAreListedAndUserActionsPosted)
{
	// The edges of a BRect belong to it, so 0 to 1279 is a screen 1280 pixels wide.
	fDesktop.SetMainScreenFrame(BRect(0, 0, 1279, 799));
	EXPECT_EQ(fDesktop.ScreenFrame(0), BRect(0, 0, 1279, 799));

	TestWindow* main = AddWindow(BRect(10, 20, 309, 219), "Clipfen");
	TestWindow* hidden
	    = AddWindow(BRect(50, 50, 149, 149), "Hidden", DesktopWindowType::Modal, false);

	std::vector<HeadlessWindowInfo> windows = fDesktop.Windows();
	ASSERT_EQ(windows.size(), 2u);
	EXPECT_EQ(windows[0].title, "Clipfen");
	EXPECT_EQ(windows[0].frame, BRect(10, 20, 309, 219));
	EXPECT_TRUE(windows[0].shown);
	EXPECT_TRUE(windows[0].active);
	EXPECT_FALSE(windows[0].modal);
	EXPECT_EQ(windows[1].token, hidden->LooperToken());
	EXPECT_FALSE(windows[1].shown);
	EXPECT_TRUE(windows[1].modal);
	// The search by type passes over windows that are not shown, while the search by title finds
	// them too.
	EXPECT_FALSE(fDesktop.FindWindow(DesktopWindowType::Modal).has_value());
	ASSERT_TRUE(fDesktop.FindWindow("Hidden").has_value());

	int32 token = main->LooperToken();
	EXPECT_EQ(fDesktop.ResizeWindowByUser(token, 399, 249), B_OK);
	EXPECT_EQ(fDesktop.MoveWindowByUser(token, BPoint(30, 40)), B_OK);
	EXPECT_EQ(fDesktop.CloseWindowByUser(token), B_OK);
	// A token that names no window is an error and posts nothing.
	EXPECT_EQ(fDesktop.ResizeWindowByUser(-5, 10, 10), B_BAD_VALUE);
	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);

	// Width and height are distances between edges: the new corner (30, 40) plus 399 and 249 gives
	// 429 and 289.
	EXPECT_EQ(fDesktop.FindWindow("Clipfen")->frame, BRect(30, 40, 429, 289));
	std::vector<BMessage> resized = main->Received(B_WINDOW_RESIZED);
	ASSERT_EQ(resized.size(), 1u);
	EXPECT_EQ(FloatOf(resized[0], "width"), 399);
	EXPECT_EQ(FloatOf(resized[0], "height"), 249);
	ASSERT_EQ(main->Received(B_WINDOW_MOVED).size(), 1u);
	EXPECT_EQ(PointOf(main->Received(B_WINDOW_MOVED)[0], "where"), BPoint(30, 40));
	// The window counted the request and refused it, so its token still works for the tracking
	// below.
	EXPECT_EQ(main->fQuitRequests, 1);

	fDesktop.BeginRectTracking(token, BRect(1, 2, 3, 4), RectTrackingMode::Corner);
	ASSERT_TRUE(fDesktop.RectTracking(token).has_value());
	// The rectangle can be read while tracking lasts; after EndRectTracking there is none, not an
	// empty one.
	EXPECT_EQ(fDesktop.RectTracking(token)->rect, BRect(1, 2, 3, 4));
	fDesktop.EndRectTracking(token);
	EXPECT_FALSE(fDesktop.RectTracking(token).has_value());
}

TEST_F(HeadlessDesktopTest, BeepsAreCountedAndClipboardKept)
{
	EXPECT_EQ(fDesktop.BeepCount(), 0);
	beep();
	beep();
	EXPECT_EQ(fDesktop.BeepCount(), 2);
	fDesktop.SetClipboardText("copied \xE2\x9C\x93");
	EXPECT_EQ(fDesktop.ClipboardText(), "copied \xE2\x9C\x93");
}

TEST_F(HeadlessDesktopTest, RendersThePublishedFrameToPng)
{
	TestWindow* window = AddWindow(BRect(0, 0, 39, 29), "Picture");
	{
		// The desktop shares this surface, so the image is changed under its lock. The block ends
		// before PresentWindow, so nothing below is called with the lock held.
		std::lock_guard<std::mutex> lock(window->fSurface->lock);
		window->fSurface->image = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
		window->fSurface->image.fill(QColor(255, 255, 0));
		window->fSurface->image.setPixelColor(5, 7, QColor(10, 20, 30));
	}
	int32 token = window->LooperToken();
	fDesktop.PresentWindow(token, BRect(0, 0, 39, 29));
	EXPECT_EQ(fDesktop.FindWindow("Picture")->presents, 1u);

	std::optional<rgb_color> pixel = fDesktop.PixelAt(token, 5, 7);
	ASSERT_TRUE(pixel.has_value());
	EXPECT_EQ(*pixel, (rgb_color {10, 20, 30, 255}));
	EXPECT_EQ(*fDesktop.PixelAt(token, 0, 0), (rgb_color {255, 255, 0, 255}));
	// Columns run from 0 to 39, so 40 is the first one outside. It gives no value, not the nearest
	// pixel.
	EXPECT_FALSE(fDesktop.PixelAt(token, 40, 0).has_value());

	std::filesystem::path directory = testing::TempDir();
	std::filesystem::path file = directory / "headless-render.png";
	// A picture left by an earlier run could otherwise be taken for the one saved now.
	std::filesystem::remove(file);
	ASSERT_EQ(fDesktop.SavePng(token, file.string()), B_OK);
	// PNG keeps colours without loss, so the pixel read back must match exactly.
	QImage loaded(QString::fromStdString(file.string()));
	ASSERT_FALSE(loaded.isNull());
	EXPECT_EQ(loaded.size(), QSize(40, 30));
	EXPECT_EQ(loaded.pixelColor(5, 7), QColor(10, 20, 30));
	std::filesystem::remove(file);

	EXPECT_EQ(fDesktop.SavePng(-1, file.string()), B_BAD_VALUE);
}

} // namespace

// HeadlessDesktop: a desktop without a windowing system, for tests,
// benchmarks and screenshots. It keeps a table of windows, a pointer and
// keyboard driven by scripts over a virtual clock, captured drags, injected
// drops, a beep counter, and a clipboard and a primary selection that hold
// MIME data as another program's would.
//
// Model: every method may be called from any thread. One mutex guards the
// tables; it is never held while calling into a looper. Input reaches windows
// only as posted messages (which never wait for the looper), so the desktop
// never waits for a looper from a Desktop callback.
//
// Time: Now() is a virtual clock in microseconds. Sleep advances it and
// applies the pointer steps and runs the timers (PostDelayed) that fall due,
// without taking wall time. While a driver runs (Play, AdvanceTime, Click,
// WaitForIdle), a thread that sleeps instead waits
// until the driver has moved the clock to its wake-up time. The driver moves
// the clock only when every looper is idle or asleep in Sleep, so a looper
// that polls the pointer (snooze, then GetMouse) sees the same sequence of
// pointer states on every run. A looper that blocks in any other way while
// handling a message (a semaphore, a condition variable) keeps the driver
// waiting until its real-time deadline fails the call; loopers that wait for
// one another must poll with snooze. Work a looper hands to a thread that is
// not a looper (BLooper::WorkHandedOff) counts as a busy looper until done,
// so the drivers wait for it too; a looper may block waiting for such work,
// provided the work itself never waits for a looper.
//
// Construction makes the process's QGuiApplication on Qt's offscreen platform
// if there is none yet (it then lives until the process ends) and loads the
// DejaVu Sans font files explicitly, so that text measures the same on every
// machine. A test installs the desktop (Desktop::Install) before it makes the
// application; the destructor uninstalls it.
#pragma once

#include <Accessibility.h>
#include <Desktop.h>
#include <GraphicsDefs.h>
#include <MimeTranslation.h>
#include <PointerScript.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct HeadlessWindowInfo {
	int32 token = -1;
	BRect frame; // content area, screen coordinates
	std::string title;
	DesktopWindowType type = DesktopWindowType::Titled;
	bool resizable = true;
	bool shown = false;
	bool modal = false; // Modal or Alert: blocks input to the other windows
	bool active = false;
	uint64 presents = 0; // PresentWindow calls so far
	DesktopCursor cursor = DesktopCursor::Default; // the last SetWindowCursor
};

struct HeadlessDrag {
	BMessage message;
	BRect outline; // screen coordinates
	BPoint offset; // the pointer inside the outline
	int32 sourceToken = -1;
	bool dropped = false;
	BPoint dropPoint;
};

struct HeadlessRectTracking {
	BRect rect;
	RectTrackingMode mode = RectTrackingMode::Rect;
};

class HeadlessDesktop final : public Desktop {
public:
	HeadlessDesktop();
	~HeadlessDesktop() override;
	HeadlessDesktop(const HeadlessDesktop&) = delete;
	HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

	// B_OK when the Qt application exists and the fixed font was loaded.
	status_t InitCheck() const { return fInitStatus; }

	// Desktop.
	bigtime_t Now() override;
	void Sleep(bigtime_t microseconds) override;
	void CreateWindow(const DesktopWindowSpec& description) override;
	void ShowWindow(int32 token) override;
	void HideWindow(int32 token) override;
	void DestroyWindow(int32 token) override;
	void SetWindowCursor(int32 token, DesktopCursor cursor) override;
	void SetWindowFrame(int32 token, BRect frame) override;
	void PresentWindow(int32 token, BRect dirty) override;
	BRect ScreenFrame(int32 index = 0) override;
	PointerState Pointer() override;
	void Beep() override;
	void StartDrag(int32 token, const BMessage& message, BRect outline, BPoint offset) override;
	void BeginRectTracking(int32 token, BRect rect, RectTrackingMode mode) override;
	void EndRectTracking(int32 token) override;
	void PostDelayed(bigtime_t delay, std::function<void()> callback) override;
	void SetClipboardData(ClipboardKind kind, const BMessage& message) override;
	void RequestClipboardData(
	    ClipboardKind kind, const BMessenger& target, const BMessage& reply) override;
	// The text views' clipboard text is the clipboard's text/plain.
	void SetClipboardText(const std::string& text) override;
	std::string ClipboardText() override;
	std::string PlainFontFamily() override;

	// Drivers (Play, Click, AdvanceTime, WaitForIdle) run one at a time, on
	// a thread that is not a looper (the test's).
	//
	// Scripted input. Script() is the script that the next Play() plays (and
	// then clears). Play applies each step once every looper is idle or
	// asleep, moving the virtual clock over the waits, and at the end lets
	// sleeping loopers run on until they are idle, for at most kSettleTime of
	// virtual time after the last step. B_TIMED_OUT (and nothing more is
	// played) when the loopers do not come to rest within kRealTimeout.
	static constexpr bigtime_t kSettleTime = 1000000;
	static constexpr bigtime_t kRealTimeout = 10000000;
	PointerScript& Script() { return fScript; }
	status_t Play();
	status_t Play(const PointerScript& script);
	// Plays MoveTo, Press and Release at the point.
	status_t Click(BPoint screenPoint, uint32 buttons = 1);
	// Applied at once, without waiting for any looper.
	void MoveTo(BPoint screenPoint);
	void Press(uint32 buttons = 1);
	void Release(uint32 buttons = 0);
	void TypeText(const std::string& utf8);
	void Key(const std::string& bytes, uint32 modifiers = 0);
	// Moves the virtual clock forward, waking sleeping loopers on the way.
	status_t AdvanceTime(bigtime_t microseconds);
	// Runs what is due now (steps, timers) and waits until every looper is
	// idle or asleep in Sleep; moves no time.
	status_t WaitForIdle();
	// A drag started while the buttons are held is dropped where they are
	// all released (on by default).
	void SetDropOnRelease(bool drop);

	// Windows, back to front.
	std::vector<HeadlessWindowInfo> Windows();
	std::optional<HeadlessWindowInfo> FindWindow(const std::string& title);
	// The front-most shown window of the type.
	std::optional<HeadlessWindowInfo> FindWindow(DesktopWindowType type);
	std::optional<HeadlessRectTracking> RectTracking(int32 token);
	// What a user does to a window's frame: B_WINDOW_RESIZED (width and height
	// as BRect measures them), B_WINDOW_MOVED, B_QUIT_REQUESTED.
	status_t ResizeWindowByUser(int32 token, float width, float height);
	status_t MoveWindowByUser(int32 token, BPoint leftTop);
	status_t CloseWindowByUser(int32 token);

	// Rendering: the window's last published frame.
	QImage Render(int32 token);
	status_t SavePng(int32 token, const std::string& path);
	// Window coordinates, logical pixels.
	std::optional<rgb_color> PixelAt(int32 token, float x, float y);

	// Accessibility, as a screen reader sees the windows. Wanting a
	// window's tree makes it publish one after its current batch (and after
	// every change from then on): wait with WaitForIdle. The tree is the one
	// it published last, null before the first. An action is posted to the
	// window as a tool's would be.
	status_t WantAccessibility(int32 token);
	std::shared_ptr<const AccessibleTree> AccessibilityTree(int32 token);
	status_t PerformAccessibleAction(int32 token, int64 element, const std::string& action);
	// How many times windows told the desktop of a new tree.
	int32 AccessibilityChanges() const { return fAccessibilityChanges.load(); }
	void AccessibilityChanged(int32 token) override;

	void SetMainScreenFrame(BRect frame);
	int32 BeepCount() const { return fBeeps.load(); }

	// Drags and drops.
	std::vector<HeadlessDrag> Drags();
	std::optional<HeadlessDrag> LastDrag();
	// Drops the last drag at the point as another program would receive it
	// from us: through MessageToMime and MimeToMessage. False when there is
	// no drag or no window (accepting input) under the point.
	bool DropDrag(BPoint screenPoint);
	// A drop from another program: the bundle translated with MimeToMessage,
	// delivered to the window under the point.
	bool DropMime(const MimeBundle& bundle, BPoint screenPoint);
	// The clipboard and the primary selection as another program sets and
	// reads them.
	void SetClipboardMime(ClipboardKind kind, MimeBundle bundle);
	MimeBundle ClipboardMime(ClipboardKind kind);

private:
	struct WindowRecord {
		DesktopWindowSpec description;
		bool shown = false;
		uint64 presents = 0;
		DesktopCursor cursor = DesktopCursor::Default;
		std::optional<HeadlessRectTracking> tracking;
	};
	struct TimedStep {
		PointerScript::Step step;
		bigtime_t due = 0;
	};
	struct Sleeper {
		bigtime_t wake = 0;
		bool released = false;
	};
	struct Post {
		int32 token = -1;
		BMessage message;
	};
	class Driving;

	// With fMutex held.
	static bool IsModal(const WindowRecord& window);
	std::vector<int32> InputOrderLocked() const; // shown windows, front to back
	int32 WindowAtLocked(BPoint screenPoint) const;
	int32 ModalTokenLocked() const;
	bool AcceptsInputLocked(int32 token) const;
	int32 KeyTargetLocked() const;
	void ActivateLocked(int32 token, std::vector<Post>& posts);
	void WindowGoneLocked(int32 token, std::vector<Post>& posts);
	BMessage PointerMessageLocked(uint32 what, int32 token) const;
	void ApplyStepLocked(const PointerScript::Step& step, std::vector<Post>& posts);
	void AddKeyPostsLocked(const std::string& bytes, uint32 modifiers, std::vector<Post>& posts);
	void DropLocked(BMessage message, BPoint screenPoint, BPoint offset, std::vector<Post>& posts,
	    bool* delivered);
	bool DropLastDragLocked(BPoint screenPoint, std::vector<Post>& posts);
	int32 SleepingLocked() const;
	std::optional<bigtime_t> EarliestWakeLocked() const;
	void ReleaseSleepersLocked(bigtime_t upTo);
	// Takes the earliest step, timer or (when asked) sleepers' wake-up due by
	// `limit`, moving the clock to it; false when there is none.
	bool TakeEventLocked(bigtime_t limit, bool wakeSleepers, std::vector<Post>& posts,
	    std::function<void()>& callback);

	// Apply steps and post what they produce, in order (fApplyMutex).
	void Apply(const std::vector<PointerScript::Step>& steps);
	void ApplyDueSteps(bigtime_t upTo);
	// Runs the next event due by `limit` (see TakeEventLocked), or moves the
	// clock to `limit` and returns false.
	bool RunNextEvent(bigtime_t limit, bool wakeSleepers);
	static void Send(std::vector<Post>& posts);
	// Driving: each wait for the loopers to come to rest fails after
	// kRealTimeout of real time.
	status_t WaitQuiet();
	status_t DriveTo(bigtime_t target);
	status_t Settle(bigtime_t limit);

	status_t fInitStatus = B_NO_INIT;
	std::string fFontFamily;
	PointerScript fScript;

	// Held while steps are applied and their messages posted, so that posts
	// from two threads never interleave; taken before fMutex.
	std::mutex fApplyMutex;
	// One driver at a time.
	std::mutex fDriveMutex;

	std::mutex fMutex;
	std::condition_variable fSleepersChanged;
	bigtime_t fNow = 1000000;
	int32 fDrivers = 0;
	std::thread::id fDriverThread;
	std::map<std::thread::id, Sleeper> fSleepers;
	std::deque<TimedStep> fSteps;
	std::multimap<bigtime_t, std::function<void()>> fTimers; // by due time, then order posted
	std::map<int32, WindowRecord> fWindows;
	std::vector<int32> fStack; // back to front
	int32 fActive = -1;
	BRect fScreen = BRect(0, 0, 1023, 767);
	PointerState fPointer;
	int32 fCapture = -1; // the window that took the down while buttons are held
	uint64 fPressSerial = 0; // raised when the buttons go from none to some
	bigtime_t fLastDownTime = -1;
	BPoint fLastDownPoint;
	uint32 fLastDownButtons = 0;
	int32 fClicks = 0;
	std::vector<HeadlessDrag> fDrags;
	std::optional<uint64> fLastDragPress; // press serial of an undropped drag
	bool fDropOnRelease = true;
	MimeBundle fClipboard;
	MimeBundle fSelection;
	std::atomic<int32> fBeeps {0};
	std::atomic<int32> fAccessibilityChanges {0};
};

/*
 * Runs the program on a second thread against a headless desktop and drives it from the test's
 * thread. SetUp must come first, since it makes the settings directory and installs the desktop;
 * Start then launches clipfen_main and returns once the main window answers. From there helpers
 * find that window by fLastMainToken, play scripted input and wait for the desktop to go idle
 * before they look at pixels or views. Views belong to the program's windows, so they are read
 * under the window's lock. A run ends through WaitForExit, or in TearDown if it is still going.
 */
#include "ProgramFixture.h"

#include <Alert.h>
#include <Application.h>
#include <Button.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <ClipfenMain.h>
#include <DataIO.h>
#include <File.h>
#include <Messenger.h>
#include <Window.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

constexpr auto kDeadline = std::chrono::seconds(20);

// The main window of the running program: the window whose looper has the
// token the desktop lists for "Clipfen".
BWindow* MainWindowLooper(int32 token)
{
	if (be_app == nullptr)
		return nullptr;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		BWindow* window = dynamic_cast<BWindow*>(be_app->WindowAt(i));
		if (window != nullptr && window->LooperToken() == token)
			return window;
	}
	return nullptr;
}

// Searches depth first and returns the first button whose label matches exactly. The caller must
// hold the window's lock, as ButtonPoint does, because the view tree can change otherwise.
BButton* FindButton(BView* view, const char* label)
{
	if (view == nullptr)
		return nullptr;
	if (BButton* button = dynamic_cast<BButton*>(view)) {
		if (button->Label() != nullptr && std::strcmp(button->Label(), label) == 0)
			return button;
	}
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (BButton* found = FindButton(view->ChildAt(i), label))
			return found;
	}
	return nullptr;
}

// The screen point at the middle of the labelled button of the first window
// that `matches`, or nullopt when there is none (yet).
template <typename Match>
std::optional<BPoint> ButtonPoint(Match&& matches, const char* label)
{
	if (be_app == nullptr)
		return std::nullopt;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		BWindow* window = dynamic_cast<BWindow*>(be_app->WindowAt(i));
		if (window == nullptr || !matches(window) || window->IsHidden())
			continue;
		// A window that cannot be locked is passed over; the caller's polling loop will look
		// again.
		if (!window->Lock())
			continue;
		std::optional<BPoint> point;
		for (int32 c = 0; c < window->CountChildren() && !point; c++) {
			if (BButton* button = FindButton(window->ChildAt(c), label)) {
				const BRect bounds = button->Bounds();
				// Bounds of 0 to 60 by 0 to 30 give the point (30, 15), which is then moved to
				// screen coordinates while the lock is still held.
				point = button->ConvertToScreen(
				    BPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2));
			}
		}
		window->Unlock();
		if (point)
			return point;
	}
	return std::nullopt;
}

} // namespace

bool ProgramTest::ClickAlertButton(const char* label)
{
	return ClickButton(nullptr, label);
}

bool ProgramTest::ClickButton(const char* windowTitle, const char* label)
{
	// A null title accepts any BAlert, whatever its title; otherwise the title must match exactly.
	auto matches = [windowTitle](BWindow* window) {
		if (windowTitle == nullptr)
			return dynamic_cast<BAlert*>(window) != nullptr;
		return window->Title() != nullptr && std::strcmp(window->Title(), windowTitle) == 0;
	};
	const auto deadline = std::chrono::steady_clock::now() + kDeadline;
	std::optional<BPoint> point;
	// The program opens its windows on its own threads, so the button may not exist yet and is
	// polled for until the deadline.
	while (!(point = ButtonPoint(matches, label))) {
		if (std::chrono::steady_clock::now() > deadline) {
			ADD_FAILURE() << "no button " << label;
			return false;
		}
		fDesktop->WaitForIdle();
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	fDesktop->Script().Click(*point, B_PRIMARY_MOUSE_BUTTON);
	return fDesktop->Play() == B_OK;
}

void ProgramTest::SetUp()
{
	// mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
	// pointer to a literal.
	char pattern[] = "/tmp/clipfen-test-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	fDirectory = pattern;
	// Set before any Start, so that the program's settings land in the directory that SettingsPath
	// names.
	setenv("XDG_CONFIG_HOME", fDirectory.c_str(), 1);
	fDesktop = std::make_unique<HeadlessDesktop>();
	ASSERT_EQ(fDesktop->InitCheck(), B_OK);
	// The fixture keeps ownership of the installed desktop, which therefore has to outlive the
	// program's thread.
	Desktop::Install(fDesktop.get());
}

void ProgramTest::TearDown()
{
	if (Running()) {
		if (be_app != nullptr)
			be_app->PostMessage(B_QUIT_REQUESTED);
		if (fRun.wait_for(kDeadline) != std::future_status::ready) {
			ADD_FAILURE() << "the program did not quit";
			std::_Exit(2); // a hung program thread cannot be joined
		}
		// Rethrows an exception that ended the program, and makes sure its thread is finished
		// before the desktop is destroyed below.
		fRun.get();
	}
	fDesktop.reset();
	// With an error code, a failed removal does not throw out of TearDown.
	std::error_code error;
	std::filesystem::remove_all(fDirectory, error);
}

void ProgramTest::Start(std::chrono::seconds patience)
{
	Start(TPreferencesReadAhead(), patience);
}

void ProgramTest::StartWithFrame(BRect frame)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", frame);
	// The file has to be in place before Start, as the program reads the frame while starting.
	WriteSettings(settings);
	Start();
}

void ProgramTest::Start(TPreferencesReadAhead settings, std::chrono::seconds patience)
{
	// The async policy forces a real thread; a deferred call would not run until get(). The lambda
	// is mutable so that the settings can be moved on into clipfen_main.
	fRun = std::async(std::launch::async,
	    [settings = std::move(settings)]() mutable { return clipfen_main(std::move(settings)); });
	// A new run's main window has a new token; the one of an earlier run may
	// still be listed for a moment.
	const auto deadline = std::chrono::steady_clock::now() + patience;
	for (;;) {
		std::optional<HeadlessWindowInfo> window = fDesktop->FindWindow("Clipfen");
		// The desktop lists the window as soon as it is shown, a moment
		// before the application has it on its list.
		if (window && window->shown && window->token != fLastMainToken
		    && MainWindowLooper(window->token) != nullptr) {
			fLastMainToken = window->token;
			break;
		}
		ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no main window";
		// This wait is also the pause between polls, and it notices a program that ended early
		// without using up the patience.
		ASSERT_NE(fRun.wait_for(std::chrono::milliseconds(2)), std::future_status::ready)
		    << "the program ended at start";
	}
	// The window is listed a moment before its thread runs; a reply proves
	// the thread is taking messages.
	BMessage reply;
	ASSERT_EQ(BMessenger(MainWindowLooper(fLastMainToken)).SendMessage('ping', &reply), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
}

int ProgramTest::CloseAndWait(std::chrono::seconds patience)
{
	EXPECT_EQ(fDesktop->CloseWindowByUser(MainToken()), B_OK);
	return WaitForExit(patience);
}

int ProgramTest::WaitForExit(std::chrono::seconds patience)
{
	if (fRun.wait_for(patience) != std::future_status::ready) {
		ADD_FAILURE() << "the program did not end";
		// A future from std::async blocks in its destructor until the thread ends, so returning
		// would hang here as well.
		std::_Exit(2);
	}
	// get() can be called once per run; it yields clipfen_main's result and leaves the future
	// invalid.
	return fRun.get();
}

std::string ProgramTest::SettingsPath() const
{
	return fDirectory + "/Clipfen_prefs";
}

std::optional<BMessage> ProgramTest::ReadSettings() const
{
	std::ifstream in(SettingsPath(), std::ios::binary);
	// An absent file and one that does not unflatten both give nullopt.
	if (!in)
		return std::nullopt;
	std::stringstream bytes;
	bytes << in.rdbuf();
	const std::string data = bytes.str();
	BMessage message;
	if (message.Unflatten(data.data(), static_cast<ssize_t>(data.size())) != B_OK)
		return std::nullopt;
	return message;
}

void ProgramTest::WriteSettings(const BMessage& message) const
{
	BMallocIO buffer;
	ASSERT_EQ(message.Flatten(&buffer), B_OK);
	std::ofstream out(SettingsPath(), std::ios::binary | std::ios::trunc);
	out.write(static_cast<const char*>(buffer.Buffer()),
	    static_cast<std::streamsize>(buffer.BufferLength()));
}

int32 ProgramTest::MainToken()
{
	return fLastMainToken;
}

HeadlessWindowInfo ProgramTest::MainWindow()
{
	for (const HeadlessWindowInfo& window : fDesktop->Windows()) {
		if (window.token == fLastMainToken)
			return window;
	}
	ADD_FAILURE() << "the main window is gone";
	return HeadlessWindowInfo {};
}

rgb_color ProgramTest::Pixel(float x, float y)
{
	EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
	std::optional<rgb_color> pixel = fDesktop->PixelAt(MainToken(), x, y);
	EXPECT_TRUE(pixel.has_value()) << "no pixel at " << x << ", " << y;
	return pixel.value_or(rgb_color {1, 2, 3, 4});
}

BPoint ProgramTest::OnBoard(float x, float y)
{
	// Board coordinates count from the window's top left corner: with a frame at (50, 60), the
	// point (100, 150) becomes (150, 210). The frame is fetched on each call, so a moved window is
	// followed.
	const BRect frame = MainWindow().frame;
	return BPoint(frame.left + x, frame.top + y);
}

CLFNView* ProgramTest::LockBoard()
{
	// Waiting has to come before locking, since the window's thread cannot handle messages while
	// this thread holds the lock. On success the lock stays held until UnlockBoard.
	EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
	BWindow* window = MainWindowLooper(fLastMainToken);
	if (window == nullptr || !window->Lock()) {
		ADD_FAILURE() << "no main window to lock";
		return nullptr;
	}
	return static_cast<CLFNView*>(window->FindView("CLFNView"));
}

void ProgramTest::UnlockBoard()
{
	if (BWindow* window = MainWindowLooper(fLastMainToken))
		window->Unlock();
}

std::vector<ProgramTest::ClippingFacts> ProgramTest::Clippings()
{
	// Copies the facts out under the lock, so tests can inspect them after the board is released.
	return WithBoard([](CLFNView* board) {
		std::vector<ClippingFacts> facts;
		if (board == nullptr)
			return facts;
		// Checks that the list and the board's children have the same length and, below, the same
		// order.
		EXPECT_EQ(board->clipList->CountItems(), board->CountChildren());
		for (int32 i = 0; i < board->clipList->CountItems(); i++) {
			CLFNTextView* clipping = clipping_at(board, i);
			EXPECT_EQ(board->ChildAt(i), clipping) << "list and children out of step at " << i;
			facts.push_back({clipping->Name(), clipping->frameRect, clipping->Frame(),
			    std::string(clipping->Text(), static_cast<size_t>(clipping->TextLength())),
			    clipping->styled});
		}
		return facts;
	});
}

bool ProgramTest::DropText(const std::string& text, float x, float y)
{
	MimeBundle bundle {{"text/plain;charset=utf-8", text}};
	const bool delivered = fDesktop->DropMime(bundle, OnBoard(x, y));
	EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
	return delivered;
}

void ProgramTest::Gesture(BPoint from, BPoint to, uint32 buttons)
{
	// Both ends are turned into screen points before the script plays, so a window that moves
	// during the gesture does not shift the target.
	fDesktop->Script()
	    .MoveTo(OnBoard(from.x, from.y))
	    .Press(buttons)
	    .Wait(100000)
	    .MoveTo(OnBoard(to.x, to.y))
	    .Wait(100000)
	    .Release();
	ASSERT_EQ(fDesktop->Play(), B_OK);
}

int32 ProgramTest::DifferingPixels(int32 token, int32 referenceToken, BRect area)
{
	EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
	const QImage image = fDesktop->Render(token);
	const QImage reference = fDesktop->Render(referenceToken);
	int32 differing = 0;
	// Both edges are included: an area of (0, 0, 290, 48) compares 291 by 49 pixels. A pixel
	// outside either image counts as differing, so a missing image cannot pass as equal.
	for (int y = int(area.top); y <= int(area.bottom); y++) {
		for (int x = int(area.left); x <= int(area.right); x++) {
			const QPoint point(x, y);
			if (!image.valid(point) || !reference.valid(point)
			    || image.pixel(point) != reference.pixel(point))
				differing++;
		}
	}
	return differing;
}

void ProgramTest::ExpectAlertLooksLike(BAlert* reference)
{
	std::optional<HeadlessWindowInfo> shown;
	const auto deadline = std::chrono::steady_clock::now() + kDeadline;
	// The program's alert is looked up before the reference is shown, because the reference is a
	// modal window too and could be found instead.
	while (!(shown = fDesktop->FindWindow(DesktopWindowType::Modal))) {
		if (std::chrono::steady_clock::now() > deadline)
			break;
		fDesktop->WaitForIdle();
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	reference->Show();
	if (!shown) {
		ADD_FAILURE() << "no alert";
	} else {
		const BRect area(0, 0, shown->frame.Width(), shown->frame.Height());
		EXPECT_EQ(DifferingPixels(shown->token, reference->LooperToken(), area), 0);
		// The compared area comes from the shown alert alone, so a larger reference would go
		// unnoticed without the size checks.
		EXPECT_EQ(shown->frame.Width(), reference->Frame().Width());
		EXPECT_EQ(shown->frame.Height(), reference->Frame().Height());
	}
	// Quit needs the lock and deletes the window, so the caller must not use the reference
	// afterwards, even when no alert was found.
	reference->Lock();
	reference->Quit();
}

// BAlert on the headless desktop: Go() from another window's thread, the
// choice by click, Enter and shortcut, the layout and the look.
#include <Alert.h>
#include <AlertView.h>
#include <Application.h>
#include <Button.h>
#include <Font.h>
#include <HeadlessDesktop.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A view whose mouse-down shows an alert and waits for it, as the board does
// when it asks to confirm a removal.
class AskingView : public BView {
public:
	explicit AskingView(BRect frame) : BView(frame, "asking", B_FOLLOW_ALL_SIDES, B_WILL_DRAW) { }

	void MouseDown(BPoint) override
	{
		auto* alert = new BAlert("", "Removing. Are you sure ?", "CANCEL", "OK", nullptr,
		    B_WIDTH_FROM_WIDEST, B_WARNING_ALERT);
		if (fPrepare)
			fPrepare(alert);
		fAlert.store(alert);
		fAsked++;
		int32 answer = alert->Go();
		fAlert.store(nullptr);
		fAnswer.store(answer);
		if (fReport != nullptr)
			fReport->store(answer);
	}

	std::function<void(BAlert*)> fPrepare;
	std::atomic<BAlert*> fAlert {nullptr};
	std::atomic<int32> fAnswer {-100};
	std::atomic<int32> fAsked {0};
	std::atomic<int32>* fReport = nullptr; // also told the answer; outlives the view
};

class AlertTest : public ::testing::Test {
public:
	void SetUp() override
	{
		ASSERT_EQ(fDesktop.InitCheck(), B_OK);
		Desktop::Install(&fDesktop);
		fDesktop.SetMainScreenFrame(BRect(0, 0, 1279, 799));
		fWindow = new BWindow(BRect(50, 50, 449, 349), "Board", B_TITLED_WINDOW, 0);
		fView = new AskingView(fWindow->Bounds());
		fWindow->AddChild(fView);
		fWindow->Show();
		ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	}

	void TearDown() override
	{
		fWindow->Lock();
		fWindow->Quit();
		Desktop::Install(nullptr);
	}

	// Clicks the board so that it asks, and returns the alert shown.
	BAlert* Ask()
	{
		EXPECT_EQ(fDesktop.Click(BPoint(200, 200)), B_OK);
		return fView->fAlert.load();
	}

	BRect ButtonOnScreen(BAlert* alert, int32 index)
	{
		alert->Lock();
		BButton* button = alert->ButtonAt(index);
		BRect frame = button->ConvertToScreen(button->Bounds());
		alert->Unlock();
		return frame;
	}

	HeadlessDesktop fDesktop;
	BWindow* fWindow = nullptr;
	AskingView* fView = nullptr;
};

TEST_F(AlertTest, GoFromAWindowThreadReturnsTheChosenButton)
{
	struct Case {
		const char* name;
		std::function<void(AlertTest&, BAlert*)> choose;
		int32 expected;
	};
	const Case cases[] = {
	    {"click on the first button",
	        [](AlertTest& test, BAlert* alert) {
		        BRect button = test.ButtonOnScreen(alert, 0);
		        EXPECT_EQ(test.fDesktop.Click(BPoint(button.left + 5, button.top + 5)), B_OK);
	        },
	        0},
	    {"click on the second button",
	        [](AlertTest& test, BAlert* alert) {
		        BRect button = test.ButtonOnScreen(alert, 1);
		        EXPECT_EQ(test.fDesktop.Click(BPoint(button.right - 5, button.bottom - 5)), B_OK);
	        },
	        1},
	    {"Enter takes the last button, the default",
	        [](AlertTest& test, BAlert*) {
		        test.fDesktop.Key("\n");
		        EXPECT_EQ(test.fDesktop.WaitForIdle(), B_OK);
	        },
	        1},
	    {"Tab then Space on the first button",
	        [](AlertTest& test, BAlert*) {
		        test.fDesktop.Key("\t");
		        test.fDesktop.Key(" ");
		        EXPECT_EQ(test.fDesktop.WaitForIdle(), B_OK);
	        },
	        0},
	    {"a key given to the second button by SetShortcut",
	        [](AlertTest& test, BAlert*) {
		        test.fDesktop.Key("y");
		        EXPECT_EQ(test.fDesktop.WaitForIdle(), B_OK);
	        },
	        1},
	    {"Escape takes the first button, the cancel",
	        [](AlertTest& test, BAlert*) {
		        test.fDesktop.Key(std::string(1, B_ESCAPE));
		        EXPECT_EQ(test.fDesktop.WaitForIdle(), B_OK);
	        },
	        0},
	};
	fView->fPrepare = [](BAlert* alert) { alert->SetShortcut(1, 'y'); };

	for (const Case& row : cases) {
		SCOPED_TRACE(row.name);
		fView->fAnswer.store(-100);
		BAlert* alert = Ask();
		ASSERT_NE(alert, nullptr);
		std::optional<HeadlessWindowInfo> shown = fDesktop.FindWindow(DesktopWindowType::Modal);
		ASSERT_TRUE(shown.has_value());
		EXPECT_EQ(shown->token, alert->LooperToken());
		EXPECT_EQ(fView->fAnswer.load(), -100) << "Go returned before a choice";

		// While the alert is up the board takes no clicks, not even later.
		ASSERT_EQ(fDesktop.Click(BPoint(60, 60)), B_OK);

		row.choose(*this, alert);
		ASSERT_EQ(fDesktop.Play(PointerScript().Wait(100000)), B_OK);
		EXPECT_EQ(fView->fAnswer.load(), row.expected);
		EXPECT_EQ(fView->fAsked.load(), int32(&row - cases) + 1);
		EXPECT_FALSE(fDesktop.FindWindow(DesktopWindowType::Modal).has_value())
		    << "the alert did not quit";
	}
}

TEST_F(AlertTest, LayoutCentresTheAlertAndRightAlignsItsButtons)
{
	BAlert* alert = Ask();
	ASSERT_NE(alert, nullptr);
	alert->Lock();
	BRect frame = alert->Frame();
	BRect screen = BScreen().Frame();
	EXPECT_LE(std::fabs((frame.left + frame.right) - (screen.left + screen.right)), 2);
	EXPECT_LE(std::fabs((frame.top + frame.bottom) - (screen.top + screen.bottom)), 2);
	EXPECT_EQ(alert->Type(), B_MODAL_WINDOW);
	EXPECT_STREQ(alert->Title(), "");

	// B_WIDTH_FROM_WIDEST: both buttons as wide as "CANCEL" needs; they run
	// left to right, end at the same margin as they start from the bottom,
	// and the last is the default.
	ASSERT_EQ(alert->CountButtons(), 2);
	BRect cancel = alert->ButtonAt(0)->Frame();
	BRect ok = alert->ButtonAt(1)->Frame();
	EXPECT_EQ(cancel.Width(), ok.Width());
	EXPECT_GT(cancel.Width() + 1, alert->ButtonAt(0)->StringWidth("CANCEL"));
	EXPECT_LT(cancel.right, ok.left);
	EXPECT_EQ(alert->Bounds().right - ok.right, alert->Bounds().bottom - ok.bottom);
	EXPECT_EQ(alert->DefaultButton(), alert->ButtonAt(1));
	alert->Unlock();

	if (const char* directory = std::getenv("CLIPFEN_SCREENSHOT_DIR")) {
		std::filesystem::create_directories(directory);
		fDesktop.SavePng(alert->LooperToken(), std::string(directory) + "/alert-warning.png");
	}
	fDesktop.Key("\n");
	ASSERT_EQ(fDesktop.Play(PointerScript().Wait(100000)), B_OK);
	EXPECT_EQ(fView->fAnswer.load(), 1);
}

TEST_F(AlertTest, LongTextWrapsAndInfoAlertsUseTheUsualButtonWidth)
{
	const std::string shortText = "Out of memory. while saving infomation!";
	std::string longText;
	for (int i = 0; i < 12; i++)
		longText += shortText + " ";

	auto measure = [](const std::string& text, BRect* button) {
		auto* alert
		    = new BAlert("", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
		BRect frame = alert->Frame();
		*button = alert->ButtonAt(0)->Frame();
		alert->Lock();
		alert->Quit();
		return frame;
	};
	BRect shortButton;
	BRect longButton;
	BRect shortFrame = measure(shortText, &shortButton);
	BRect longFrame = measure(longText, &longButton);
	EXPECT_EQ(shortFrame.Width(), longFrame.Width()) << "text widened the alert";
	EXPECT_GT(longFrame.Height(), shortFrame.Height() + 40);
	EXPECT_GE(shortButton.Width() + 1, 75); // "OK" alone gets the usual width
	EXPECT_EQ(shortFrame.Width() - shortButton.right, longFrame.Width() - longButton.right);

	// Rendered: the icon's blue circle is drawn left of the text.
	auto* alert = new BAlert("", shortText.c_str(), "OK");
	alert->Show();
	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	std::optional<rgb_color> iconCentre = fDesktop.PixelAt(alert->LooperToken(), 18, 28);
	ASSERT_TRUE(iconCentre.has_value());
	EXPECT_GT(iconCentre->blue, 150);
	EXPECT_LT(iconCentre->red, 120);
	if (const char* directory = std::getenv("CLIPFEN_SCREENSHOT_DIR"))
		fDesktop.SavePng(alert->LooperToken(), std::string(directory) + "/alert-info.png");
	alert->Lock();
	alert->Quit();
}

TEST(AlertTextWrap, LinesBreakAtBlanksAndNewlinesAndNeverOverflow)
{
	HeadlessDesktop desktop; // the fixed font, so widths are the same everywhere
	Desktop::Install(&desktop);
	BFont font(be_plain_font);
	const float width = font.StringWidth("Removing. Are you");
	struct Case {
		const char* name;
		std::string text;
		std::vector<std::string> lines;
	};
	const Case cases[] = {
	    {"fits on one line", "Removing.", {"Removing."}},
	    {"breaks at the last blank that fits", "Removing. Are you sure ?",
	        {"Removing. Are you", "sure ?"}},
	    {"a newline always breaks", "Out of memory.\nSorry", {"Out of memory.", "Sorry"}},
	    {"an empty text is one empty line", "", {""}},
	};
	for (const Case& row : cases)
		EXPECT_EQ(AlertView::WrapText(row.text, font, width), row.lines) << row.name;

	// A word wider than the line is cut into pieces that each fit, and the
	// text that follows it goes on after the last piece.
	std::string longWord(60, 'm');
	std::vector<std::string> lines = AlertView::WrapText("ok " + longWord + " end", font, width);
	ASSERT_GE(lines.size(), 3u);
	EXPECT_EQ(lines.front(), "ok");
	std::string joined;
	for (const std::string& line : lines) {
		EXPECT_LE(font.StringWidth(line.c_str()), width) << line;
		joined += line;
	}
	EXPECT_EQ(joined, "ok" + longWord + " end");
	Desktop::Install(nullptr);
}

// The application shutting down while a closing window waits on a notice:
// the notice stays until it is answered, then the application quits.
TEST(AlertQuit, AnAlertAskedToQuitByTheApplicationWaitsForItsAnswer)
{
	HeadlessDesktop desktop;
	Desktop::Install(&desktop);
	auto* app = new BApplication("application/x-vnd.test-alert");
	std::thread run([app] { app->Run(); });

	std::atomic<int32> answer {-100};
	std::thread asker([&answer] {
		auto* alert = new BAlert("", "Out of memory. while saving infomation!", "OK");
		answer.store(alert->Go());
	});
	ASSERT_EQ(desktop.WaitForIdle(), B_OK);
	std::optional<HeadlessWindowInfo> shown;
	for (int i = 0; i < 1000 && !shown; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		shown = desktop.FindWindow(DesktopWindowType::Modal);
	}
	ASSERT_TRUE(shown.has_value());

	app->PostMessage(B_QUIT_REQUESTED);
	ASSERT_EQ(desktop.CloseWindowByUser(shown->token), B_OK);
	ASSERT_EQ(desktop.Play(PointerScript().Wait(100000)), B_OK);
	EXPECT_TRUE(desktop.FindWindow(DesktopWindowType::Modal).has_value());
	EXPECT_EQ(answer.load(), -100);

	desktop.Key("\n");
	asker.join();
	EXPECT_EQ(answer.load(), 0);
	run.join(); // the quit request was passed on
	delete app;
	Desktop::Install(nullptr);
}

// A window whose destructor shows a notice, as the board does when its
// clippings cannot be saved. It shows it only once the application's round
// has begun, so the notice appears while the round is under way.
class NoticeOnCloseView : public BView {
public:
	NoticeOnCloseView(BRect frame, std::atomic<bool>* roundBegun, std::atomic<int32>* answer)
	    : BView(frame, "notice", B_FOLLOW_ALL_SIDES, 0), fRoundBegun(roundBegun), fAnswer(answer)
	{
	}

	~NoticeOnCloseView() override
	{
		for (int i = 0; i < 10000 && !fRoundBegun->load(); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// A failed allocation ends the test process, as it would the program.
		// NOLINTNEXTLINE(bugprone-unhandled-exception-at-new)
		auto* alert = new BAlert("", "Out of memory. while saving infomation!", "OK");
		fAnswer->store(alert->Go());
	}

	std::atomic<bool>* fRoundBegun;
	std::atomic<int32>* fAnswer;
};

// A window that, asked to quit, agrees only once a notice is on the screen.
class AgreeAfterNoticeWindow : public BWindow {
public:
	AgreeAfterNoticeWindow(HeadlessDesktop& desktop, std::atomic<bool>* roundBegun)
	    : BWindow(BRect(500, 50, 699, 249), "Other", B_TITLED_WINDOW, 0),
	      fDesktop(desktop),
	      fRoundBegun(roundBegun)
	{
	}

	bool QuitRequested() override
	{
		fRoundBegun->store(true);
		for (int i = 0; i < 10000 && !fDesktop.FindWindow(DesktopWindowType::Modal); i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return true;
	}

	HeadlessDesktop& fDesktop;
	std::atomic<bool>* fRoundBegun;
};

// A closing window shows a notice while the application asks its windows to
// quit: the notice is asked too and stays until it is answered, and only
// then does the application quit.
TEST(AlertQuit, ANoticeShownDuringTheQuitRoundWaitsForItsAnswer)
{
	HeadlessDesktop desktop;
	Desktop::Install(&desktop);
	auto* app = new BApplication("application/x-vnd.test-alert");
	std::promise<void> ended;
	std::future<void> end = ended.get_future();
	std::thread run([app, &ended] {
		app->Run();
		ended.set_value();
	});
	std::atomic<bool> roundBegun {false};
	std::atomic<int32> answer {-100};
	auto* closing = new BWindow(BRect(50, 50, 449, 349), "Board", B_TITLED_WINDOW, 0);
	closing->AddChild(new NoticeOnCloseView(closing->Bounds(), &roundBegun, &answer));
	closing->Show();
	auto* other = new AgreeAfterNoticeWindow(desktop, &roundBegun);
	other->Show();
	ASSERT_EQ(desktop.WaitForIdle(), B_OK);

	const int32 closingToken = closing->LooperToken();
	ASSERT_EQ(desktop.CloseWindowByUser(closingToken), B_OK);
	for (int i = 0; i < 10000 && BLooper::LooperForTokenExists(closingToken); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	app->PostMessage(B_QUIT_REQUESTED);
	for (int i = 0; i < 10000 && !desktop.FindWindow(DesktopWindowType::Modal); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));

	ASSERT_EQ(desktop.Play(PointerScript().Wait(100000)), B_OK);
	EXPECT_TRUE(desktop.FindWindow(DesktopWindowType::Modal).has_value());
	EXPECT_EQ(answer.load(), -100);
	EXPECT_EQ(end.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

	desktop.Key("\n");
	EXPECT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready)
	    << "the application did not quit";
	run.join();
	EXPECT_EQ(answer.load(), 0);
	EXPECT_TRUE(desktop.Windows().empty());
	delete app;
	Desktop::Install(nullptr);
}

// The application asked to quit (a signal, the session's end) while a
// window's thread waits in Go: the alert counts as answered with its first
// button, the cancel, so that the window and then the application quit.
TEST(AlertQuit, QuittingAnswersAnOpenAlertWithItsFirstButton)
{
	HeadlessDesktop desktop;
	Desktop::Install(&desktop);
	auto* app = new BApplication("application/x-vnd.test-alert");
	std::promise<void> ended;
	std::future<void> end = ended.get_future();
	std::thread run([app, &ended] {
		app->Run();
		ended.set_value();
	});
	auto* window = new BWindow(BRect(50, 50, 449, 349), "Board", B_TITLED_WINDOW, 0);
	auto* view = new AskingView(window->Bounds());
	std::atomic<int32> answer {-100};
	view->fReport = &answer;
	window->AddChild(view);
	window->Show();
	ASSERT_EQ(desktop.Click(BPoint(200, 200)), B_OK);
	ASSERT_TRUE(desktop.FindWindow(DesktopWindowType::Modal).has_value());

	BMessage quit(B_QUIT_REQUESTED);
	quit.AddBool(BApplication::kSystemQuitField, true);
	app->PostMessage(&quit);
	ASSERT_EQ(desktop.Play(PointerScript().Wait(100000)), B_OK);
	EXPECT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready)
	    << "the application did not quit";
	run.join();
	EXPECT_EQ(answer.load(), 0);
	EXPECT_FALSE(desktop.FindWindow(DesktopWindowType::Modal).has_value());
	EXPECT_TRUE(desktop.Windows().empty());
	delete app;
	Desktop::Install(nullptr);
}

} // namespace

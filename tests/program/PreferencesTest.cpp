// The preferences window as a user meets it: opened by a secondary click on
// free board space, edited with clicks and keys, and closed with OK, CANCEL
// or Enter; checked through the settings later drops use, the board's
// colour and the settings file.
#include "ProgramFixture.h"

#include <Button.h>
#include <CLFNApp.h>
#include <CLFNPrefPanel.h>
#include <CLFNPrefWindow.h>
#include <CLFNView.h>
#include <CheckBox.h>
#include <ColorControl.h>
#include <TextControl.h>
#include <Window.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kTitle = "Clipfen Preferences";

CLFNPrefWindow* PreferencesWindow()
{
	if (be_app == nullptr)
		return nullptr;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		if (auto* window = dynamic_cast<CLFNPrefWindow*>(be_app->WindowAt(i)))
			return window;
	}
	return nullptr;
}

// What the panel draws above and between its controls, drawn here by the
// kit from the texts, sizes, colours and places the panel must use.
class PanelTexts : public BView {
public:
	explicit PanelTexts(BRect frame) : BView(frame, "texts", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		SetViewColor(232, 232, 232, 255);
	}

	void Draw(BRect) override
	{
		SetHighColor(0, 0, 0, 255);
		SetFontSize(12);
		DrawString("Clipfen version1.2", BPoint(10, 15));
		SetFontSize(10);
		DrawString("Written by Tovak", BPoint(175, 35));
		SetHighColor(128, 128, 128, 255);
		StrokeLine(BPoint(10, 40), BPoint(280, 40));
		SetHighColor(255, 255, 255, 255);
		StrokeLine(BPoint(10, 41), BPoint(281, 41));
		StrokeLine(BPoint(281, 41), BPoint(281, 40));
		SetHighColor(0, 0, 0, 255);
		DrawString("Backgroud Color:", BPoint(12, 216));
	}
};

} // namespace

class PreferencesTest : public ProgramTest {
protected:
	void SetUp() override
	{
		ProgramTest::SetUp();
		fDesktop->SetMainScreenFrame(BRect(0, 0, 799, 599));
	}

	void Open()
	{
		fDesktop->Script().Click(OnBoard(100, 150), B_SECONDARY_MOUSE_BUTTON);
		ASSERT_EQ(fDesktop->Play(), B_OK);
		std::optional<HeadlessWindowInfo> window = fDesktop->FindWindow(kTitle);
		ASSERT_TRUE(window.has_value()) << "no preferences window";
		ASSERT_TRUE(window->shown);
	}

	bool IsOpen() { return fDesktop->FindWindow(kTitle).has_value(); }

	// Runs `work` with the preferences window locked; without a window it
	// fails the test and gives the result's default value.
	template <typename Work>
	auto WithWindow(Work&& work)
	{
		using Result = decltype(work(static_cast<CLFNPrefWindow*>(nullptr)));
		EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
		CLFNPrefWindow* window = PreferencesWindow();
		if (window == nullptr || !window->Lock()) {
			ADD_FAILURE() << "no preferences window";
			return Result();
		}
		struct Unlock {
			CLFNPrefWindow* window;
			~Unlock() { window->Unlock(); }
		} unlock {window};
		return work(window);
	}

	// Screen point inside the named view: for a text control, its entry.
	BPoint PointIn(const char* name)
	{
		return WithWindow([name](CLFNPrefWindow* window) {
			BView* view = window->FindView(name);
			EXPECT_NE(view, nullptr) << name;
			BRect bounds = view->Bounds();
			if (auto* field = dynamic_cast<BTextControl*>(view))
				bounds.left = field->Divider() + 2;
			return view->ConvertToScreen(
			    BPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2));
		});
	}

	void Click(const char* name)
	{
		fDesktop->Script().Click(PointIn(name));
		ASSERT_EQ(fDesktop->Play(), B_OK);
	}

	void TypeInto(const char* field, const std::string& text)
	{
		Click(field);
		fDesktop->Script().Key("a", B_COMMAND_KEY).Key(std::string(1, B_BACKSPACE)).Type(text);
		ASSERT_EQ(fDesktop->Play(), B_OK);
	}

	void PressEnter()
	{
		fDesktop->Script().Key(std::string(1, B_ENTER));
		ASSERT_EQ(fDesktop->Play(), B_OK);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	}

	// Clicks a colour cell of the picker and returns the colour it chose.
	rgb_color PickColour(int32 column, int32 row)
	{
		const BPoint corner = WithWindow([](CLFNPrefWindow* window) {
			return window->panel->colorControl->ConvertToScreen(BPoint(0, 0));
		});
		fDesktop->Script().Click(BPoint(corner.x + column * 5 + 2, corner.y + row * 5 + 2));
		EXPECT_EQ(fDesktop->Play(), B_OK);
		return WithWindow(
		    [](CLFNPrefWindow* window) { return window->panel->colorControl->ValueAsColor(); });
	}

	rgb_color BoardColour()
	{
		rgb_color pixel = Pixel(190, 290);
		pixel.alpha = 255;
		return pixel;
	}
};

TEST_F(PreferencesTest, OpensCentredModalAndShowsTheSettings)
{
	BMessage settings('pref');
	settings.AddFloat("defWidth", 99.9f);
	WriteSettings(settings);
	Start();
	Open();
	const HeadlessWindowInfo window = *fDesktop->FindWindow(kTitle);
	EXPECT_EQ(window.frame, BRect(254.5f, 134.5f, 544.5f, 464.5f));
	EXPECT_EQ(window.type, DesktopWindowType::Modal);
	EXPECT_TRUE(window.modal);
	EXPECT_FALSE(window.resizable);

	WithWindow([](CLFNPrefWindow* prefs) {
		EXPECT_STREQ(prefs->panel->widthText->Text(), "99");
		EXPECT_STREQ(prefs->panel->heightText->Text(), "100");
		EXPECT_EQ(prefs->panel->saveCheck->Value(), B_CONTROL_ON);
		EXPECT_EQ(prefs->panel->sizeCheck->Value(), B_CONTROL_ON);
		EXPECT_EQ(prefs->panel->attrCheck->Value(), B_CONTROL_ON);
		EXPECT_EQ(prefs->panel->removeCheck->Value(), B_CONTROL_OFF);
		EXPECT_STREQ(prefs->panel->saveCheck->Label(), "Save data");
		EXPECT_STREQ(prefs->panel->removeCheck->Label(), "Confirm when remove a data");
		EXPECT_EQ(prefs->panel->widthText->Frame(), BRect(10, 170, 165, 190));
		EXPECT_EQ(prefs->panel->okButton->Frame(), BRect(220, 290, 280, 320));
		EXPECT_EQ(prefs->panel->colorControl->Frame().LeftTop(), BPoint(12, 220));
	});

	// The title, the credit, the separator and the colour picker's label, in
	// the bands that no control covers.
	auto* reference = new BWindow(BRect(0, 0, 290, 330), "reference", B_TITLED_WINDOW, 0);
	reference->AddChild(new PanelTexts(reference->Bounds()));
	reference->Show();
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	const int32 referenceToken = reference->LooperToken();
	EXPECT_EQ(DifferingPixels(window.token, referenceToken, BRect(0, 0, 290, 48)), 0);
	EXPECT_EQ(DifferingPixels(window.token, referenceToken, BRect(0, 196, 290, 219)), 0);
	reference->Lock();
	reference->Quit();

	// A second secondary click on the board does nothing while it is open.
	fDesktop->Script().Click(OnBoard(100, 150), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(fDesktop->Play(), B_OK);
	int32 windows = 0;
	for (const HeadlessWindowInfo& info : fDesktop->Windows())
		windows += info.title == kTitle ? 1 : 0;
	EXPECT_EQ(windows, 1);
}

// A finite default size from the file is kept however large; its field shows
// the nearest whole number an int holds instead of what a conversion that
// does not fit would give.
TEST_F(PreferencesTest, HugeDefaultSizesShowAsTheLargestWholeNumber)
{
	BMessage settings('pref');
	settings.AddFloat("defWidth", 3e38f);
	settings.AddFloat("defHeight", 299.5f);
	WriteSettings(settings);
	Start();
	Open();
	WithWindow([](CLFNPrefWindow* prefs) {
		EXPECT_STREQ(prefs->panel->widthText->Text(), "2147483647");
		EXPECT_STREQ(prefs->panel->heightText->Text(), "299");
	});
}

TEST_F(PreferencesTest, OnlyTheSecondaryButtonOpensIt)
{
	Start();
	for (uint32 buttons : {B_PRIMARY_MOUSE_BUTTON, B_TERTIARY_MOUSE_BUTTON}) {
		fDesktop->Script().Click(OnBoard(100, 150), buttons);
		ASSERT_EQ(fDesktop->Play(), B_OK);
		EXPECT_FALSE(IsOpen()) << "buttons " << buttons;
	}
	fDesktop->Script()
	    .MoveTo(OnBoard(100, 150))
	    .Press(B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON)
	    .Release();
	ASSERT_EQ(fDesktop->Play(), B_OK);
	EXPECT_TRUE(IsOpen()) << "primary and secondary together";
}

TEST_F(PreferencesTest, TabMovesThroughTheControlsInTheirOrder)
{
	Start();
	Open();
	// The control of the panel that holds the focus (a field's entry, an
	// entry of the colour picker), by name.
	auto focused = [this] {
		return WithWindow([](CLFNPrefWindow* window) {
			BView* view = window->CurrentFocus();
			while (view != nullptr && view->Parent() != window->panel)
				view = view->Parent();
			return std::string(view != nullptr ? view->Name() : "(none)");
		});
	};
	std::vector<std::string> order;
	for (int step = 0; step < 24 && order.size() < 10; step++) {
		fDesktop->Script().Key("\t");
		ASSERT_EQ(fDesktop->Play(), B_OK);
		const std::string name = focused();
		if (order.empty() || order.back() != name)
			order.push_back(name);
	}
	const std::vector<std::string> expected = {"savecheck", "sizecheck", "attrcheck", "removecheck",
	    "TextWidth", "TextHeight", "BGCOLOR", "CANCEL", "OK", "savecheck"};
	EXPECT_EQ(order, expected);
}

struct SizeCase {
	const char* text;
	float expected; // NAN: refused with a beep
};

TEST_F(PreferencesTest, SizeFieldsAcceptDigitsOnlyWithinTheirRange)
{
	const SizeCase rows[] = {{"", 10}, {"0", 10}, {"9", 10}, {"10", 10}, {"150", 150}, {"300", 300},
	    {"301", 300}, {"1000", 300}, {"007", 10}, {"0150", 150}, {"99999999999999", 300},
	    {"-5", NAN}, {"+5", NAN}, {" 5", NAN}, {"5 ", NAN}, {"5.5", NAN}, {"5a", NAN}};
	Start();
	for (const SizeCase& row : rows) {
		SCOPED_TRACE(std::string("\"") + row.text + "\"");
		clipfen_settings().defWidth = 123;
		const int32 beeps = fDesktop->BeepCount();
		Open();
		TypeInto("TextWidth", row.text);
		PressEnter();
		EXPECT_FALSE(IsOpen());
		if (std::isnan(row.expected)) {
			EXPECT_EQ(fDesktop->BeepCount(), beeps + 1);
			EXPECT_EQ(clipfen_settings().defWidth, 123.0f);
		} else {
			EXPECT_EQ(fDesktop->BeepCount(), beeps);
			EXPECT_EQ(clipfen_settings().defWidth, row.expected);
		}
	}
}

TEST_F(PreferencesTest, TwoInvalidFieldsBeepTwiceAndTheRestIsApplied)
{
	Start();
	Open();
	TypeInto("TextWidth", "wide");
	TypeInto("TextHeight", "1.5");
	Click("removecheck");
	Click("OK");
	EXPECT_FALSE(IsOpen());
	EXPECT_EQ(fDesktop->BeepCount(), 2);
	EXPECT_EQ(clipfen_settings().defWidth, 150.0f);
	EXPECT_EQ(clipfen_settings().defHeight, 100.0f);
	EXPECT_TRUE(clipfen_settings().removeConfirm);
	EXPECT_FALSE(WithBoard([](CLFNView* board) { return board->prefOpen; }));
}

TEST_F(PreferencesTest, ColourPreviewThenCancelOrCloseRestoresTheBoard)
{
	Start();
	const rgb_color original = clipfen_settings().bgColor;
	// Escape is the cancel, even while a size field has the focus; the
	// window's close button cancels too.
	for (const std::string cancel : {"CANCEL", "Escape", "close button"}) {
		SCOPED_TRACE(cancel);
		Open();
		rgb_color previous = original;
		for (int32 column : {3, 12, 25}) {
			const rgb_color picked = PickColour(column, 4);
			EXPECT_NE(picked, previous) << "column " << column << " chose nothing new";
			EXPECT_EQ(BoardColour(), picked) << "column " << column;
			previous = picked;
		}
		Click("sizecheck");
		if (cancel == "close button") {
			ASSERT_EQ(fDesktop->CloseWindowByUser(fDesktop->FindWindow(kTitle)->token), B_OK);
			ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		} else if (cancel == "Escape") {
			TypeInto("TextWidth", "77");
			fDesktop->Script().Key(std::string(1, B_ESCAPE));
			ASSERT_EQ(fDesktop->Play(), B_OK);
		} else {
			Click("CANCEL");
		}
		EXPECT_FALSE(IsOpen());
		EXPECT_EQ(BoardColour(), original);
		EXPECT_EQ(static_cast<rgb_color>(clipfen_settings().bgColor), original);
		EXPECT_TRUE(clipfen_settings().textOpt);
		EXPECT_EQ(clipfen_settings().defWidth, 150.0f);
		EXPECT_FALSE(WithBoard([](CLFNView* board) { return board->prefOpen; }));
	}
}

TEST_F(PreferencesTest, ColourAndOptionsAppliedWithOkReachTheFile)
{
	Start();
	Open();
	PickColour(5, 2);
	const rgb_color picked = PickColour(20, 6);
	Click("savecheck");
	Click("savecheck"); // toggled back on
	Click("sizecheck");
	Click("attrcheck");
	TypeInto("TextHeight", "42");
	PressEnter();
	EXPECT_FALSE(IsOpen());
	EXPECT_EQ(BoardColour(), picked);
	const ClipfenSettings& settings = clipfen_settings();
	EXPECT_EQ(static_cast<rgb_color>(settings.bgColor), picked);
	EXPECT_TRUE(settings.saveData);
	EXPECT_FALSE(settings.textOpt);
	EXPECT_FALSE(settings.enableFontAttr);
	EXPECT_EQ(settings.defHeight, 42.0f);

	// Later drops use the new settings: no fit, the new default size.
	ASSERT_TRUE(DropText("after ok", 10, 10));
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 1u);
	EXPECT_EQ(clippings[0].frameRect, BRect(10, 10, 160, 52));

	EXPECT_EQ(CloseAndWait(), 1);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	bool textOpt = true;
	float height = 0;
	int8 red = 0;
	EXPECT_EQ(file->FindBool("textOpt", &textOpt), B_OK);
	EXPECT_FALSE(textOpt);
	EXPECT_EQ(file->FindFloat("defHeight", &height), B_OK);
	EXPECT_EQ(height, 42.0f);
	EXPECT_EQ(file->FindInt8("BG:red", &red), B_OK);
	EXPECT_EQ(static_cast<uint8>(red), picked.red);
}

TEST_F(PreferencesTest, CancelDropsTheToggles)
{
	Start();
	Open();
	Click("savecheck");
	Click("removecheck");
	Click("CANCEL");
	EXPECT_TRUE(clipfen_settings().saveData);
	EXPECT_FALSE(clipfen_settings().removeConfirm);
	EXPECT_FALSE(WithBoard([](CLFNView* board) { return board->prefOpen; }));
}

TEST_F(PreferencesTest, ReopeningUsesTheSameMessenger)
{
	Start();
	Open();
	const BMessenger* first = WithBoard([](CLFNView* board) { return board->selfMessenger; });
	ASSERT_NE(first, nullptr);
	Click("CANCEL");
	Open();
	// The very same object, not a new messenger to the same board.
	EXPECT_EQ(WithBoard([](CLFNView* board) { return board->selfMessenger; }), first);
	const BMessenger given
	    = WithWindow([](CLFNPrefWindow* window) { return window->boardMessenger; });
	EXPECT_TRUE(given.IsValid());
	EXPECT_EQ(given, WithBoard([](CLFNView* board) { return BMessenger(board); }));
}

TEST_F(PreferencesTest, QuittingWithTheWindowOpenSavesAndEndsCleanly)
{
	Start();
	Open();
	be_app->PostMessage(B_QUIT_REQUESTED);
	EXPECT_EQ(WaitForExit(), 1);
	EXPECT_TRUE(ReadSettings().has_value());
}

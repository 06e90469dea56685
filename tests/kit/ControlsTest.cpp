// Check boxes, buttons, text controls and the colour control on the headless
// desktop, driven with its pointer and keyboard scripts; keyboard navigation,
// the default button, modal windows, and the controls' look.
#include <Accessibility.h>
#include <Button.h>
#include <CheckBox.h>
#include <ColorControl.h>
#include <Control.h>
#include <HeadlessDesktop.h>
#include <Message.h>
#include <Messenger.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint32 kSaveCode = 'stxt';
constexpr uint32 kSizeCode = 'spot';
constexpr uint32 kOkCode = 'btny';
constexpr uint32 kCancelCode = 'btnn';
constexpr uint32 kWidthCode = 'wdth';
constexpr uint32 kColorCode = 'bgcl';

// A window that keeps a copy of every message its MessageReceived gets.
class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame, window_type type = B_TITLED_WINDOW)
	    : BWindow(frame, "Controls", type, B_NOT_RESIZABLE)
	{
	}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard lock(fMutex);
		fMessages.push_back(*message);
	}

	std::vector<BMessage> Messages()
	{
		std::lock_guard lock(fMutex);
		return fMessages;
	}
	std::vector<uint32> Codes()
	{
		std::vector<uint32> codes;
		for (const BMessage& message : Messages())
			codes.push_back(message.what);
		return codes;
	}

private:
	std::mutex fMutex;
	std::vector<BMessage> fMessages;
};

// A panel in the preferences' grey that counts what reaches it.
class PanelView : public BView {
public:
	explicit PanelView(BRect frame) : BView(frame, "panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		SetViewColor(232, 232, 232);
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->WasDropped())
			fDrops++;
		else
			BView::MessageReceived(message);
	}
	int32 fDrops = 0;
};

std::string FourCC(uint32 code)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8)
		text += char((code >> shift) & 0xff);
	return text;
}

std::string Describe(const std::vector<uint32>& codes)
{
	std::string text;
	for (uint32 code : codes)
		text += "'" + FourCC(code) + "' ";
	return text;
}

class ControlsTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_EQ(fDesktop.InitCheck(), B_OK);
		Desktop::Install(&fDesktop);
	}

	void TearDown() override
	{
		for (BWindow* window : fWindows) {
			if (BLooper::LooperForTokenExists(fTokens[window])) {
				window->Lock();
				window->Quit();
			}
		}
		Desktop::Install(nullptr);
	}

	// Makes a window at (100, 100) whose panel `build` fills, and shows it.
	RecordingWindow* Open(const std::function<void(BView* panel)>& build,
	    BRect frame = BRect(100, 100, 399, 299), window_type type = B_TITLED_WINDOW)
	{
		auto* window = new RecordingWindow(frame, type);
		fPanel = new PanelView(window->Bounds());
		build(fPanel);
		window->AddChild(fPanel);
		Show(window);
		return window;
	}

	void Show(BWindow* window)
	{
		fWindows.push_back(window);
		fTokens[window] = window->LooperToken();
		window->Show();
		EXPECT_EQ(fDesktop.WaitForIdle(), B_OK);
	}

	BPoint OnScreen(BView* view, BPoint where)
	{
		view->LockLooper();
		BPoint point = view->ConvertToScreen(where);
		view->UnlockLooper();
		return point;
	}
	BPoint CentreOnScreen(BView* view)
	{
		view->LockLooper();
		BRect bounds = view->Bounds();
		BPoint point = view->ConvertToScreen(BPoint(std::floor((bounds.left + bounds.right) / 2),
		    std::floor((bounds.top + bounds.bottom) / 2)));
		view->UnlockLooper();
		return point;
	}
	void Click(BView* view) { ASSERT_EQ(fDesktop.Click(CentreOnScreen(view)), B_OK); }
	void Keys(const std::string& bytes, uint32 modifiers = 0)
	{
		fDesktop.Key(bytes, modifiers);
		ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	}
	void Type(const std::string& text)
	{
		fDesktop.TypeText(text);
		ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	}
	BView* Focus(BWindow* window)
	{
		window->Lock();
		BView* focus = window->CurrentFocus();
		window->Unlock();
		return focus;
	}

	HeadlessDesktop fDesktop;
	PanelView* fPanel = nullptr;
	std::vector<BWindow*> fWindows;
	std::map<BWindow*, int32> fTokens;
};

TEST_F(ControlsTest, ClicksAndSpaceToggleCheckBoxesAndMessagesArriveInOrder)
{
	BCheckBox* save = nullptr;
	BCheckBox* size = nullptr;
	BButton* ok = nullptr;
	RecordingWindow* window = Open([&](BView* panel) {
		save = new BCheckBox(
		    BRect(10, 10, 200, 30), "savecheck", "Save data", new BMessage(kSaveCode));
		size = new BCheckBox(
		    BRect(10, 40, 200, 60), "sizecheck", "Resize to fit", new BMessage(kSizeCode));
		ok = new BButton(BRect(220, 150, 280, 180), "OK", "OK", new BMessage(kOkCode));
		for (BView* view :
		    {static_cast<BView*>(save), static_cast<BView*>(size), static_cast<BView*>(ok)})
			panel->AddChild(view);
	});

	Click(save);
	EXPECT_EQ(save->Value(), B_CONTROL_ON);

	// Pressed inside but released outside: nothing happens.
	fDesktop.Script()
	    .MoveTo(CentreOnScreen(size))
	    .Press()
	    .MoveTo(OnScreen(size, BPoint(-30, 80)))
	    .Release();
	ASSERT_EQ(fDesktop.Play(), B_OK);
	EXPECT_EQ(size->Value(), B_CONTROL_OFF);

	// Tab focuses the first check box; Space toggles it back.
	Keys("\t");
	EXPECT_EQ(Focus(window), save);
	Keys(" ");
	EXPECT_EQ(save->Value(), B_CONTROL_OFF);
	Click(ok);

	std::vector<BMessage> messages = window->Messages();
	ASSERT_EQ(window->Codes(), (std::vector<uint32> {kSaveCode, kSaveCode, kOkCode}))
	    << Describe(window->Codes());
	int32 values[] = {B_CONTROL_ON, B_CONTROL_OFF, B_CONTROL_OFF};
	BControl* sources[] = {save, save, ok};
	bigtime_t previous = 0;
	for (size_t i = 0; i < messages.size(); i++) {
		int32 value = -1;
		void* source = nullptr;
		bigtime_t when = 0;
		EXPECT_EQ(messages[i].FindInt32("be:value", &value), B_OK);
		EXPECT_EQ(value, values[i]) << i;
		EXPECT_EQ(messages[i].FindPointer("source", &source), B_OK);
		EXPECT_EQ(source, sources[i]) << i;
		EXPECT_EQ(messages[i].FindInt64("when", &when), B_OK);
		EXPECT_GE(when, previous);
		previous = when;
	}
	// The control's own message is untouched by the fields added to copies.
	EXPECT_TRUE(save->Message()->IsEmpty());
}

TEST_F(ControlsTest, TabAndShiftTabFollowTheOrderViewsWereAddedAndWrap)
{
	BView* expected[4] = {};
	RecordingWindow* window = Open([&](BView* panel) {
		auto* first = new BCheckBox(BRect(10, 10, 100, 30), "first", "First", nullptr);
		auto* field = new BTextControl(BRect(10, 40, 150, 60), "field", "Field", "x", nullptr);
		// A plain view without B_NAVIGABLE is skipped, its children are not.
		auto* group = new BView(BRect(10, 70, 290, 140), "group", B_FOLLOW_NONE, 0);
		auto* button = new BButton(BRect(10, 10, 70, 40), "button", "Button", nullptr);
		auto* last = new BCheckBox(BRect(10, 150, 100, 170), "last", "Last", nullptr);
		panel->AddChild(first);
		panel->AddChild(field);
		panel->AddChild(group);
		group->AddChild(button);
		panel->AddChild(last);
		expected[0] = first;
		expected[1] = field->TextView(); // the entry takes the focus
		expected[2] = button;
		expected[3] = last;
	});

	for (int32 step = 0; step < 5; step++) {
		Keys("\t");
		EXPECT_EQ(Focus(window), expected[step % 4]) << "Tab " << step;
	}
	// Focus is on the first view again; Shift+Tab goes back round to the last.
	Keys("\t", B_SHIFT_KEY);
	EXPECT_EQ(Focus(window), expected[3]);
	Keys("\t", B_SHIFT_KEY);
	EXPECT_EQ(Focus(window), expected[2]);

	// Disabled controls are passed over.
	window->Lock();
	static_cast<BControl*>(expected[0])->SetEnabled(false);
	static_cast<BControl*>(expected[1]->Parent())->SetEnabled(false);
	window->Unlock();
	Keys("\t");
	Keys("\t");
	EXPECT_EQ(Focus(window), expected[2]);
}

TEST_F(ControlsTest, EnterPressesADefaultButtonMadeDefaultBeforeItWasInAWindow)
{
	BButton* ok = nullptr;
	BButton* cancel = nullptr;
	BTextControl* width = nullptr;
	BCheckBox* check = nullptr;
	RecordingWindow* window = Open([&](BView* panel) {
		check = new BCheckBox(BRect(10, 10, 200, 30), "check", "Check", new BMessage(kSaveCode));
		width = new BTextControl(
		    BRect(10, 40, 200, 60), "TextWidth", "Width ", "150", new BMessage(kWidthCode));
		cancel
		    = new BButton(BRect(140, 150, 200, 180), "CANCEL", "CANCEL", new BMessage(kCancelCode));
		ok = new BButton(BRect(220, 150, 280, 180), "OK", "OK", new BMessage(kOkCode));
		panel->AddChild(check);
		panel->AddChild(width);
		panel->AddChild(cancel);
		panel->AddChild(ok);
		// As the preferences panel does: the panel is not in a window yet.
		ok->MakeDefault(true);
	});
	window->Lock();
	EXPECT_EQ(window->DefaultButton(), ok);
	EXPECT_TRUE(ok->IsDefault());
	EXPECT_FALSE(cancel->IsDefault());
	window->Unlock();

	// Enter with the focus on a check box presses OK, not the focused view.
	Keys("\t");
	Keys("\n");
	EXPECT_EQ(window->Codes(), (std::vector<uint32> {kOkCode})) << Describe(window->Codes());
	EXPECT_EQ(check->Value(), B_CONTROL_OFF);

	// Enter while editing a text control: its edit is reported first, and the
	// entry gets no line break.
	Click(width->TextView());
	Keys(std::string(1, B_END));
	Type("7");
	Keys("\n");
	EXPECT_STREQ(width->Text(), "1507");
	EXPECT_EQ(window->Codes(), (std::vector<uint32> {kOkCode, kWidthCode, kOkCode}))
	    << Describe(window->Codes());

	// A disabled default button ignores Enter.
	window->Lock();
	ok->SetEnabled(false);
	window->Unlock();
	Keys("\n");
	EXPECT_EQ(window->Codes().size(), 3u);
}

TEST_F(ControlsTest, TextControlPlacesItsEntryAtTheDividerAndReportsEdits)
{
	BTextControl* width = nullptr;
	BTextControl* height = nullptr;
	RecordingWindow* window = Open([&](BView* panel) {
		width = new BTextControl(BRect(10, 170, 165, 190), "TextWidth", "Text box default:  Width ",
		    "150", new BMessage(kWidthCode));
		height
		    = new BTextControl(BRect(170, 170, 240, 190), "TextHeight", "Height ", "100", nullptr);
		width->SetFontSize(10);
		height->SetFontSize(10);
		width->SetDivider(60);
		height->SetDivider(height->StringWidth("Height "));
		panel->AddChild(width);
		panel->AddChild(height);
	});

	window->Lock();
	EXPECT_EQ(width->Divider(), 60);
	EXPECT_EQ(width->TextView()->Frame().left, 60);
	EXPECT_EQ(width->TextView()->Frame().right, width->Bounds().right);
	EXPECT_EQ(height->TextView()->Frame().left, height->Divider());
	BFont font;
	width->TextView()->GetFontAndColor(0, &font);
	EXPECT_EQ(font.Size(), 10); // set on the control before it was attached
	window->Unlock();

	// A click focuses the entry; typing and Backspace edit it.
	Click(width->TextView());
	EXPECT_EQ(Focus(window), width->TextView());
	Keys(std::string(1, B_END));
	Type("9");
	Keys(std::string(1, B_BACKSPACE));
	Keys(std::string(1, B_BACKSPACE));
	Type("42");
	EXPECT_STREQ(width->Text(), "1542");
	EXPECT_TRUE(window->Codes().empty()) << "reported before the edit ended";

	// Leaving the entry reports the changed text once; leaving it unchanged
	// reports nothing.
	Keys("\t");
	EXPECT_EQ(Focus(window), height->TextView());
	ASSERT_EQ(window->Codes(), (std::vector<uint32> {kWidthCode}));
	Keys("\t");
	Keys("\t");
	EXPECT_EQ(window->Codes().size(), 1u);

	// Typing past the end of a narrow entry keeps the caret in view.
	Type("12345678");
	height->LockLooper();
	BTextView* entry = height->TextView();
	EXPECT_LE(entry->PointAt(entry->TextLength()).x, entry->Bounds().right - 2);
	EXPECT_GE(entry->PointAt(entry->TextLength()).x, entry->Bounds().right - 6);
	height->UnlockLooper();

	// Arriving by Tab selects the text, so typing replaces it.
	Keys("\t");
	EXPECT_EQ(Focus(window), width->TextView());
	Type("33");
	EXPECT_STREQ(width->Text(), "33");
	// SetText is not an edit.
	window->Lock();
	width->SetText("80");
	window->Unlock();
	Keys("\t");
	EXPECT_EQ(window->Codes().size(), 1u);
}

TEST_F(ControlsTest, ColorControlCellsAndEntriesSetTheValueAndReportEachChange)
{
	BColorControl* color = nullptr;
	RecordingWindow* window = Open([&](BView* panel) {
		color = new BColorControl(
		    BPoint(12, 20), B_CELLS_32x8, 5.0f, "BGCOLOR", new BMessage(kColorCode));
		color->SetValue(make_color(10, 20, 30));
		panel->AddChild(color);
	});

	window->Lock();
	EXPECT_EQ(color->Frame().LeftTop(), BPoint(12, 20));
	EXPECT_GE(color->Bounds().Width() + 1, 32 * 5 + 2);
	EXPECT_GE(color->Bounds().Height() + 1, 8 * 5 + 2);
	EXPECT_EQ(color->ValueAsColor(), make_color(10, 20, 30));
	auto* red = dynamic_cast<BTextControl*>(color->FindView("R"));
	auto* green = dynamic_cast<BTextControl*>(color->FindView("G"));
	ASSERT_NE(red, nullptr);
	ASSERT_NE(green, nullptr);
	EXPECT_STREQ(red->Text(), "10");
	// Every cell is its own colour, with white, black and the pure primaries
	// among them.
	std::set<uint32> colors;
	for (int32 row = 0; row < color->Rows(); row++) {
		for (int32 column = 0; column < color->Columns(); column++) {
			rgb_color c = color->CellColor(column, row);
			colors.insert(uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue);
		}
	}
	EXPECT_EQ(colors.size(), 256u);
	for (uint32 wanted : {0xffffffu, 0x000000u, 0xff0000u})
		EXPECT_EQ(colors.count(wanted), 1u) << std::hex << wanted;
	BRect cell = color->CellFrame(20, 3);
	rgb_color cellColor = color->CellColor(20, 3);
	window->Unlock();

	ASSERT_EQ(fDesktop.Click(OnScreen(color, BPoint(cell.left + 2, cell.top + 2))), B_OK);
	EXPECT_EQ(color->ValueAsColor(), cellColor);
	ASSERT_EQ(window->Codes(), (std::vector<uint32> {kColorCode}));
	int32 reported = 0;
	window->Messages()[0].FindInt32("be:value", &reported);
	EXPECT_EQ(reported, color->Value());
	EXPECT_EQ(std::to_string(cellColor.red), red->Text());

	// Typing in the G entry changes the value with every character.
	Click(green->TextView());
	Keys("a", B_CONTROL_KEY);
	Type("7");
	EXPECT_EQ(color->ValueAsColor().green, 7);
	Type("0");
	EXPECT_EQ(color->ValueAsColor().green, 70);
	EXPECT_EQ(color->ValueAsColor().red, cellColor.red);
	EXPECT_EQ(window->Codes(), (std::vector<uint32> {kColorCode, kColorCode, kColorCode}));

	// Out of range clamps; a letter changes nothing; leaving the entry shows
	// the value it stood for.
	Type("0");
	EXPECT_EQ(color->ValueAsColor().green, 255);
	Type("x");
	EXPECT_EQ(color->ValueAsColor().green, 255);
	EXPECT_EQ(window->Codes().size(), 4u);
	Keys("\t");
	EXPECT_STREQ(green->Text(), "255");
}

TEST_F(ControlsTest, AModalWindowBlocksClicksAndDropsOnTheOtherWindows)
{
	BCheckBox* check = nullptr;
	RecordingWindow* main = Open([&](BView* panel) {
		check = new BCheckBox(BRect(10, 10, 200, 30), "check", "Check", new BMessage(kSaveCode));
		panel->AddChild(check);
	});
	PanelView* mainPanel = fPanel;

	// Posted straight to the window, as a desktop that knows nothing of modal
	// windows would deliver them.
	auto deliver = [&] {
		BMessenger messenger(main);
		for (uint32 what : {uint32(B_MOUSE_DOWN), uint32(B_MOUSE_UP)}) {
			BMessage click(what);
			click.AddPoint("where", BPoint(30, 20));
			click.AddInt32("buttons", what == B_MOUSE_DOWN ? 1 : 0);
			messenger.SendMessage(&click);
		}
		BMessage drop(B_SIMPLE_DATA);
		drop.SetDropped(BPoint(100 + 150, 100 + 150), BPoint(0, 0));
		messenger.SendMessage(&drop);
		ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	};

	auto* modal = new RecordingWindow(BRect(500, 100, 599, 199), B_MODAL_WINDOW);
	Show(modal);
	deliver();
	EXPECT_EQ(check->Value(), B_CONTROL_OFF);
	EXPECT_EQ(mainPanel->fDrops, 0);

	modal->Lock();
	modal->Quit();
	deliver();
	EXPECT_EQ(check->Value(), B_CONTROL_ON);
	EXPECT_EQ(mainPanel->fDrops, 1);
}

// A tool's action reaches a view only while the view is in the window and
// the window takes input: not behind a modal window, not once removed.
TEST_F(ControlsTest, AccessibleActionsReachOnlyViewsInTheWindowThatTakeInput)
{
	BCheckBox* check = nullptr;
	BButton* hidden = nullptr;
	RecordingWindow* main = Open([&](BView* panel) {
		check = new BCheckBox(BRect(10, 10, 200, 30), "check", "Check", new BMessage(kSaveCode));
		panel->AddChild(check);
		hidden = new BButton(BRect(10, 40, 90, 60), "hidden", "Hidden", new BMessage(kOkCode));
		hidden->Hide();
		panel->AddChild(hidden);
	});
	const int32 token = main->LooperToken();
	ASSERT_EQ(fDesktop.WantAccessibility(token), B_OK);
	ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	std::shared_ptr<const AccessibleTree> tree = fDesktop.AccessibilityTree(token);
	ASSERT_NE(tree, nullptr);
	// The panel is not described: the check box stands in its place, and
	// the hidden button is left out.
	ASSERT_EQ(tree->root.children.size(), 1u);
	const AccessibleElement& box = tree->root.children[0];
	EXPECT_EQ(box.role, AccessibleRole::CheckBox);
	EXPECT_EQ(box.name, "Check");
	const int64 id = box.id;

	auto toggle = [&] {
		ASSERT_EQ(fDesktop.PerformAccessibleAction(token, id, kAccessibleToggle), B_OK);
		ASSERT_EQ(fDesktop.WaitForIdle(), B_OK);
	};
	toggle();
	EXPECT_EQ(check->Value(), B_CONTROL_ON);
	EXPECT_EQ(main->Codes(), std::vector<uint32> {kSaveCode});
	EXPECT_NE(
	    find_accessible(fDesktop.AccessibilityTree(token)->root, id)->states & kAccessibleChecked,
	    0u);

	auto* modal = new RecordingWindow(BRect(500, 100, 599, 199), B_MODAL_WINDOW);
	Show(modal);
	toggle();
	EXPECT_EQ(check->Value(), B_CONTROL_ON);
	modal->Lock();
	modal->Quit();
	toggle();
	EXPECT_EQ(check->Value(), B_CONTROL_OFF);

	main->Lock();
	fPanel->RemoveChild(check);
	main->Unlock();
	toggle();
	EXPECT_EQ(check->Value(), B_CONTROL_OFF);
	EXPECT_EQ(main->Codes(), (std::vector<uint32> {kSaveCode, kSaveCode}));
	EXPECT_TRUE(fDesktop.AccessibilityTree(token)->root.children.empty());
	delete check;
}

// Renders each control as the preferences panel uses it; with
// CLIPFEN_SCREENSHOT_DIR set the images are written there.
TEST_F(ControlsTest, ControlsDrawTheirStateFocusAndDefaultRole)
{
	BCheckBox* on = nullptr;
	BCheckBox* off = nullptr;
	BButton* cancel = nullptr;
	BButton* ok = nullptr;
	BTextControl* field = nullptr;
	BColorControl* color = nullptr;
	RecordingWindow* window = Open(
	    [&](BView* panel) {
		    on = new BCheckBox(BRect(10, 10, 200, 30), "on", "Save data", nullptr);
		    off = new BCheckBox(BRect(10, 40, 200, 60), "off", "Resize to fit", nullptr);
		    field = new BTextControl(
		        BRect(10, 70, 165, 90), "TextWidth", "Text box default:  Width ", "150", nullptr);
		    color = new BColorControl(BPoint(12, 100), B_CELLS_32x8, 5.0f, "BGCOLOR");
		    cancel = new BButton(BRect(140, 170, 200, 200), "CANCEL", "CANCEL", nullptr);
		    ok = new BButton(BRect(220, 170, 280, 200), "OK", "OK", nullptr);
		    for (BControl* control : {static_cast<BControl*>(on), static_cast<BControl*>(off),
		             static_cast<BControl*>(field), static_cast<BControl*>(cancel),
		             static_cast<BControl*>(ok)}) {
			    control->SetFontSize(10);
			    panel->AddChild(control);
		    }
		    panel->AddChild(color);
		    field->SetDivider(120);
		    on->SetValue(B_CONTROL_ON);
		    color->SetValue(make_color(51, 102, 152));
		    ok->MakeDefault(true);
	    },
	    BRect(100, 100, 389, 309));
	Keys("\t"); // the focus mark on the first check box
	int32 token = window->LooperToken();
	QImage image = fDesktop.Render(token);
	ASSERT_FALSE(image.isNull());

	auto frameOf = [&](BView* view) {
		window->Lock();
		BRect frame = view->ConvertToScreen(view->Bounds()).OffsetByCopy(-100, -100);
		window->Unlock();
		return frame;
	};
	auto darkPixels = [&](BRect rect, int limit) {
		int count = 0;
		for (int y = int(rect.top); y <= int(rect.bottom); y++) {
			for (int x = int(rect.left); x <= int(rect.right); x++) {
				QColor c = image.pixelColor(x, y);
				count += c.red() + c.green() + c.blue() < limit;
			}
		}
		return count;
	};
	auto bluePixels = [&](BRect rect) {
		int count = 0;
		for (int y = int(rect.top); y <= int(rect.bottom); y++) {
			for (int x = int(rect.left); x <= int(rect.right); x++) {
				QColor c = image.pixelColor(x, y);
				count += c.blue() > 150 && c.red() < 80;
			}
		}
		return count;
	};

	// The check mark: the checked box holds dark pixels, the other none
	// (the box of a check box lies in its first 20 pixels).
	BRect onBox = frameOf(on);
	onBox.right = onBox.left + 14;
	BRect offBox = frameOf(off);
	offBox.right = offBox.left + 14;
	EXPECT_GT(darkPixels(onBox.InsetByCopy(3, 3), 200), 6);
	EXPECT_EQ(darkPixels(offBox.InsetByCopy(3, 3), 200), 0);
	// The label is drawn, and only the focused control carries the blue mark.
	BRect onLabel = frameOf(on);
	onLabel.left += 16;
	EXPECT_GT(darkPixels(onLabel, 300), 20);
	EXPECT_GT(bluePixels(frameOf(on)), 20);
	EXPECT_EQ(bluePixels(frameOf(off)), 0);
	// The default button's frame is heavier: its second ring is dark too.
	BRect okFrame = frameOf(ok);
	BRect cancelFrame = frameOf(cancel);
	BRect okRing(okFrame.left + 1, okFrame.top + 8, okFrame.left + 1, okFrame.bottom - 8);
	BRect cancelRing(
	    cancelFrame.left + 1, cancelFrame.top + 8, cancelFrame.left + 1, cancelFrame.bottom - 8);
	EXPECT_EQ(darkPixels(okRing, 200), int(okRing.bottom) - int(okRing.top) + 1);
	EXPECT_EQ(darkPixels(cancelRing, 200), 0);
	// The colour control shows its chosen cell and paints the grid in colour.
	window->Lock();
	BRect gridCell = color->ConvertToScreen(color->CellFrame(0, 4)).OffsetByCopy(-100, -100);
	window->Unlock();
	EXPECT_EQ(image.pixelColor(int(gridCell.left + 2), int(gridCell.top + 2)), QColor(255, 0, 0));

	if (const char* directory = std::getenv("CLIPFEN_SCREENSHOT_DIR")) {
		std::filesystem::create_directories(directory);
		auto save = [&](BView* view, const char* name) {
			BRect frame = frameOf(view).InsetByCopy(-4, -4);
			QImage part = image.copy(
			    int(frame.left), int(frame.top), frame.IntegerWidth(), frame.IntegerHeight());
			part.save(QString::fromStdString(std::string(directory) + "/" + name), "PNG");
		};
		save(on, "checkbox.png");
		save(field, "textcontrol.png");
		save(color, "colorcontrol.png");
		image
		    .copy(int(cancelFrame.left) - 4, int(cancelFrame.top) - 4,
		        int(okFrame.right - cancelFrame.left) + 9, okFrame.IntegerHeight() + 8)
		    .save(QString::fromStdString(std::string(directory) + "/buttons.png"), "PNG");
		image.save(QString::fromStdString(std::string(directory) + "/controls.png"), "PNG");
	}
}

} // namespace

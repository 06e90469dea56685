// The whole text of a clipping on hover: a tooltip after the pointer rests
// over a clipping whose box cuts its text, in the clipping's fonts and
// colours, gone when the pointer moves on, leaves or presses, and never in
// the way of the board's input.
#include "ProgramFixture.h"

#include <Application.h>
#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <ClippingToolTip.h>
#include <MimeTranslation.h>
#include <TextView.h>
#include <Window.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct RunFacts {
	int32 offset = 0;
	uint16 face = 0;
	float size = 0;
	rgb_color color {};
	bool operator==(const RunFacts&) const = default;
};

std::vector<RunFacts> RunsOf(const BTextView* view, int32 end)
{
	std::vector<RunFacts> facts;
	text_run_array* runs = view->RunArray(0, end);
	for (int32 i = 0; runs != nullptr && i < runs->count; i++) {
		const text_run& run = runs->runs[i];
		facts.push_back({run.offset, run.font.Face(), run.font.Size(), run.color});
	}
	std::free(runs);
	return facts;
}

int32 CountCharacters(const std::string& utf8)
{
	int32 count = 0;
	for (char byte : utf8)
		count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
	return count;
}

const std::string kEllipsis = "\xE2\x80\xA6";

bool Holds(BRect outer, BRect inner)
{
	return outer.Contains(inner.LeftTop()) && outer.Contains(inner.RightBottom());
}

std::string Lines(int32 count)
{
	std::string text;
	for (int32 i = 1; i <= count; i++)
		text += "line " + std::to_string(i) + (i < count ? "\n" : "");
	return text;
}

} // namespace

class ToolTipTest : public ProgramTest {
protected:
	// A board of 600 x 500 at (50, 50) whose clippings keep the default
	// 150 x 100 box.
	void SetUp() override
	{
		ProgramTest::SetUp();
		BMessage settings('pref');
		settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
		settings.AddBool("textOpt", false);
		WriteSettings(settings);
		Start();
	}

	// Puts the pointer on a board point and lets it rest there.
	void RestAt(BPoint boardPoint, bigtime_t rest)
	{
		fDesktop->MoveTo(OnBoard(boardPoint.x, boardPoint.y));
		ASSERT_EQ(fDesktop->AdvanceTime(rest), B_OK);
	}

	static BWindow* WindowWithToken(int32 token)
	{
		for (int32 i = 0; i < be_app->CountWindows(); i++) {
			auto* window = dynamic_cast<BWindow*>(be_app->WindowAt(i));
			if (window != nullptr && window->LooperToken() == token)
				return window;
		}
		return nullptr;
	}

	std::optional<HeadlessWindowInfo> ToolTipWindow()
	{
		EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
		return fDesktop->FindWindow(DesktopWindowType::ToolTip);
	}

	struct ToolTipFacts {
		std::string text;
		std::vector<RunFacts> runs;
	};
	// What the shown tooltip holds, read with its window locked.
	std::optional<ToolTipFacts> ToolTip()
	{
		std::optional<HeadlessWindowInfo> shown = ToolTipWindow();
		if (!shown)
			return std::nullopt;
		BWindow* window = WindowWithToken(shown->token);
		if (window == nullptr || !window->Lock()) {
			ADD_FAILURE() << "the tooltip's window is not the application's";
			return std::nullopt;
		}
		ToolTipFacts facts;
		if (auto* view = dynamic_cast<BTextView*>(window->FindView(kToolTipTextViewName))) {
			facts.text = view->Text();
			facts.runs = RunsOf(view, view->TextLength());
		}
		window->Unlock();
		return facts;
	}

	// Removes every clipping as a user does, with a secondary click, top first.
	void RemoveAll()
	{
		for (std::vector<ClippingFacts> left = Clippings(); !left.empty(); left = Clippings()) {
			const BRect frame = left.back().frame;
			ASSERT_EQ(
			    fDesktop->Click(OnBoard(frame.left + 2, frame.top + 2), B_SECONDARY_MOUSE_BUTTON),
			    B_OK);
			ASSERT_LT(Clippings().size(), left.size()) << "a clipping was not removed";
		}
	}

	// Drops the text and shows its tooltip by resting at (x + 20, y + 20).
	void ShowToolTipOf(const std::string& text, float x, float y)
	{
		ASSERT_TRUE(DropText(text, x, y));
		RestAt(BPoint(x + 20, y + 20), kToolTipDelay + 100000);
		ASSERT_TRUE(ToolTipWindow()) << "no tooltip";
	}
};

TEST_F(ToolTipTest, ShowsTheWholeTextAfterTheDelayOnlyWhereTheBoxCutsIt)
{
	struct Row {
		const char* name;
		std::string text;
		bool cut;
	};
	const Row rows[] = {
	    {"taller than the box", Lines(20), true},
	    {"a line wider than the box", std::string(60, 'm'), true},
	    {"fits", "short\ntext", false},
	};
	float x = 10;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		ASSERT_TRUE(DropText(row.text, x, 10));
		const BPoint rest(x + 30, 40);
		RestAt(rest, kToolTipDelay - 100000);
		EXPECT_FALSE(ToolTipWindow()) << "before the delay";
		ASSERT_EQ(fDesktop->AdvanceTime(200000), B_OK);
		std::optional<HeadlessWindowInfo> window = ToolTipWindow();
		ASSERT_EQ(window.has_value(), row.cut);
		if (row.cut) {
			EXPECT_EQ(ToolTip()->text, row.text);
			// Below the pointer, on the screen, and the board keeps the focus.
			const BPoint pointer = OnBoard(rest.x, rest.y);
			EXPECT_GT(window->frame.top, pointer.y);
			EXPECT_TRUE(Holds(fDesktop->ScreenFrame(), window->frame));
			EXPECT_FALSE(window->active);
			EXPECT_TRUE(MainWindow().active);
			// Drawn: the border, and text on the white.
			EXPECT_EQ(fDesktop->PixelAt(window->token, 0, 0), (rgb_color {0, 0, 0, 255}));
			EXPECT_EQ(fDesktop->PixelAt(window->token, 2, 2), (rgb_color {255, 255, 255, 255}));
			const QImage image = fDesktop->Render(window->token);
			int32 inked = 0;
			for (int y = 2; y < image.height() - 2; y++) {
				for (int px = 2; px < image.width() - 2; px++)
					inked += qGray(image.pixel(px, y)) < 128 ? 1 : 0;
			}
			EXPECT_GT(inked, 20) << "no text inside the border";
		}
		RestAt(BPoint(x + 30, 300), 0); // free board space
		EXPECT_FALSE(ToolTipWindow()) << "after leaving the clipping";
		x += 180;
	}
}

// Every move starts the rest anew; a wait that began before the last move
// does not count.
TEST_F(ToolTipTest, TheRestIsTimedFromTheLastMove)
{
	ASSERT_TRUE(DropText(Lines(20), 10, 10));
	RestAt(BPoint(40, 40), 500000);
	RestAt(BPoint(41, 40), 500000);
	EXPECT_FALSE(ToolTipWindow());
	ASSERT_EQ(fDesktop->AdvanceTime(250000), B_OK);
	EXPECT_TRUE(ToolTipWindow());
}

TEST_F(ToolTipTest, StyledTextKeepsItsRunsAndColours)
{
	const std::string text = "plain bold red and a tail that runs on past the box's edge";
	const MimeBundle styled {
	    {"text/html",
	        "<p>plain <b>bold</b> <span style=\"color:#ff0000\">red</span> and a tail that runs on "
	        "past the box's edge</p>"},
	    {"text/plain;charset=utf-8", text},
	};
	ASSERT_TRUE(fDesktop->DropMime(styled, OnBoard(10, 10)));
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	const std::vector<RunFacts> clippingRuns = WithBoard([&](CLFNView* board) {
		CLFNTextView* clipping = clipping_at(board, 0);
		EXPECT_TRUE(clipping->styled);
		EXPECT_EQ(clipping->Text(), text);
		return RunsOf(clipping, clipping->TextLength());
	});
	ASSERT_GE(clippingRuns.size(), 3u);

	RestAt(BPoint(30, 30), kToolTipDelay + 100000);
	std::optional<ToolTipFacts> toolTip = ToolTip();
	ASSERT_TRUE(toolTip);
	EXPECT_EQ(toolTip->text, text);
	EXPECT_EQ(toolTip->runs, clippingRuns);

	const QImage image = fDesktop->Render(ToolTipWindow()->token);
	int32 red = 0;
	for (int y = 0; y < image.height(); y++) {
		for (int x = 0; x < image.width(); x++) {
			const QRgb pixel = image.pixel(x, y);
			red += qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80 ? 1 : 0;
		}
	}
	EXPECT_GT(red, 0) << "the red run is not drawn red";
}

TEST_F(ToolTipTest, GoesWhenThePointerMovesOnLeavesOrPresses)
{
	struct Row {
		const char* name;
		PointerScript script;
		bool deactivate = false;
	};
	// The clipping is dropped at (10, 10) and the pointer rests at (30, 30).
	const Row rows[] = {
	    {"moves on inside the clipping", PointerScript().MoveTo(OnBoard(45, 30))},
	    {"leaves for free board space", PointerScript().MoveTo(OnBoard(300, 300))},
	    {"leaves the window", PointerScript().MoveTo(BPoint(900, 700))},
	    {"a press", PointerScript().Press(B_PRIMARY_MOUSE_BUTTON)},
	    {"a paste changes the board", PointerScript().Key("v", B_CONTROL_KEY | B_COMMAND_KEY)},
	    {"the board's window loses the focus", PointerScript(), true},
	};
	fDesktop->SetClipboardMime(ClipboardKind::Clipboard, {{"text/plain;charset=utf-8", "pasted"}});
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		ShowToolTipOf(Lines(20), 10, 10);
		// A tremor of the hand keeps it.
		fDesktop->MoveTo(OnBoard(31, 31));
		EXPECT_TRUE(ToolTipWindow()) << "gone on a one-pixel move";

		if (row.deactivate) {
			BMessage deactivated(B_WINDOW_ACTIVATED);
			deactivated.AddBool("active", false);
			ASSERT_EQ(BMessenger(WindowWithToken(MainToken())).SendMessage(&deactivated), B_OK);
		}
		ASSERT_EQ(fDesktop->Play(row.script), B_OK);
		EXPECT_FALSE(ToolTipWindow());
		fDesktop->Release();
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		// Whatever the row did, the next one starts from an empty board.
		RemoveAll();
	}
}

// After a press the tooltip stays away while the pointer stays still.
TEST_F(ToolTipTest, DoesNotComeBackAfterAPressUntilThePointerRestsAgain)
{
	ShowToolTipOf(Lines(20), 10, 10);
	ASSERT_EQ(fDesktop->Play(PointerScript()
	                             .Press(B_SECONDARY_MOUSE_BUTTON)
	                             .Wait(100000)
	                             .Release(B_SECONDARY_MOUSE_BUTTON)),
	    B_OK);
	ASSERT_EQ(fDesktop->AdvanceTime(2 * kToolTipDelay), B_OK);
	EXPECT_FALSE(ToolTipWindow());
	EXPECT_TRUE(Clippings().empty()) << "the secondary click removes the clipping";
}

TEST_F(ToolTipTest, AVeryLongTextIsCappedWithAnEllipsis)
{
	std::string paragraph;
	while (CountCharacters(paragraph) < 2 * kToolTipMaxCharacters)
		paragraph += "\xC3\xA9t\xC3\xA9 "; // "été ", two-byte characters
	struct Row {
		const char* name;
		std::string text;
		std::string expected; // empty: any prefix of the text
	};
	const Row rows[] = {
	    {"a long paragraph", paragraph,
	        paragraph.substr(0, size_t(kToolTipMaxCharacters) / 4 * 6) + kEllipsis},
	    {"more short lines than the screen holds", Lines(400), ""},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		ShowToolTipOf(row.text, 10, 10);
		std::optional<ToolTipFacts> toolTip = ToolTip();
		ASSERT_TRUE(toolTip);
		if (!row.expected.empty()) {
			EXPECT_TRUE(toolTip->text == row.expected)
			    << toolTip->text.size() << " bytes, not " << row.expected.size();
			EXPECT_EQ(CountCharacters(toolTip->text), kToolTipMaxCharacters + 1);
		} else {
			ASSERT_GT(toolTip->text.size(), kEllipsis.size() + 100);
			const size_t kept = toolTip->text.size() - kEllipsis.size();
			EXPECT_EQ(toolTip->text.substr(kept), kEllipsis);
			EXPECT_TRUE(toolTip->text.substr(0, kept) == row.text.substr(0, kept));
		}
		const BRect frame = ToolTipWindow()->frame;
		EXPECT_TRUE(Holds(fDesktop->ScreenFrame(), frame))
		    << frame.Width() << "x" << frame.Height();
		EXPECT_LE(frame.Width(), kToolTipTextWidth + 8);
		RestAt(BPoint(300, 300), 0);
		RemoveAll();
	}
}

// The tooltip takes none of the board's input, and goes with the board.
TEST_F(ToolTipTest, LetsDropsThroughAndClosesWithTheBoard)
{
	ShowToolTipOf(Lines(20), 10, 10);
	const BRect frame = ToolTipWindow()->frame;
	const BPoint inside = frame.LeftTop() + BPoint(10, 100) - MainWindow().frame.LeftTop();
	ASSERT_GT(inside.y, 120) << "the tooltip should lie over free board space";
	ASSERT_TRUE(DropText("dropped through", inside.x, inside.y));
	ASSERT_EQ(Clippings().size(), 2u);
	EXPECT_EQ(Clippings().back().text, "dropped through");

	ShowToolTipOf(Lines(20), 300, 10);
	EXPECT_EQ(CloseAndWait(), 1);
	for (const HeadlessWindowInfo& window : fDesktop->Windows())
		EXPECT_NE(window.type, DesktopWindowType::ToolTip) << "left behind";
}

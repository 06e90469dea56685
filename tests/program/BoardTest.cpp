// The board as a user meets it: drops from other programs, the gestures on
// clippings (drag, move, resize, remove), and the clippings surviving a
// restart.
#include "ProgramFixture.h"

#include <Alert.h>
#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <ClipfenMain.h>
#include <ClippingDragMessage.h>
#include <MimeTranslation.h>
#include <TPreferences.h>
#include <TextRunArray.h>
#include <Window.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// A text message as another program of this platform would drop it, carrying
// two style runs: plain black, then bold red from `boldFrom`.
BMessage StyledTextMessage(const std::string& text, int32 boldFrom)
{
	BMessage message(B_MIME_TYPE);
	message.AddData("text/plain", B_MIME_TYPE, text.data(), static_cast<ssize_t>(text.size()));
	int32 size = 0;
	text_run_array* runs = alloc_run_array(2, &size);
	runs->runs[0].offset = 0;
	runs->runs[0].font = *be_plain_font;
	runs->runs[0].font.SetSize(14);
	runs->runs[0].color = rgb_color {0, 0, 0, 255};
	runs->runs[1].offset = boldFrom;
	runs->runs[1].font = *be_bold_font;
	runs->runs[1].font.SetSize(14);
	runs->runs[1].color = rgb_color {200, 0, 0, 255};
	message.AddData("application/x-vnd.Be-text_run_array", B_MIME_TYPE, runs, size);
	std::free(runs);
	return message;
}

int32 FieldCount(const BMessage& message)
{
	return message.CountNames(B_ANY_TYPE);
}

bool HasKey(const BMessage& message, const char* key)
{
	type_code type = 0;
	return message.GetInfo(key, &type) == B_OK;
}

// The contrast ratio of two colours as the accessibility guidelines define
// it, from 1 (the same luminance) to 21 (black on white).
double ContrastRatio(QRgb a, QRgb b)
{
	auto luminance = [](QRgb color) {
		auto linear = [](int channel) {
			const double value = channel / 255.0;
			return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
		};
		return 0.2126 * linear(qRed(color)) + 0.7152 * linear(qGreen(color))
		    + 0.0722 * linear(qBlue(color));
	};
	const double la = luminance(a);
	const double lb = luminance(b);
	return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What differs from the board colour in a rendered board, outside `skip`.
struct Marks {
	int32 count = 0;
	double strongestContrast = 1;
	BRect bounds;
};

Marks MarksOn(const QImage& image, rgb_color board, BRect skip = BRect())
{
	const QRgb boardPixel = qRgb(board.red, board.green, board.blue);
	Marks marks;
	for (int y = 0; y < image.height(); y++) {
		for (int x = 0; x < image.width(); x++) {
			const QRgb pixel = image.pixel(x, y) | 0xff000000u;
			if (pixel == boardPixel || skip.Contains(BPoint(x, y)))
				continue;
			const BRect here(x, y, x, y);
			marks.bounds = marks.count == 0 ? here : (marks.bounds | here);
			marks.count++;
			marks.strongestContrast
			    = std::max(marks.strongestContrast, ContrastRatio(pixel, boardPixel));
		}
	}
	return marks;
}

} // namespace

class BoardTest : public ProgramTest {
protected:
	// A board of 600 x 500 at (50, 50), so that gestures have room.
	void SetUp() override
	{
		ProgramTest::SetUp();
		StartWithFrame(BRect(50, 50, 650, 550));
	}

	bool DropMessage(const BMessage& message, float x, float y)
	{
		const bool delivered = fDesktop->DropMime(MessageToMime(message), OnBoard(x, y));
		EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
		return delivered;
	}

	float LineWidthOf(const char* text)
	{
		BFont font(be_plain_font);
		font.SetSize(10);
		return font.StringWidth(text);
	}

	float LineHeightOf(float size)
	{
		BFont font(be_plain_font);
		font.SetSize(size);
		font_height height;
		font.GetHeight(&height);
		return std::ceil(height.ascent + height.descent + height.leading - 1.0e-3f);
	}
};

TEST_F(BoardTest, PlainTextBecomesAClippingAtTheDropPoint)
{
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("hello board", 20, 30));
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 1u);
	EXPECT_EQ(clippings[0].name, "0");
	EXPECT_EQ(clippings[0].frameRect, BRect(20, 30, 170, 130));
	EXPECT_EQ(clippings[0].frame, BRect(20, 30, 170, 130));
	EXPECT_EQ(clippings[0].text, "hello board");
	EXPECT_FALSE(clippings[0].styled);

	// The box: white inside, black border two pixels thick on the right.
	EXPECT_EQ(Pixel(20, 30), (rgb_color {0, 0, 0, 255}));
	EXPECT_EQ(Pixel(169, 60), (rgb_color {0, 0, 0, 255}));
	EXPECT_EQ(Pixel(170, 60), (rgb_color {0, 0, 0, 255}));
	EXPECT_EQ(Pixel(150, 120), (rgb_color {255, 255, 255, 255}));
}

TEST_F(BoardTest, FitToTextUsesTheMeasuredLines)
{
	struct Row {
		const char* name;
		std::string text;
		float defWidth;
	};
	const Row rows[] = {
	    {"one short line", "abc", 150},
	    {"one line wider than the default", std::string(60, 'w'), 150},
	    {"default width below the lower bound", "i", 5},
	    {"several lines", "one\ntwo\nthree", 150},
	};
	float x = 5;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		clipfen_settings().defWidth = row.defWidth;
		ASSERT_TRUE(DropText(row.text, x, 10));
		x += 2;
		WithBoard([&](CLFNView* board) {
			CLFNTextView* clipping = static_cast<CLFNTextView*>(board->clipList->LastItem());
			const float textHeight = clipping->TextHeight(0, clipping->CountLines() - 1);
			float width = row.defWidth;
			if (clipping->CountLines() == 1) {
				EXPECT_FLOAT_EQ(clipping->LineWidth(0), LineWidthOf(row.text.c_str()));
				width = std::max(std::min(clipping->LineWidth(0) + 9, row.defWidth), 10.0f);
			}
			EXPECT_FLOAT_EQ(clipping->frameRect.Width(), width);
			EXPECT_FLOAT_EQ(clipping->frameRect.Height(), textHeight + 4);
		});
	}
}

TEST_F(BoardTest, FitAtItsThresholdsMatchesTheWholeLayout)
{
	// The fit lays out only until it knows whether the text is one line and
	// whether it is lower than defHeight - 4; the frame must be the one the
	// whole text's lines give, on either side of both thresholds.
	const float lineHeight = LineHeightOf(10);
	std::string manyLines;
	for (int i = 0; i < 20000; i++)
		manyLines += "line\n";
	std::string paragraph;
	while (paragraph.size() < size_t(300) * 1024)
		paragraph += "dropped words ";
	struct Row {
		const char* name;
		std::string text;
		float defHeight;
	};
	const Row rows[] = {
	    {"one line, height far below", "abc", 100},
	    {"one line exactly at defHeight - 4", "abc", lineHeight + 4},
	    {"one line just under defHeight - 4", "abc", lineHeight + 4.5f},
	    {"three lines exactly at defHeight - 4", "a\nb\nc", 3 * lineHeight + 4},
	    {"three lines just under defHeight - 4", "a\nb\nc", 3 * lineHeight + 4.5f},
	    {"three lines just over defHeight - 4", "a\nb\nc", 3 * lineHeight + 3.5f},
	    {"two lines, the second empty", "abc\n", 100},
	    {"many short lines", manyLines, 100},
	    {"one long paragraph", paragraph, 100},
	    {"defHeight below one line", "a\nb", 3},
	};
	float x = 5;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		clipfen_settings().defHeight = row.defHeight;
		ASSERT_TRUE(DropText(row.text, x, 10));
		x += 2;
		WithBoard([&](CLFNView* board) {
			CLFNTextView* clipping = static_cast<CLFNTextView*>(board->clipList->LastItem());
			const float textHeight = clipping->TextHeight(0, clipping->CountLines() - 1);
			float width = 150;
			float height = row.defHeight;
			if (clipping->CountLines() == 1)
				width = std::max(std::min(clipping->LineWidth(0) + 9, 150.0f), 10.0f);
			if (textHeight + 4 < row.defHeight)
				height = textHeight + 4;
			EXPECT_EQ(clipping->frameRect.Width(), width);
			EXPECT_EQ(clipping->frameRect.Height(), height);
		});
	}
}

TEST_F(BoardTest, TallTextKeepsTheDropFrame)
{
	clipfen_settings().defHeight = 20;
	ASSERT_TRUE(DropText("one\ntwo\nthree\nfour", 10, 10));
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 1u);
	EXPECT_EQ(clippings[0].frameRect, BRect(10, 10, 160, 30));
}

TEST_F(BoardTest, DropWithoutTextBeepsAndMakesNothing)
{
	ASSERT_TRUE(fDesktop->DropMime({{"text/uri-list", "file:///tmp/a.txt\r\n"}}, OnBoard(10, 10)));
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	EXPECT_EQ(fDesktop->BeepCount(), 1);
	EXPECT_TRUE(Clippings().empty());
	EXPECT_EQ(WithBoard([](CLFNView* board) { return board->nextNumber; }), 0);
}

TEST_F(BoardTest, StylesAreKeptOnlyWhenAsked)
{
	const BMessage styled = StyledTextMessage("plain bold", 6);
	ASSERT_TRUE(DropMessage(styled, 10, 10));
	clipfen_settings().enableFontAttr = false;
	ASSERT_TRUE(DropMessage(styled, 10, 120));
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 2u);
	EXPECT_TRUE(clippings[0].styled);
	EXPECT_FALSE(clippings[1].styled);

	WithBoard([](CLFNView* board) {
		CLFNTextView* first = clipping_at(board, 0);
		int32 size = 0;
		text_run_array* runs = first->RunArray(0, first->TextLength(), &size);
		ASSERT_NE(runs, nullptr);
		ASSERT_EQ(runs->count, 2);
		EXPECT_EQ(runs->runs[1].offset, 6);
		EXPECT_EQ(runs->runs[1].color, (rgb_color {200, 0, 0, 255}));
		// The fit is measured in the runs' fonts: size 14 is taller than 10.
		EXPECT_GT(first->LineHeight(0), clipping_at(board, 1)->LineHeight(0));
		std::free(runs);
	});
}

TEST_F(BoardTest, MalformedRunArrayIsNotTrusted)
{
	BMessage message(B_MIME_TYPE);
	message.AddData("text/plain", B_MIME_TYPE, "abc", 3);
	struct {
		int32 count;
		char junk[12];
	} bogus = {1000000, {}};
	message.AddData("application/x-vnd.Be-text_run_array", B_MIME_TYPE, &bogus, sizeof(bogus));
	ASSERT_TRUE(DropMessage(message, 10, 10));
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 1u);
	EXPECT_EQ(clippings[0].text, "abc");
	EXPECT_FALSE(clippings[0].styled);
}

TEST_F(BoardTest, DraggingAClippingMovesItByThePointerAndRaisesIt)
{
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("bottom", 20, 20));
	ASSERT_TRUE(DropText("top", 60, 60));
	Gesture(BPoint(40, 40), BPoint(70, 60), B_PRIMARY_MOUSE_BUTTON);

	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 2u);
	EXPECT_EQ(clippings[0].name, "1");
	EXPECT_EQ(clippings[1].name, "0");
	EXPECT_EQ(clippings[1].frameRect, BRect(50, 40, 200, 140));
	EXPECT_EQ(clippings[1].frame, BRect(50, 40, 200, 140));
	EXPECT_EQ(WithBoard([](CLFNView* board) { return board->nextNumber; }), 2);
}

TEST_F(BoardTest, TheDragMessageCarriesTextSizeAndName)
{
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("abc", 300, 200));
	ASSERT_TRUE(DropMessage(StyledTextMessage("styled text", 3), 20, 20));
	fDesktop->SetDropOnRelease(false);

	Gesture(BPoint(310, 220), BPoint(310, 220), B_PRIMARY_MOUSE_BUTTON);
	std::optional<HeadlessDrag> drag = fDesktop->LastDrag();
	ASSERT_TRUE(drag.has_value());
	const BMessage& plain = drag->message;
	EXPECT_EQ(plain.what, static_cast<uint32>(B_MIME_TYPE));
	EXPECT_EQ(FieldCount(plain), 5);
	const void* text = nullptr;
	ssize_t length = 0;
	ASSERT_EQ(plain.FindData("text/plain", B_MIME_TYPE, &text, &length), B_OK);
	EXPECT_EQ(length, 3);
	EXPECT_EQ(std::memcmp(text, "abc", 3), 0);
	const char* number = nullptr;
	EXPECT_EQ(plain.FindString("tovak:ViewNumber", &number), B_OK);
	EXPECT_STREQ(number, "0");
	float width = 0;
	float height = 0;
	EXPECT_EQ(plain.FindFloat("tovak:width", &width), B_OK);
	EXPECT_EQ(plain.FindFloat("tovak:height", &height), B_OK);
	EXPECT_EQ(width, 150);
	EXPECT_EQ(height, 100);
	const char* clipName = nullptr;
	EXPECT_EQ(plain.FindString("be:clip_name", &clipName), B_OK);
	EXPECT_STREQ(clipName, "Clipping from Clipfen ");
	// The outline is the box at (2, 2) of the board, as the press came through
	// the clipping with its corner as the point.
	EXPECT_EQ(drag->outline, BRect(2, 2, 152, 102).OffsetByCopy(OnBoard(0, 0).x, OnBoard(0, 0).y));
	EXPECT_EQ(WithBoard([](CLFNView* board) { return clipping_at(board, 0)->grabOffset; }),
	    BPoint(10, 20));

	Gesture(BPoint(30, 30), BPoint(30, 30), B_PRIMARY_MOUSE_BUTTON);
	drag = fDesktop->LastDrag();
	ASSERT_TRUE(drag.has_value());
	EXPECT_EQ(FieldCount(drag->message), 6);
	const void* runs = nullptr;
	ssize_t runsSize = 0;
	ASSERT_EQ(drag->message.FindData(kDragRunArrayField, B_MIME_TYPE, &runs, &runsSize), B_OK);
	int32 reported = 0;
	WithBoard([&](CLFNView* board) {
		CLFNTextView* styled = clipping_at(board, 1);
		std::free(styled->RunArray(0, styled->TextLength(), &reported));
	});
	EXPECT_EQ(runsSize, reported);
}

TEST_F(BoardTest, AForeignClippingMessageMakesANewClippingOfItsSize)
{
	clipfen_settings().textOpt = false;
	BMessage foreign(B_MIME_TYPE);
	foreign.AddData("text/plain", B_MIME_TYPE, "from elsewhere", 14);
	foreign.AddString("tovak:ViewNumber", "17");
	foreign.AddFloat("tovak:width", 80);
	foreign.AddFloat("tovak:height", 40);
	ASSERT_TRUE(DropMessage(foreign, 10, 10));
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 1u);
	EXPECT_EQ(clippings[0].frameRect, BRect(10, 10, 90, 50));
}

enum class Outcome { Resized, Dragged, Unchanged };

struct ResizeCase {
	const char* name;
	BPoint press;
	BPoint release;
	Outcome outcome;
	BRect expected;
};

void PrintTo(const ResizeCase& row, std::ostream* out)
{
	*out << row.name;
}

class ResizeTest : public BoardTest, public ::testing::WithParamInterface<ResizeCase> { };

TEST_P(ResizeTest, HandleGesture)
{
	const ResizeCase& row = GetParam();
	clipfen_settings().textOpt = false;
	fDesktop->SetDropOnRelease(false);
	ASSERT_TRUE(DropText("resize me", 100, 50));
	ASSERT_TRUE(DropText("other", 10, 10));
	Gesture(row.press, row.release, B_PRIMARY_MOUSE_BUTTON);
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 2u);
	const ClippingFacts& target = row.outcome == Outcome::Resized ? clippings[1] : clippings[0];
	EXPECT_EQ(target.text, "resize me");
	EXPECT_EQ(target.frameRect, row.expected);
	EXPECT_EQ(target.frame, row.expected);
	EXPECT_EQ(fDesktop->LastDrag().has_value(), row.outcome == Outcome::Dragged);
	EXPECT_FALSE(fDesktop->FindWindow("Clipfen Preferences").has_value());
}

INSTANTIATE_TEST_SUITE_P(Handle, ResizeTest,
    ::testing::Values(ResizeCase {"Grow", BPoint(245, 145), BPoint(275, 165), Outcome::Resized,
                          BRect(100, 50, 280, 170)},
        ResizeCase {"OnePixelLeftOfTheHandleDrags", BPoint(243, 145), BPoint(243, 145),
            Outcome::Dragged, BRect(100, 50, 250, 150)},
        ResizeCase {"HandleLeftEdge", BPoint(244, 144), BPoint(254, 154), Outcome::Resized,
            BRect(100, 50, 260, 160)},
        ResizeCase {"HandleBottomEdge", BPoint(250, 150), BPoint(240, 140), Outcome::Resized,
            BRect(100, 50, 240, 140)},
        ResizeCase {"TooSmallBecomesTen", BPoint(245, 145), BPoint(99, 45), Outcome::Resized,
            BRect(100, 50, 110, 60)},
        ResizeCase {"NegativeIsRefused", BPoint(245, 145), BPoint(80, 145), Outcome::Unchanged,
            BRect(100, 50, 250, 150)}),
    [](const ::testing::TestParamInfo<ResizeCase>& info) { return info.param.name; });

// Two clippings overlap where the gesture starts; the top one's handle lies
// inside the bottom one. Only the top one takes the gesture, and pressing both
// buttons is pressing the primary one.
TEST_F(BoardTest, OnlyTheTopClippingUnderThePointerTakesAGesture)
{
	struct Row {
		const char* name;
		BPoint corner; // of the top clipping; the bottom one lies at +(40, 30)
		uint32 buttons;
		BPoint press; // from the corner
		BPoint release;
		std::optional<BRect> top; // from the corner; nullopt: removed
	};
	const Row rows[] = {
	    {"moved", BPoint(10, 10), B_PRIMARY_MOUSE_BUTTON, BPoint(100, 60), BPoint(110, 75),
	        BRect(10, 15, 160, 115)},
	    {"resized by its handle", BPoint(300, 10), B_PRIMARY_MOUSE_BUTTON, BPoint(147, 97),
	        BPoint(167, 117), BRect(0, 0, 170, 120)},
	    {"removed", BPoint(10, 250), B_SECONDARY_MOUSE_BUTTON, BPoint(100, 60), BPoint(100, 60),
	        std::nullopt},
	    {"both buttons move it", BPoint(300, 250),
	        B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON, BPoint(100, 60), BPoint(110, 75),
	        BRect(10, 15, 160, 115)},
	};
	clipfen_settings().textOpt = false;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		const float x = row.corner.x;
		const float y = row.corner.y;
		const std::string bottom = std::string("bottom ") + row.name;
		const std::string top = std::string("top ") + row.name;
		ASSERT_TRUE(DropText(bottom, x + 40, y + 30));
		ASSERT_TRUE(DropText(top, x, y));
		Gesture(row.press + row.corner, row.release + row.corner, row.buttons);

		std::optional<BRect> topFrame;
		std::optional<BRect> bottomFrame;
		for (const ClippingFacts& clipping : Clippings()) {
			if (clipping.text == top)
				topFrame = clipping.frameRect.OffsetByCopy(-x, -y);
			if (clipping.text == bottom)
				bottomFrame = clipping.frameRect.OffsetByCopy(-x, -y);
		}
		EXPECT_EQ(topFrame, row.top);
		EXPECT_EQ(bottomFrame, BRect(40, 30, 190, 130));
	}
	EXPECT_FALSE(fDesktop->FindWindow("Clipfen Preferences").has_value());
}

TEST_F(BoardTest, ThePointerShowsTheResizeCursorOverAHandleOnly)
{
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("under", 20, 30)); // frame (20, 30, 170, 130)
	ASSERT_TRUE(DropText("over", 100, 80)); // covers the first one's handle
	ASSERT_TRUE(DropText("free", 20, 140)); // frame (20, 140, 170, 240)
	using Cursor = DesktopCursor;
	struct Step {
		const char* name;
		BPoint point;
		Cursor cursor;
	};
	const Step steps[] = {
	    {"the middle of the free clipping's handle", {167, 237}, Cursor::ResizeDiagonal},
	    {"its body", {100, 200}, Cursor::Default},
	    {"the handle's lower-right pixel", {170, 240}, Cursor::ResizeDiagonal},
	    {"the board just outside it", {172, 242}, Cursor::Default},
	    {"the handle's upper-left pixel", {164, 234}, Cursor::ResizeDiagonal},
	    {"just left of the handle", {163, 237}, Cursor::Default},
	    {"the covered handle, under the top clipping's body", {167, 127}, Cursor::Default},
	};
	for (const Step& step : steps) {
		ASSERT_EQ(
		    fDesktop->Play(PointerScript().MoveTo(OnBoard(step.point.x, step.point.y))), B_OK);
		EXPECT_EQ(MainWindow().cursor, step.cursor) << step.name;
	}
}

TEST_F(BoardTest, AnEmptyBoardShowsAFaintLegibleHintInItsMiddle)
{
	const rgb_color boards[] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {128, 128, 128, 255},
	    {192, 192, 192, 255}, {64, 64, 64, 255}, {255, 0, 0, 255}, {0, 255, 0, 255},
	    {0, 0, 255, 255}, {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255},
	    {0, 0, 128, 255}, {120, 60, 0, 255}};
	BMessenger board = WithBoard([](CLFNView* view) { return BMessenger(view); });
	for (const rgb_color& color : boards) {
		SCOPED_TRACE(::testing::PrintToString(color));
		BMessage preview(kColorChanged);
		preview.AddInt8("red", static_cast<int8>(color.red));
		preview.AddInt8("green", static_cast<int8>(color.green));
		preview.AddInt8("blue", static_cast<int8>(color.blue));
		ASSERT_EQ(board.SendMessage(&preview), B_OK);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		const Marks marks = MarksOn(fDesktop->Render(MainToken()), color);
		// Text: many pixels, legible yet fainter than the clippings' black
		// on white, centred on the 600 x 500 board.
		EXPECT_GT(marks.count, 200);
		EXPECT_GE(marks.strongestContrast, 2.8);
		EXPECT_LE(marks.strongestContrast, 4.5);
		EXPECT_NEAR((marks.bounds.left + marks.bounds.right) / 2, 300, 6) << marks.bounds.left;
		EXPECT_NEAR((marks.bounds.top + marks.bounds.bottom) / 2, 250, 6) << marks.bounds.top;
		EXPECT_LT(marks.bounds.Width(), 300);
	}

	// The first clipping, even far from the middle, takes the hint away; the
	// hint comes back when the last one goes.
	const rgb_color last = boards[std::size(boards) - 1];
	ASSERT_TRUE(DropText("first", 10, 10));
	// A frame fitted to its text may end inside a pixel, which it covers.
	const BRect fitted = Clippings().at(0).frameRect;
	const BRect frame(std::floor(fitted.left), std::floor(fitted.top), std::ceil(fitted.right),
	    std::ceil(fitted.bottom));
	const Marks left = MarksOn(fDesktop->Render(MainToken()), last, frame);
	EXPECT_EQ(left.count, 0) << ::testing::PrintToString(left.bounds);
	Gesture(BPoint(20, 20), BPoint(20, 20), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_TRUE(Clippings().empty());
	EXPECT_GT(MarksOn(fDesktop->Render(MainToken()), last).count, 200);
}

TEST_F(BoardTest, SecondaryButtonRemovesAfterRelease)
{
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("doomed", 10, 10));
	const rgb_color board = Pixel(300, 300);
	ASSERT_NE(Pixel(40, 40), board);
	// While the button is held the board waits (with its window locked), and
	// the clipping still shows.
	fDesktop->Script().MoveTo(OnBoard(40, 40)).Press(B_SECONDARY_MOUSE_BUTTON).Wait(200000);
	ASSERT_EQ(fDesktop->Play(), B_OK);
	EXPECT_NE(Pixel(40, 40), board) << "removed before the release";
	fDesktop->Script().Release();
	ASSERT_EQ(fDesktop->Play(), B_OK);
	EXPECT_EQ(Pixel(40, 40), board);
	EXPECT_TRUE(Clippings().empty());
	EXPECT_FALSE(fDesktop->FindWindow("Clipfen Preferences").has_value());
	// The next clipping still takes the next number.
	ASSERT_TRUE(DropText("next", 10, 10));
	EXPECT_EQ(Clippings().at(0).name, "1");
}

TEST_F(BoardTest, ConfirmedRemovalAsksFirst)
{
	clipfen_settings().textOpt = false;
	clipfen_settings().removeConfirm = true;
	ASSERT_TRUE(DropText("keep me", 10, 10));

	for (const char* answer : {"CANCEL", "Escape", "OK"}) {
		SCOPED_TRACE(answer);
		fDesktop->Script().Click(OnBoard(40, 40), B_SECONDARY_MOUSE_BUTTON);
		ASSERT_EQ(fDesktop->Play(), B_OK);
		ExpectAlertLooksLike(new BAlert("", "Removing. Are you sure ?", "CANCEL", "OK", nullptr,
		    B_WIDTH_FROM_WIDEST, B_WARNING_ALERT));
		if (std::string(answer) == "Escape") {
			ASSERT_TRUE(fDesktop->FindWindow(DesktopWindowType::Modal).has_value());
			fDesktop->Script().Key(std::string(1, B_ESCAPE)).Wait(100000);
			ASSERT_EQ(fDesktop->Play(), B_OK);
			EXPECT_FALSE(fDesktop->FindWindow(DesktopWindowType::Modal).has_value());
		} else {
			ASSERT_TRUE(ClickAlertButton(answer));
		}
		EXPECT_FALSE(fDesktop->FindWindow("Clipfen Preferences").has_value());
		EXPECT_EQ(Clippings().size(), std::string(answer) == "OK" ? 0u : 1u);
	}
	EXPECT_TRUE(Clippings().empty());
}

// A press and its release that reach the board queued together (scripted
// input, remote desktops) are one click, as with time between them.
TEST_F(BoardTest, APressAndItsReleaseQueuedTogetherAreOneClick)
{
	clipfen_settings().textOpt = false;
	fDesktop->SetDropOnRelease(false);
	ASSERT_TRUE(DropText("resize me", 100, 50));

	// The handle pulled 30 right and 20 down, press to release in one go.
	fDesktop->Script().AtOnce(PointerScript()
	                              .MoveTo(OnBoard(245, 145))
	                              .Press(B_PRIMARY_MOUSE_BUTTON)
	                              .MoveTo(OnBoard(260, 155))
	                              .MoveTo(OnBoard(275, 165))
	                              .Release());
	ASSERT_EQ(fDesktop->Play(), B_OK);
	ASSERT_EQ(Clippings().size(), 1u);
	EXPECT_EQ(Clippings().at(0).frameRect, BRect(100, 50, 280, 170));

	fDesktop->Script().ClickAtOnce(OnBoard(400, 400), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(fDesktop->Play(), B_OK);
	EXPECT_TRUE(fDesktop->FindWindow("Clipfen Preferences").has_value())
	    << "a secondary click on free space opens the preferences";
	ASSERT_TRUE(ClickButton("Clipfen Preferences", "CANCEL"));

	fDesktop->Script().ClickAtOnce(OnBoard(120, 60), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(fDesktop->Play(), B_OK);
	EXPECT_TRUE(Clippings().empty()) << "a secondary click on a clipping removes it";
	EXPECT_FALSE(fDesktop->FindWindow("Clipfen Preferences").has_value());

	// Two clicks queued back to back: each is seen once, neither lost.
	ASSERT_TRUE(DropText("one", 10, 10));
	ASSERT_TRUE(DropText("two", 200, 10));
	fDesktop->Script().AtOnce(PointerScript()
	                              .Click(OnBoard(30, 20), B_SECONDARY_MOUSE_BUTTON)
	                              .Click(OnBoard(220, 20), B_SECONDARY_MOUSE_BUTTON));
	ASSERT_EQ(fDesktop->Play(), B_OK);
	EXPECT_TRUE(Clippings().empty());
	EXPECT_FALSE(fDesktop->FindWindow("Clipfen Preferences").has_value());
}

// The application asked to quit (a signal, the session's end) while the
// board's thread is held by a gesture: the held resize is dropped, an open
// removal alert counts as CANCEL, and the board is saved as it was.
TEST_F(BoardTest, QuittingWhileAGestureHoldsTheBoardSavesItAsItWas)
{
	enum class Hold { Resize, Removal, ConfirmAlert };
	for (Hold hold : {Hold::Resize, Hold::Removal, Hold::ConfirmAlert}) {
		SCOPED_TRACE(int(hold));
		if (!Running())
			Start();
		clipfen_settings().textOpt = false;
		clipfen_settings().removeConfirm = hold == Hold::ConfirmAlert;
		ASSERT_TRUE(DropText("held", 100, 50));
		PointerScript& script = fDesktop->Script();
		if (hold == Hold::Resize)
			script.MoveTo(OnBoard(245, 145)).Press().Wait(100000).MoveTo(OnBoard(275, 165));
		else if (hold == Hold::Removal)
			script.MoveTo(OnBoard(120, 60)).Press(B_SECONDARY_MOUSE_BUTTON);
		else
			script.Click(OnBoard(120, 60), B_SECONDARY_MOUSE_BUTTON);
		script.Wait(100000);
		ASSERT_EQ(fDesktop->Play(), B_OK);
		EXPECT_EQ(
		    fDesktop->FindWindow(DesktopWindowType::Modal).has_value(), hold == Hold::ConfirmAlert);

		BMessage quit(B_QUIT_REQUESTED);
		quit.AddBool(BApplication::kSystemQuitField, true);
		be_app->PostMessage(&quit);
		ASSERT_EQ(fDesktop->Play(PointerScript().Wait(200000)), B_OK);
		EXPECT_EQ(WaitForExit(), 1);
		if (hold != Hold::ConfirmAlert)
			fDesktop->Release();
		std::optional<BMessage> file = ReadSettings();
		ASSERT_TRUE(file.has_value());
		int32 total = 0;
		BRect frame;
		EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
		EXPECT_EQ(total, 1);
		EXPECT_EQ(file->FindRect("F0", &frame), B_OK);
		EXPECT_EQ(frame, BRect(100, 50, 250, 150));
		// The next round starts from an empty board.
		BMessage empty('pref');
		empty.AddRect("Window_Rect", BRect(50, 50, 650, 550));
		WriteSettings(empty);
	}
}

class PersistenceTest : public ProgramTest {
protected:
	// The board restored from CoveredStack(count, peek) holds each clipping in
	// its place, numbered and stacked as saved.
	static void ExpectCoveredStack(
	    const std::vector<ClippingFacts>& restored, int32 count, int32 peek)
	{
		ASSERT_EQ(restored.size(), size_t(count));
		for (int32 i = 0; i < count; i++) {
			SCOPED_TRACE(i);
			EXPECT_EQ(restored[size_t(i)].name, std::to_string(i));
			EXPECT_EQ(restored[size_t(i)].text, "clip " + std::to_string(i));
			EXPECT_EQ(restored[size_t(i)].frame.left, i == peek ? 200 : 20);
		}
	}
};

TEST_F(PersistenceTest, ClippingsSurviveARestartInOrderWithTheirStyles)
{
	Start();
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("first", 10, 10));
	ASSERT_TRUE(
	    fDesktop->DropMime(MessageToMime(StyledTextMessage("second one", 7)), OnBoard(30, 30)));
	ASSERT_TRUE(DropText(std::string("third\0hidden", 12), 50, 50));
	const std::vector<ClippingFacts> before = Clippings();
	ASSERT_EQ(before.size(), 3u);
	EXPECT_EQ(CloseAndWait(), 1);

	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	int32 total = 0;
	EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
	EXPECT_EQ(total, 3);
	for (const char* key : {"F0", "S0", "F1", "S1", "A1", "F2", "S2"})
		EXPECT_TRUE(HasKey(*file, key)) << key;
	EXPECT_FALSE(HasKey(*file, "A0"));
	EXPECT_FALSE(HasKey(*file, "A2"));

	// The restore keeps the saved frames and styles whatever the two drop
	// options say: fitting is on and styles are off from the start.
	ASSERT_EQ(file->ReplaceBool("textOpt", 0, true), B_OK);
	ASSERT_EQ(file->ReplaceBool("enableFontAttr", 0, false), B_OK);
	WriteSettings(*file);
	Start();
	EXPECT_TRUE(clipfen_settings().textOpt);
	EXPECT_FALSE(clipfen_settings().enableFontAttr);
	const std::vector<ClippingFacts> after = Clippings();
	ASSERT_EQ(after.size(), 3u);
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(after[i].name, std::to_string(i));
		EXPECT_EQ(after[i].frame, before[i].frame);
		EXPECT_EQ(after[i].styled, i == 1);
	}
	EXPECT_EQ(after[1].text, "second one");
	EXPECT_EQ(after[2].text, "third");
	WithBoard([](CLFNView* board) { EXPECT_EQ(board->nextNumber, 3); });
}

// A settings file of `count` clippings where each one from index 1 on lies
// exactly over the one before, so only the top one and index `peek` (moved
// to the side) show; the rest are wholly covered.
BMessage CoveredStack(int32 count, int32 peek)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
	for (int32 i = 0; i < count; i++) {
		const float left = i == peek ? 200 : 20;
		settings.AddRect(("F" + std::to_string(i)).c_str(), BRect(left, 20, left + 120, 90));
		settings.AddString(
		    ("S" + std::to_string(i)).c_str(), ("clip " + std::to_string(i)).c_str());
	}
	settings.AddInt32("Total", count);
	return settings;
}

TEST_F(PersistenceTest, CoveredClippingsAreRestoredInTheirPlace)
{
	// Enough that each covered run below and above the one that shows is
	// longer than the board builds and adds in one go.
	constexpr int32 kCount = 400;
	constexpr int32 kPeek = 170;
	WriteSettings(CoveredStack(kCount, kPeek));
	Start();
	ExpectCoveredStack(Clippings(), kCount, kPeek);
	EXPECT_EQ(WithBoard([](CLFNView* board) { return board->nextNumber; }), kCount);

	// A new clipping goes on top of them all, numbered after them.
	ASSERT_TRUE(DropText("new", 30, 30));
	const std::vector<ClippingFacts> after = Clippings();
	ASSERT_EQ(after.size(), size_t(kCount + 1));
	EXPECT_EQ(after.back().name, std::to_string(kCount));

	EXPECT_EQ(CloseAndWait(), 1);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	int32 total = 0;
	EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
	EXPECT_EQ(total, kCount + 1);
	for (int32 i = 0; i < kCount; i++) {
		const char* text = nullptr;
		EXPECT_EQ(file->FindString(("S" + std::to_string(i)).c_str(), &text), B_OK);
		EXPECT_STREQ(text, ("clip " + std::to_string(i)).c_str());
	}
}

// The program's start may read its settings ahead; the board restores the
// same from that read as from the file.
TEST_F(PersistenceTest, ClippingsReadAheadAreRestoredAsFromTheFile)
{
	constexpr int32 kCount = 300;
	constexpr int32 kPeek = 120;
	for (const bool readAhead : {false, true}) {
		SCOPED_TRACE(readAhead ? "read ahead" : "read by the application");
		WriteSettings(CoveredStack(kCount, kPeek));
		if (readAhead)
			Start(clipfen_read_ahead());
		else
			Start();
		ExpectCoveredStack(Clippings(), kCount, kPeek);
		EXPECT_EQ(CloseAndWait(), 1);
	}
}

// A store read before the board restores serves only while the file is
// what it read: a file replaced in between is read again.
TEST_F(PersistenceTest, AStoreReadBeforeTheFileChangedIsNotRestoredFrom)
{
	Start();
	for (const bool replaced : {false, true}) {
		SCOPED_TRACE(replaced ? "file replaced" : "file unchanged");
		WriteSettings(CoveredStack(4, 1));
		auto read = std::make_unique<TPreferences>(kClipfenSettingsName);
		if (replaced)
			WriteSettings(CoveredStack(7, 1));
		auto* window = new BWindow(BRect(50, 50, 450, 350), "never run", B_TITLED_WINDOW, 0);
		auto* board = new CLFNView(window->Bounds());
		window->AddChild(board);
		board->PostRestore(std::move(read));
		board->FinishRestore();
		EXPECT_EQ(board->CountChildren(), replaced ? 7 : 4);
		window->Lock();
		window->Quit();
	}
}

// Which clippings a board builds before its window first runs: those that
// show at least one pixel. Each case stacks clippings bottom-most first on a
// board far larger than they reach, so the board itself is never covered.
TEST_F(PersistenceTest, ClippingsThatShowAPixelAreBuiltBeforeTheWindowRuns)
{
	struct Case {
		const char* name;
		std::vector<BRect> frames; // bottom-most first
		std::vector<bool> built;
	};
	const BRect top(40, 40, 160, 110);
	const std::vector<Case> cases = {
	    {"covered exactly", {top, top, top}, {false, false, true}},
	    {"one pixel further right", {BRect(40, 40, 161, 110), top, top}, {true, false, true}},
	    {"one pixel further up", {top, BRect(40, 39, 160, 110), top}, {false, true, true}},
	    {"covered by two halves", {top, BRect(40, 40, 100, 110), BRect(101, 40, 160, 110)},
	        {false, true, true}},
	    {"a gap of one pixel column between the halves",
	        {top, BRect(40, 40, 99, 110), BRect(101, 40, 160, 110)}, {true, true, true}},
	    {"covered by two halves, one over the other",
	        {top, BRect(40, 40, 160, 70), BRect(40, 71, 160, 110)}, {false, true, true}},
	    {"a gap of one pixel row between them, with rows covered above and below",
	        {top, BRect(40, 40, 160, 70), BRect(40, 72, 160, 110), BRect(40, 40, 160, 70)},
	        {true, false, true, true}},
	    {"off the board", {BRect(-400, 40, -300, 110), top}, {false, true}},
	};
	Start();
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BMessage settings('pref');
		for (size_t i = 0; i < c.frames.size(); i++) {
			const std::string index = std::to_string(i);
			settings.AddRect(("F" + index).c_str(), c.frames[i]);
			settings.AddString(("S" + index).c_str(), ("clip " + index).c_str());
		}
		settings.AddInt32("Total", int32(c.frames.size()));
		WriteSettings(settings);
		auto* window = new BWindow(BRect(50, 50, 850, 650), "never run", B_TITLED_WINDOW, 0);
		auto* board = new CLFNView(window->Bounds());
		window->AddChild(board);
		board->RestoreView();
		std::vector<bool> built(c.frames.size(), false);
		for (int32 i = 0; i < board->CountChildren(); i++) {
			const std::string name = board->ChildAt(i)->Name();
			built[std::stoul(name)] = true;
		}
		EXPECT_EQ(built, c.built);
		window->Lock();
		window->Quit();
	}
}

TEST_F(PersistenceTest, ABoardDestroyedBeforeItsWindowRanKeepsEveryClipping)
{
	Start();
	constexpr int32 kCount = 25;
	// A board in a window that never runs: either the covered clippings are
	// still waiting to be built, or the whole restore is still queued, when
	// the board is destroyed.
	for (const bool posted : {false, true}) {
		SCOPED_TRACE(posted ? "restore posted" : "restored at once");
		WriteSettings(CoveredStack(kCount, 3));
		auto* window = new BWindow(BRect(50, 50, 450, 350), "never run", B_TITLED_WINDOW, 0);
		auto* board = new CLFNView(window->Bounds());
		window->AddChild(board);
		if (posted) {
			board->PostRestore();
			EXPECT_EQ(board->CountChildren(), 0);
		} else {
			board->RestoreView();
			EXPECT_LT(board->CountChildren(), kCount);
		}
		window->Lock();
		window->Quit();

		std::optional<BMessage> file = ReadSettings();
		ASSERT_TRUE(file.has_value());
		int32 total = 0;
		EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
		EXPECT_EQ(total, kCount);
		for (int32 i = 0; i < kCount; i++) {
			BRect frame;
			EXPECT_EQ(file->FindRect(("F" + std::to_string(i)).c_str(), &frame), B_OK) << i;
			EXPECT_EQ(frame.left, i == 3 ? 200 : 20) << i;
		}
	}
}

// The board restores on its window's thread while the desktop maps the
// window; the first frame is painted after that, with the clippings in it.
TEST_F(PersistenceTest, TheFirstFrameShowsTheRestoredClippings)
{
	WriteSettings(CoveredStack(40, 3));
	Start();
	EXPECT_EQ(MainWindow().presents, 1u);
	// Inside the clipping that peeks out of the stack, and on the board.
	const rgb_color clipping = Pixel(260, 60);
	const rgb_color board = Pixel(500, 400);
	EXPECT_EQ(board, (rgb_color {192, 192, 192, 255}));
	EXPECT_NE(clipping, board);
}

TEST_F(PersistenceTest, ARestoredClippingLaysOutOnlyWhatShows)
{
	// Its whole text and runs are restored, but the first frame lays out
	// only the lines the box shows; the rest come when asked for.
	constexpr int32 kLines = 20000;
	std::string text;
	for (int32 i = 0; i < kLines; i++)
		text += "line " + std::to_string(i) + "\n";
	text.pop_back();
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
	settings.AddRect("F0", BRect(10, 10, 159, 109));
	settings.AddString("S0", text.c_str());
	settings.AddInt32("Total", 1);
	WriteSettings(settings);
	Start();
	WithBoard([&](CLFNView* board) {
		CLFNTextView* clipping = clipping_at(board, 0);
		ASSERT_NE(clipping, nullptr);
		EXPECT_EQ(clipping->TextLength(), int32(text.size()));
		EXPECT_LT(clipping->LayoutMemoryUsage(), size_t(kLines) * 16 / 20);
		EXPECT_EQ(clipping->CountLines(), kLines);
		EXPECT_EQ(clipping->OffsetAt(kLines - 1), int32(text.rfind('\n')) + 1);
	});
	// The first line shows.
	bool inked = false;
	for (float x = 14; x < 60 && !inked; x++) {
		for (float y = 13; y < 25 && !inked; y++)
			inked = Pixel(x, y) != rgb_color {255, 255, 255, 255};
	}
	EXPECT_TRUE(inked);
}

TEST_F(PersistenceTest, SaveDataOffDiscardsTheClippings)
{
	Start();
	ASSERT_TRUE(DropText("gone", 10, 10));
	// Turned off after the autosave has put the clipping in the file.
	ASSERT_EQ(fDesktop->AdvanceTime(2100000), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	std::optional<BMessage> saved = ReadSettings();
	ASSERT_TRUE(saved.has_value() && HasKey(*saved, "S0")) << "no autosave";
	clipfen_settings().saveData = false;
	EXPECT_EQ(CloseAndWait(), 1);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	int32 total = -1;
	EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
	EXPECT_EQ(total, 0);
	EXPECT_FALSE(HasKey(*file, "F0"));
	EXPECT_FALSE(HasKey(*file, "S0"));
	Start();
	EXPECT_TRUE(Clippings().empty());
}

TEST_F(PersistenceTest, ImplausibleFilesRestoreWhatTheyCan)
{
	struct Row {
		const char* name;
		int32 total;
		size_t expected;
	};
	const Row rows[] = {{"total zero", 0, 0}, {"negative total", -5, 0},
	    {"huge total", INT32_MAX, 3}, {"total below the keys", 1, 1}};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		BMessage settings('pref');
		settings.AddInt32("Total", row.total);
		// Keys out of order, and indexes not written as the program writes
		// them (which name no clipping).
		settings.AddString("S6", "six");
		settings.AddRect("F6", BRect(30, 30, 90, 90));
		settings.AddRect("F05", BRect(5, 5, 50, 50));
		settings.AddString("S05", "leading zero");
		settings.AddRect("F+7", BRect(5, 5, 50, 50));
		settings.AddString("S+7", "sign");
		settings.AddRect("F0", BRect(10, 10, 60, 60));
		settings.AddString("S0", "zero");
		settings.AddRect("F1", BRect(NAN, 0, 10, 10));
		settings.AddString("S1", "not a frame");
		settings.AddString("F2", "wrong type");
		settings.AddString("S2", "two");
		settings.AddRect("F3", BRect(1e30f, 1e30f, 1e30f, 1e30f));
		settings.AddString("S3", "far away");
		settings.AddRect("F4", BRect(5, 5, 20, 20)); // no S4
		WriteSettings(settings);
		Start();
		std::vector<ClippingFacts> clippings = Clippings();
		ASSERT_EQ(clippings.size(), row.expected);
		const char* order[] = {"zero", "far away", "six"}; // by index, bottom-most first
		for (size_t i = 0; i < clippings.size(); i++)
			EXPECT_EQ(clippings[i].text, order[i]);
		ASSERT_TRUE(DropText("still usable", 10, 10));
		EXPECT_EQ(CloseAndWait(), 1);
		ASSERT_TRUE(ReadSettings().has_value());
	}
}

TEST_F(PersistenceTest, OutOfMemoryWhileSavingKeepsTheClippingsBeforeIt)
{
	Start();
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("one", 10, 10));
	ASSERT_TRUE(DropText("two", 20, 20));
	ASSERT_TRUE(DropText("three", 30, 30));
	// Let the autosave run first, so that only the close allocates below.
	ASSERT_EQ(fDesktop->AdvanceTime(3000000), B_OK);
	for (int i = 0; i < 1000; i++) {
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		std::optional<BMessage> saved = ReadSettings();
		if (saved && HasKey(*saved, "S2"))
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	ASSERT_TRUE(ReadSettings().has_value() && HasKey(*ReadSettings(), "S2")) << "no autosave";

	static int allocations = 0;
	allocations = 0;
	set_clipping_text_allocator(
	    [](size_t size) -> void* { return ++allocations == 5 ? nullptr : std::malloc(size); });
	ASSERT_EQ(fDesktop->CloseWindowByUser(MainToken()), B_OK);
	ExpectAlertLooksLike(new BAlert("", "Out of memory. while saving infomation!", "OK", nullptr,
	    nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT));
	ASSERT_TRUE(ClickAlertButton("OK")) << "no out-of-memory notice";
	EXPECT_EQ(WaitForExit(), 1);
	set_clipping_text_allocator(nullptr);

	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	int32 total = 0;
	EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
	EXPECT_EQ(total, 3);
	const char* text = nullptr;
	EXPECT_EQ(file->FindString("S0", &text), B_OK);
	EXPECT_STREQ(text, "one");
	// The copies written at the start of the close keep the rest.
	EXPECT_EQ(file->FindString("S2", &text), B_OK);
	EXPECT_STREQ(text, "three");
}

TEST_F(PersistenceTest, AutosaveWritesTheChangeWithinTwoSeconds)
{
	Start();
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("saved soon", 10, 10));
	// Nothing is written before the two seconds are up.
	ASSERT_EQ(fDesktop->AdvanceTime(1900000), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	std::optional<BMessage> early = ReadSettings();
	EXPECT_FALSE(early.has_value() && HasKey(*early, "S0")) << "written before two seconds";
	ASSERT_EQ(fDesktop->AdvanceTime(200000), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);

	// What a start after a kill at this moment would read.
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	const char* text = nullptr;
	EXPECT_EQ(file->FindString("S0", &text), B_OK);
	EXPECT_STREQ(text, "saved soon");
	BRect frame;
	EXPECT_EQ(file->FindRect("Window_Rect", &frame), B_OK);
	EXPECT_EQ(frame, BRect(100, 100, 300, 400));
	EXPECT_EQ(file->CountNames(B_ANY_TYPE), 13);
}

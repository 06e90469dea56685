// The clipping view: its rectangles through construction, resize and move,
// the resize handle drawn hollow or solid by the height of the text, and long
// lines running on under the border instead of wrapping.
#include "ProgramFixture.h"

#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>

namespace {

rgb_color Opaque(rgb_color color)
{
	color.alpha = 255;
	return color;
}

constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kWhite = {255, 255, 255, 255};

} // namespace

TEST_F(ProgramTest, ClippingRectanglesFollowResizeAndMove)
{
	const BRect frame(100, 50, 250, 150);
	CLFNTextView* clipping
	    = new CLFNTextView(frame, "7", clipping_text_rect(150, 100), B_FOLLOW_NONE, B_WILL_DRAW);
	EXPECT_EQ(clipping->frameRect, frame);
	EXPECT_EQ(clipping->TextRect(), BRect(2, 2, 1000, 98));
	EXPECT_EQ(clipping->borderRect, BRect(0, 0, 150, 100));
	EXPECT_STREQ(clipping->Name(), "7");
	EXPECT_FALSE(clipping->styled);

	clipping->ResizeTo(200, 40);
	EXPECT_EQ(clipping->frameRect, BRect(100, 50, 300, 90));
	EXPECT_EQ(clipping->borderRect, BRect(0, 0, 200, 40));
	EXPECT_EQ(clipping->TextRect(), BRect(2, 2, 1000, 98));
	EXPECT_EQ(clipping->Frame(), clipping->frameRect);

	clipping->MoveTo(10, 20);
	EXPECT_EQ(clipping->frameRect, BRect(10, 20, 210, 60));
	EXPECT_EQ(clipping->borderRect, BRect(0, 0, 200, 40));
	EXPECT_EQ(clipping->Frame(), BRect(10, 20, 210, 60));
	delete clipping;
}

// The handle's centre is white while the whole text fits the box's height
// (text height + 1 below the box height) and black otherwise. The boxes are
// sized from the measured line height, one pixel to each side of the rule.
TEST_F(ProgramTest, HandleCentreFollowsTheTextHeight)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(20, 50, 700, 350));
	settings.AddBool("textOpt", false);
	WriteSettings(settings);
	Start();

	const std::string text = "one\ntwo\nthree";
	ASSERT_TRUE(DropText(text, 10, 10));
	const float textHeight = WithBoard([](CLFNView* board) {
		CLFNTextView* clipping = clipping_at(board, 0);
		return clipping->TextHeight(0, clipping->TextLength());
	});
	ASSERT_GT(textHeight, 0);

	struct Row {
		const char* name;
		float boxHeight;
		rgb_color centre;
	};
	const Row rows[] = {{"fits", textHeight + 2, kWhite}, {"just too tall", textHeight + 1, kBlack},
	    {"far too tall", textHeight - 10, kBlack}};
	float x = 10;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		clipfen_settings().defHeight = row.boxHeight;
		x += 160;
		ASSERT_TRUE(DropText(text, x, 10));
		const BRect frame = Clippings().back().frameRect;
		ASSERT_EQ(frame.Height(), row.boxHeight);
		// The handle is the 7 x 7 square at the lower right; its centre is
		// the 4 x 4 square inside it.
		EXPECT_EQ(Opaque(Pixel(frame.right - 3, frame.bottom - 3)), row.centre);
		EXPECT_EQ(Opaque(Pixel(frame.right - 6, frame.bottom - 6)), kBlack);
		EXPECT_EQ(Opaque(Pixel(frame.right - 1, frame.top + 5)), kBlack) << "two-pixel edge";
	}
}

TEST_F(ProgramTest, ALongLineRunsUnderTheBorderInsteadOfWrapping)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 450, 350));
	settings.AddBool("textOpt", false);
	WriteSettings(settings);
	Start();

	const std::string line(60, 'm'); // far wider than the 150-pixel box
	ASSERT_TRUE(DropText(line, 10, 10));
	WithBoard([](CLFNView* board) {
		CLFNTextView* clipping = clipping_at(board, 0);
		EXPECT_EQ(clipping->CountLines(), 1);
		EXPECT_GT(clipping->LineWidth(0), 150);
		EXPECT_LT(clipping->LineWidth(0), 150 + 848);
	});
	// Beyond the box the board shows, not the text.
	const rgb_color board = clipfen_settings().bgColor;
	for (int y = 12; y < 24; y += 3)
		EXPECT_EQ(Opaque(Pixel(163, float(y))), Opaque(board)) << "y " << y;
	EXPECT_EQ(Opaque(Pixel(160, 15)), kBlack);
}

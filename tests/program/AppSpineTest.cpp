// The application spine on the headless desktop: start-up from the settings
// file, the main window and its board, the board notifications, and what a
// close leaves in the file.
#include "ProgramFixture.h"

#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <Messenger.h>

#include <cmath>
#include <cstring>

namespace {

// Compares the three colour channels and leaves alpha out, so a board pixel matches whatever alpha
// the screen reports for it.
bool SameColor(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string Describe(rgb_color c)
{
	// The channels are single bytes; std::to_string promotes them to int, so a failure prints
	// 192,192,192 and not three raw characters.
	return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

// The smallest settings message with a frame. Tests add only the keys they care about, and each
// key left out is expected to take its default at start-up.
BMessage Settings(BRect windowRect)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", windowRect);
	return settings;
}

} // namespace

// Start runs without a test writing settings first, so the values checked before the close are the
// built-in defaults. The file checked afterwards is the one the close produced.
TEST_F(ProgramTest, FirstStartUsesDefaultsAndCloseWritesTheTenKeys)
{
	Start();
	const HeadlessWindowInfo window = MainWindow();
	EXPECT_EQ(window.frame, BRect(100, 100, 300, 400));
	EXPECT_EQ(window.type, DesktopWindowType::Titled);
	EXPECT_TRUE(window.resizable);
	const rgb_color board = Pixel(50, 50);
	EXPECT_TRUE(SameColor(board, rgb_color {192, 192, 192, 255})) << Describe(board);

	const ClipfenSettings& settings = clipfen_settings();
	EXPECT_TRUE(settings.saveData);
	EXPECT_TRUE(settings.textOpt);
	EXPECT_TRUE(settings.enableFontAttr);
	EXPECT_FALSE(settings.removeConfirm);
	EXPECT_EQ(settings.defWidth, 150.0f);
	EXPECT_EQ(settings.defHeight, 100.0f);

	EXPECT_EQ(CloseAndWait(), 1);

	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	EXPECT_EQ(file->what, static_cast<uint32>('pref'));
	// One row for each name in the file, in stored order: the loop below compares field i with row
	// i, so adding, dropping or reordering a saved key means changing this table too.
	struct Key {
		const char* name;
		type_code type;
	};
	const Key keys[] = {{"Window_Rect", B_RECT_TYPE}, {"enableFontAttr", B_BOOL_TYPE},
	    {"saveData", B_BOOL_TYPE}, {"textOpt", B_BOOL_TYPE}, {"removeConfirm", B_BOOL_TYPE},
	    {"defWidth", B_FLOAT_TYPE}, {"defHeight", B_FLOAT_TYPE}, {"BG:red", B_INT8_TYPE},
	    {"BG:green", B_INT8_TYPE}, {"BG:blue", B_INT8_TYPE}, {"Total", B_INT32_TYPE}};
	// Ten settings keys plus Total, which is written even for an empty board. An assertion,
	// because the loop indexes keys by the same count.
	ASSERT_EQ(file->CountNames(B_ANY_TYPE), 11);
	for (int32 i = 0; i < 11; i++) {
		const char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(file->GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
		EXPECT_STREQ(name, keys[i].name) << "key " << i;
		EXPECT_EQ(type, keys[i].type) << name;
		EXPECT_EQ(count, 1) << name;
	}
	int8 red = 0;
	EXPECT_EQ(file->FindInt8("BG:red", &red), B_OK);
	// The default channel 192 does not fit a signed byte, so it is stored as 192 - 256 = -64.
	EXPECT_EQ(red, static_cast<int8>(-64));
	// Starts at -1 so that a missing Total cannot pass for the expected 0.
	int32 total = -1;
	EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
	EXPECT_EQ(total, 0);
}

// Repeated values and unknown names go into the file before the start. After the close each name
// must hold one value, in the usual order, with oldKey, F3 and S3 gone.
TEST_F(ProgramTest, CloseDropsWhatAnEarlierRunLeftInTheFile)
{
	BMessage settings = Settings(BRect(100, 100, 300, 400));
	// Settings() has already added a Window_Rect, so this becomes a second item under the same
	// name. The other repeated keys below are built the same way.
	settings.AddRect("Window_Rect", BRect(0, 0, 10, 10));
	settings.AddBool("saveData", true);
	settings.AddBool("saveData", false);
	settings.AddInt8("BG:red", 5);
	settings.AddInt8("BG:red", 6);
	settings.AddString("oldKey", "from an older version");
	// The first Total is 0, so F3 and S3 belong to no clipping that the file counts, even though a
	// second item says 7.
	settings.AddInt32("Total", 0);
	settings.AddInt32("Total", 7);
	settings.AddRect("F3", BRect(10, 10, 60, 60));
	settings.AddString("S3", "left over");
	WriteSettings(settings);
	Start();
	EXPECT_EQ(CloseAndWait(), 1);

	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	const std::vector<std::string> expected
	    = {"Window_Rect", "enableFontAttr", "saveData", "textOpt", "removeConfirm", "defWidth",
	        "defHeight", "BG:red", "BG:green", "BG:blue", "Total"};
	std::vector<std::string> names;
	for (int32 i = 0; i < file->CountNames(B_ANY_TYPE); i++) {
		const char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		ASSERT_EQ(file->GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
		names.emplace_back(name);
		EXPECT_EQ(count, 1) << name;
	}
	EXPECT_EQ(names, expected);
	int8 red = 0;
	EXPECT_EQ(file->FindInt8("BG:red", &red), B_OK);
	// The first of the repeated values is the one read at start-up and written back: 5, not 6.
	EXPECT_EQ(red, 5);
}

// One start-up placement: the frame in the settings file, the main screen's frame, and the frame
// the window should open with. The name also becomes the test's name, so it has to be unique and
// made of letters and digits.
struct PlacementCase {
	const char* name;
	BRect saved;
	BRect screen;
	BRect expected;
};

// GoogleTest finds this overload through the type's namespace and prints the row's name where it
// would otherwise dump the struct's bytes.
void PrintTo(const PlacementCase& row, std::ostream* out)
{
	*out << row.name;
}

class PlacementTest : public ProgramTest, public ::testing::WithParamInterface<PlacementCase> { };

TEST_P(PlacementTest, SavedFrameIsPlaced)
{
	const PlacementCase& row = GetParam();
	// The screen frame and the file must both be in place before Start, because the expected frame
	// is worked out from them as the window opens.
	fDesktop->SetMainScreenFrame(row.screen);
	WriteSettings(Settings(row.saved));
	Start();
	EXPECT_EQ(MainWindow().frame, row.expected);
}

// A left or top edge past the screen is pulled back to 50 short of its far edge, keeping the size:
// left 800 on a screen ending at 639 becomes 589, and right becomes 589 + 200 = 789. An oversized
// frame keeps its corner and takes the screen's width and height: 10 + 639 = 649 and 20 + 479 =
// 499. In WiderThanAFloat both edges are finite, but their difference, 6e38, overflows a float to
// infinity.
INSTANTIATE_TEST_SUITE_P(Frames, PlacementTest,
    ::testing::Values(PlacementCase {"BeyondRightEdge", BRect(800, 100, 1000, 400),
                          BRect(0, 0, 639, 479), BRect(589, 100, 789, 400)},
        PlacementCase {"BeyondBottomEdge", BRect(100, 500, 300, 800), BRect(0, 0, 639, 479),
            BRect(100, 429, 300, 729)},
        PlacementCase {"BeyondBoth", BRect(700, 600, 800, 700), BRect(0, 0, 639, 479),
            BRect(589, 429, 689, 529)},
        PlacementCase {"ReachingPastTheEdgeStays", BRect(500, 300, 900, 700), BRect(0, 0, 639, 479),
            BRect(500, 300, 900, 700)},
        PlacementCase {"NegativeStays", BRect(-150, -80, 50, 220), BRect(0, 0, 639, 479),
            BRect(-150, -80, 50, 220)},
        // Frames that would make a window nobody can see or reach: not a
        // number or no size gives the first start's frame, too large is made
        // to fit, and too little on any screen moves onto the main screen.
        PlacementCase {"NotANumber", BRect(NAN, 100, 300, 400), BRect(0, 0, 639, 479),
            BRect(100, 100, 300, 400)},
        PlacementCase {"Infinite", BRect(0, 0, INFINITY, INFINITY), BRect(0, 0, 639, 479),
            BRect(100, 100, 300, 400)},
        PlacementCase {"WiderThanAFloat", BRect(-3e38f, 100, 3e38f, 400), BRect(0, 0, 639, 479),
            BRect(100, 100, 300, 400)},
        PlacementCase {
            "NoWidth", BRect(100, 100, 100, 400), BRect(0, 0, 639, 479), BRect(100, 100, 300, 400)},
        PlacementCase {"InsideOut", BRect(300, 400, 100, 100), BRect(0, 0, 639, 479),
            BRect(100, 100, 300, 400)},
        PlacementCase {"LargerThanTheScreen", BRect(10, 20, 5000, 4000), BRect(0, 0, 639, 479),
            BRect(10, 20, 649, 499)},
        PlacementCase {"FarLeft", BRect(-5000, 100, -4800, 400), BRect(0, 0, 639, 479),
            BRect(0, 100, 200, 400)},
        PlacementCase {"SliverAboveTheTop", BRect(100, -295, 300, 5), BRect(0, 0, 639, 479),
            BRect(100, 0, 300, 300)},
        PlacementCase {"SmallButWhollyShownStays", BRect(30, 40, 35, 45), BRect(0, 0, 639, 479),
            BRect(30, 40, 35, 45)}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

// A default clipping size from the file that is not a number or not
// positive would make clippings nobody sees: it falls back to 150 by 100.
// Unusual sizes that are numbers stay.
TEST_F(ProgramTest, DefaultClippingSizesThatMakeNoClippingFallBack)
{
	struct Row {
		float saved;
		float width;
		float height;
	};
	// The same value goes into both keys, yet the fallbacks differ, 150 for width and 100 for
	// height. The rows with 5 and 299.5 show that small and fractional sizes are kept unrounded.
	const Row rows[] = {{NAN, 150, 100}, {INFINITY, 150, 100}, {-INFINITY, 150, 100},
	    {-2, 150, 100}, {0, 150, 100}, {5, 5, 5}, {299.5f, 299.5f, 299.5f}};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.saved);
		BMessage settings = Settings(BRect(100, 100, 400, 400));
		// With textOpt off, the dropped clipping is expected to be exactly the default size, so
		// its frame shows the value in use and not just the value stored.
		settings.AddBool("textOpt", false);
		settings.AddFloat("defWidth", row.saved);
		settings.AddFloat("defHeight", row.saved);
		WriteSettings(settings);
		Start();
		EXPECT_EQ(clipfen_settings().defWidth, row.width);
		EXPECT_EQ(clipfen_settings().defHeight, row.height);
		ASSERT_TRUE(DropText("sized", 10, 10));
		const std::vector<ClippingFacts> clippings = Clippings();
		ASSERT_EQ(clippings.size(), 1u);
		EXPECT_EQ(clippings[0].frame, BRect(10, 10, 10 + row.width, 10 + row.height));
		// Each row needs its own run: the program must have ended, and written its file, before
		// the next row replaces that file and starts again.
		EXPECT_EQ(CloseAndWait(), 1);
	}
}

// Unlike Settings(), this message has no Window_Rect either, so the frame must fall back along
// with the other absent keys.
TEST_F(ProgramTest, FileWithOnlySaveDataOffKeepsEveryOtherDefault)
{
	BMessage settings('pref');
	settings.AddBool("saveData", false);
	WriteSettings(settings);
	Start();
	const ClipfenSettings& current = clipfen_settings();
	EXPECT_FALSE(current.saveData);
	EXPECT_TRUE(current.textOpt);
	EXPECT_TRUE(current.enableFontAttr);
	EXPECT_FALSE(current.removeConfirm);
	EXPECT_EQ(current.defWidth, 150.0f);
	EXPECT_EQ(MainWindow().frame, BRect(100, 100, 300, 400));
}

TEST_F(ProgramTest, AKeyOfAnotherTypeTakesItsDefaultAlone)
{
	// Every other key is stored away from its default, so each one read shows.
	BMessage settings = Settings(BRect(120, 110, 420, 310));
	// If the number were converted, 0 would read as false. The expected true shows that a value of
	// the wrong type is passed over.
	settings.AddInt32("saveData", 0);
	settings.AddBool("enableFontAttr", false);
	settings.AddBool("textOpt", false);
	settings.AddBool("removeConfirm", true);
	settings.AddDouble("defWidth", 60);
	settings.AddFloat("defHeight", 42);
	// Only this channel has the wrong type, so the colour is mixed: red stays at the default 192
	// while green and blue come from the file, giving 192, 20, 30.
	settings.AddInt32("BG:red", 10);
	settings.AddInt8("BG:green", 20);
	settings.AddInt8("BG:blue", 30);
	WriteSettings(settings);
	Start();
	const ClipfenSettings& current = clipfen_settings();
	EXPECT_TRUE(current.saveData);
	EXPECT_FALSE(current.enableFontAttr);
	EXPECT_FALSE(current.textOpt);
	EXPECT_TRUE(current.removeConfirm);
	EXPECT_EQ(current.defWidth, 150.0f);
	EXPECT_EQ(current.defHeight, 42.0f);
	EXPECT_EQ(static_cast<rgb_color>(current.bgColor), (rgb_color {192, 20, 30, 255}));
	EXPECT_EQ(MainWindow().frame, BRect(120, 110, 420, 310));

	// A frame of another type is the default frame; the rest is still read.
	EXPECT_EQ(CloseAndWait(), 1);
	// A BMessage name holds items of one type only, so the rectangle has to go before a string can
	// be added under the same name. The file is written after the close above, since closing saves
	// settings of its own.
	settings.RemoveName("Window_Rect");
	settings.AddString("Window_Rect", "120 110 420 310");
	WriteSettings(settings);
	Start();
	EXPECT_EQ(MainWindow().frame, BRect(100, 100, 300, 400));
	EXPECT_FALSE(clipfen_settings().textOpt);
	EXPECT_EQ(clipfen_settings().defHeight, 42.0f);
}

// A stored byte is read back as unsigned: -56 is 256 - 56 = 200, and -1 is 255. The close must
// write the same signed value again.
TEST_F(ProgramTest, ColourChannelsTravelAsSignedBytes)
{
	BMessage settings = Settings(BRect(100, 100, 300, 400));
	settings.AddInt8("BG:red", static_cast<int8>(-56));
	settings.AddInt8("BG:green", 10);
	settings.AddInt8("BG:blue", static_cast<int8>(-1));
	WriteSettings(settings);
	Start();
	const rgb_color board = Pixel(20, 20);
	EXPECT_TRUE(SameColor(board, rgb_color {200, 10, 255, 255})) << Describe(board);
	// The file has no alpha key, so the colour must come out opaque whatever the channels are.
	EXPECT_EQ(static_cast<rgb_color>(clipfen_settings().bgColor).alpha, 255);
	EXPECT_EQ(CloseAndWait(), 1);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	int8 red = 0;
	EXPECT_EQ(file->FindInt8("BG:red", &red), B_OK);
	EXPECT_EQ(red, static_cast<int8>(-56));
}

TEST_F(ProgramTest, MovedAndResizedWindowReopensWhereItWasLeft)
{
	Start();
	const int32 token = MainToken();
	ASSERT_EQ(fDesktop->MoveWindowByUser(token, BPoint(150, 120)), B_OK);
	ASSERT_EQ(fDesktop->ResizeWindowByUser(token, 320, 240), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	// A BRect's width is right minus left, so the size 320 by 240 at 150, 120 ends at 470, 360.
	const BRect expected(150, 120, 470, 360);
	EXPECT_EQ(MainWindow().frame, expected);

	// The board follows the window's size.
	WithBoard([](CLFNView* board) { EXPECT_EQ(board->Bounds(), BRect(0, 0, 320, 240)); });
	// A point outside the first start's 200-wide window, so it has the board colour only if the
	// enlarged area was drawn too.
	EXPECT_TRUE(SameColor(Pixel(319, 239), rgb_color {192, 192, 192, 255}));

	EXPECT_EQ(CloseAndWait(), 1);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	BRect saved;
	EXPECT_EQ(file->FindRect("Window_Rect", &saved), B_OK);
	EXPECT_EQ(saved, expected);

	Start();
	EXPECT_EQ(MainWindow().frame, expected);
}

// Sends the board the messages of a preferences session without opening a preferences window. A
// colour change alters only what is drawn, and the stored bgColor stays as it was, which is how
// the closing message can bring the old colour back.
TEST_F(ProgramTest, ColourPreviewAndCloseNotifications)
{
	Start();
	BMessenger board = WithBoard([](CLFNView* view) { return BMessenger(view); });

	BMessage preview(kColorChanged);
	preview.AddInt8("red", static_cast<int8>(-56));
	preview.AddInt8("blue", 0);
	preview.AddInt8("green", 0);
	ASSERT_EQ(board.SendMessage(&preview), B_OK);
	rgb_color shown = Pixel(30, 30);
	EXPECT_TRUE(SameColor(shown, rgb_color {200, 0, 0, 255})) << Describe(shown);
	EXPECT_EQ(static_cast<rgb_color>(clipfen_settings().bgColor), (rgb_color {192, 192, 192, 255}));

	// Set by hand, because no preferences window has been opened to set it. Without this the check
	// that the message clears the flag would pass trivially; the same is done again before
	// kPreferencesClosed.
	WithBoard([](CLFNView* view) { view->prefOpen = true; });
	ASSERT_EQ(board.SendMessage(kPreferencesAccepted), B_OK);
	EXPECT_FALSE(WithBoard([](CLFNView* view) { return view->prefOpen; }));
	shown = Pixel(30, 30);
	EXPECT_TRUE(SameColor(shown, rgb_color {200, 0, 0, 255})) << "'prok' alone keeps the preview";

	WithBoard([](CLFNView* view) { view->prefOpen = true; });
	ASSERT_EQ(board.SendMessage(kPreferencesClosed), B_OK);
	shown = Pixel(30, 30);
	EXPECT_TRUE(SameColor(shown, rgb_color {192, 192, 192, 255})) << Describe(shown);
	EXPECT_FALSE(WithBoard([](CLFNView* view) { return view->prefOpen; }));
}

// Messages sent through a BMessenger carry the codes a drop would have, but BMessage::WasDropped
// is false for them. They must leave no clipping, no beep and no used clipping number.
TEST_F(ProgramTest, PostedDataThatWasNotDroppedIsIgnored)
{
	Start();
	BMessenger board = WithBoard([](CLFNView* view) { return BMessenger(view); });
	BMessage data(B_SIMPLE_DATA);
	data.AddData("text/plain", B_MIME_TYPE, "posted", 6);
	ASSERT_EQ(board.SendMessage(&data), B_OK);
	BMessage mime(B_MIME_TYPE);
	ASSERT_EQ(board.SendMessage(&mime), B_OK);
	EXPECT_TRUE(Clippings().empty());
	EXPECT_EQ(fDesktop->BeepCount(), 0);
	EXPECT_EQ(WithBoard([](CLFNView* view) { return view->nextNumber; }), 0);
}

TEST_F(ProgramTest, CtrlQAndCtrlWCloseAndSaveAsTheCloseButtonDoes)
{
	const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
	for (const char* key : {"q", "w"}) {
		SCOPED_TRACE(key);
		// Each pass uses its own frame, so the second cannot succeed on the frame the first one
		// saved.
		const BRect frame = key[0] == 'q' ? BRect(130, 140, 430, 440) : BRect(150, 120, 470, 360);
		Start();
		ASSERT_TRUE(DropText(std::string("kept by Ctrl+") + key, 20, 30));
		const int32 token = MainToken();
		ASSERT_EQ(fDesktop->MoveWindowByUser(token, frame.LeftTop()), B_OK);
		ASSERT_EQ(fDesktop->ResizeWindowByUser(token, frame.Width(), frame.Height()), B_OK);
		// The letter alone, or another letter with Ctrl, closes nothing.
		fDesktop->Key(key);
		// The frame check that follows also proves the window is still open after both keys.
		fDesktop->Key("x", ctrl);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		EXPECT_EQ(MainWindow().frame, frame);

		fDesktop->Key(key, ctrl);
		EXPECT_EQ(WaitForExit(), 1);
		std::optional<BMessage> file = ReadSettings();
		ASSERT_TRUE(file.has_value());
		BRect saved;
		EXPECT_EQ(file->FindRect("Window_Rect", &saved), B_OK);
		EXPECT_EQ(saved, frame);
		int32 total = 0;
		EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
		const char* text = nullptr;
		// Clipping keys count from zero, so the newest text is under S followed by Total - 1: S0
		// when Total is 1. Going by Total lets the second pass find its own text even with the
		// first pass's clipping restored below it.
		EXPECT_EQ(file->FindString(("S" + std::to_string(total - 1)).c_str(), &text), B_OK);
		EXPECT_STREQ(text, (std::string("kept by Ctrl+") + key).c_str());
	}
}

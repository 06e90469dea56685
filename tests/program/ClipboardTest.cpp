// The clipboard on the board as a user meets it: Ctrl+V and a middle click
// paste as a drop of the same data would, Ctrl+C copies a clipping with what
// a drag of it carries.
#include "ProgramFixture.h"

#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <InterfaceDefs.h>
#include <MimeTranslation.h>

#include <cstdlib>
#include <string>

namespace {

// Ctrl+C and Ctrl+V are sent with both modifier bits set, not just the Control one.
constexpr uint32 kControl = B_CONTROL_KEY | B_COMMAND_KEY;

// Both formats hold the same words, so a paste reads "plain bold" whichever is taken. Only the
// styled flag and the style runs tell which one was used.
const MimeBundle kStyledHtml {
    {"text/html", "<p>plain <b>bold</b></p>"},
    {"text/plain;charset=utf-8", "plain bold"},
};

// Gives the bytes of the first item of that type. An absent type gives "<missing>" and not an
// empty string, so it can't be mistaken for an item without bytes.
std::string BundleBytes(const MimeBundle& bundle, const std::string& type)
{
	for (const MimeItem& item : bundle) {
		if (item.type == type)
			return std::string(item.Bytes());
	}
	return "<missing>";
}

} // namespace

class ClipboardTest : public ProgramTest {
protected:
	// A board of 600 x 500 at (50, 50); the screen's corner is off it.
	void SetUp() override
	{
		ProgramTest::SetUp();
		StartWithFrame(BRect(50, 50, 650, 550));
	}

	// Takes screen coordinates, so points on the board go through OnBoard first. The pointer moves
	// before the key is pressed because its place decides where the clipping lands. A failed
	// ASSERT here leaves only this helper; the test itself runs on.
	void PasteWithPointerAt(BPoint screenPoint)
	{
		fDesktop->MoveTo(screenPoint);
		fDesktop->Key("v", kControl);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	}

	// The style runs of the clipping at a stacking index, as bytes.
	std::string RunsOf(int32 index)
	{
		return WithBoard([index](CLFNView* board) {
			CLFNTextView* clipping = clipping_at(board, index);
			int32 size = 0;
			// The caller owns the array RunArray returns, so its bytes are copied into the string
			// before it is freed. Comparing them covers the offsets, fonts and colours of all runs
			// at once.
			text_run_array* runs = clipping->RunArray(0, clipping->TextLength(), &size);
			std::string bytes(reinterpret_cast<const char*>(runs), size_t(size));
			std::free(runs);
			return bytes;
		});
	}
};

TEST_F(ClipboardTest, PasteAtThePointerIsMadeAsADropOfTheSameData)
{
	// Counts the clippings made by earlier rounds. Each round adds two, the paste first and the
	// drop above it: indices 0 and 1 with styles, then 2 and 3 without.
	int32 index = 0;
	for (const bool styles : {true, false}) {
		SCOPED_TRACE(styles ? "with styles" : "without styles");
		clipfen_settings().enableFontAttr = styles;
		clipfen_settings().textOpt = true;
		// The second round works 200 pixels lower, away from the first pair.
		const float y = index == 0 ? 60 : 260;
		fDesktop->SetClipboardMime(ClipboardKind::Clipboard, kStyledHtml);
		PasteWithPointerAt(OnBoard(40, y));
		ASSERT_TRUE(fDesktop->DropMime(kStyledHtml, OnBoard(300, y)));
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);

		const std::vector<ClippingFacts> clippings = Clippings();
		ASSERT_EQ(clippings.size(), size_t(index) + 2);
		const ClippingFacts& pasted = clippings[size_t(index)];
		const ClippingFacts& dropped = clippings[size_t(index) + 1];
		EXPECT_EQ(pasted.frameRect.LeftTop(), BPoint(40, y));
		EXPECT_EQ(pasted.text, "plain bold");
		EXPECT_EQ(pasted.styled, styles);
		EXPECT_EQ(pasted.styled, dropped.styled);
		EXPECT_EQ(pasted.frameRect.Width(), dropped.frameRect.Width()) << "fitted as a drop is";
		EXPECT_EQ(pasted.frameRect.Height(), dropped.frameRect.Height());
		// Equal sizes alone would also hold if neither clipping had been fitted, so the height
		// must be below the default as well.
		EXPECT_LT(pasted.frameRect.Height(), clipfen_settings().defHeight) << "not fitted";
		if (styles) {
			EXPECT_EQ(RunsOf(index), RunsOf(index + 1));
		}
		index += 2;
	}
	EXPECT_EQ(fDesktop->BeepCount(), 0);

	// The paste is saved by the autosave as a drop is.
	ASSERT_EQ(fDesktop->AdvanceTime(kAutosaveDelay + 100000), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	const char* text = nullptr;
	// S0 is the bottom clipping, the paste of the first round. The pointer leads into the message,
	// so file has to outlive text.
	EXPECT_EQ(file->FindString("S0", &text), B_OK);
	EXPECT_STREQ(text, "plain bold");
}

TEST_F(ClipboardTest, PastesOffTheBoardCascadeFromTheCornerUntilThePointerMoves)
{
	clipfen_settings().textOpt = false;
	fDesktop->SetClipboardMime(ClipboardKind::Clipboard, {{"text/plain", "again"}});
	const BPoint offBoard(10, 10);
	// The pointer stays at one spot off the board, so each paste lands 20 pixels further right and
	// down: (0, 0), (20, 20), (40, 40).
	for (int i = 0; i < 3; i++)
		PasteWithPointerAt(offBoard);
	// Still off the board, whose corner is at (50, 50), but the pointer has moved, so the row
	// starts again at the corner.
	PasteWithPointerAt(BPoint(12, 20));
	// A paste at the pointer ends the row.
	PasteWithPointerAt(OnBoard(200, 200));
	// The same point as two pastes ago. Without the paste on the board in between, this one would
	// land at (20, 20).
	PasteWithPointerAt(BPoint(12, 20));

	const std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 6u);
	const BPoint expected[] = {{0, 0}, {20, 20}, {40, 40}, {0, 0}, {200, 200}, {0, 0}};
	for (size_t i = 0; i < clippings.size(); i++) {
		EXPECT_EQ(clippings[i].frameRect.LeftTop(), expected[i]) << "paste " << i;
		EXPECT_EQ(clippings[i].text, "again");
	}
}

TEST_F(ClipboardTest, NothingUsableOnTheClipboardBeepsAsADropDoes)
{
	struct Row {
		const char* name;
		MimeBundle bundle;
	};
	const Row rows[] = {
	    {"empty clipboard", {}},
	    {"an image only", {{"image/png", std::string("\x89PNG\r\n", 6)}}},
	    {"files", {{"text/uri-list", "file:///tmp/a.txt\r\n"}}},
	};
	// The beep count runs on through the whole test, so each row expects exactly one more than the
	// row before.
	int32 beeps = 0;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		fDesktop->SetClipboardMime(ClipboardKind::Clipboard, row.bundle);
		PasteWithPointerAt(OnBoard(30, 30));
		EXPECT_EQ(fDesktop->BeepCount(), ++beeps);
		EXPECT_TRUE(Clippings().empty());
	}
}

TEST_F(ClipboardTest, MiddleClickOnFreeSpacePastesThePrimarySelection)
{
	clipfen_settings().textOpt = false;
	// The two clipboards hold different texts, so the new clipping shows which one was read.
	fDesktop->SetClipboardMime(ClipboardKind::Clipboard, {{"text/plain", "from the clipboard"}});
	fDesktop->SetClipboardMime(ClipboardKind::Selection, {{"text/plain", "selected"}});
	ASSERT_EQ(fDesktop->Click(OnBoard(100, 120), B_TERTIARY_MOUSE_BUTTON), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 1u);
	EXPECT_EQ(clippings[0].text, "selected");
	EXPECT_EQ(clippings[0].frameRect.LeftTop(), BPoint(100, 120));

	// On a clipping a middle click does nothing.
	ASSERT_EQ(fDesktop->Click(OnBoard(110, 130), B_TERTIARY_MOUSE_BUTTON), B_OK);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	EXPECT_EQ(Clippings().size(), 1u);
	EXPECT_EQ(fDesktop->BeepCount(), 0);
}

TEST_F(ClipboardTest, CtrlCCopiesTheClippingUnderThePointerAsADragCarriesIt)
{
	clipfen_settings().enableFontAttr = true;
	clipfen_settings().textOpt = false;
	// This styled clipping gets index 0 and the plain one index 1, so the paste at the end is
	// index 2.
	ASSERT_TRUE(fDesktop->DropMime(kStyledHtml, OnBoard(20, 20)));
	ASSERT_TRUE(DropText("under nothing else", 300, 300));
	// Known content put there first makes an unwanted copy visible.
	const MimeBundle before {{"text/plain", "left alone"}};
	fDesktop->SetClipboardMime(ClipboardKind::Clipboard, before);

	// Over free space nothing is copied.
	fDesktop->MoveTo(OnBoard(250, 30));
	fDesktop->Key("c", kControl);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	EXPECT_EQ(
	    BundleBytes(fDesktop->ClipboardMime(ClipboardKind::Clipboard), "text/plain"), "left alone");

	fDesktop->MoveTo(OnBoard(40, 30));
	fDesktop->Key("c", kControl);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	const MimeBundle copied = fDesktop->ClipboardMime(ClipboardKind::Clipboard);

	// The same formats as a drag of the clipping.
	fDesktop->SetDropOnRelease(false);
	// The script ends with the button down. The drag is read in that state, and the release
	// follows separately.
	fDesktop->Script().MoveTo(OnBoard(40, 30)).Press().Wait(100000).MoveTo(OnBoard(45, 35));
	ASSERT_EQ(fDesktop->Play(), B_OK);
	std::optional<HeadlessDrag> drag = fDesktop->LastDrag();
	ASSERT_TRUE(drag.has_value());
	fDesktop->Release();
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	const MimeBundle dragged = MessageToMime(drag->message);
	// Has to stop the test on a mismatch, since the loop indexes both bundles with one counter.
	ASSERT_EQ(copied.size(), dragged.size());
	for (size_t i = 0; i < copied.size(); i++) {
		EXPECT_EQ(copied[i].type, dragged[i].type);
		// The bytes of the message format are left out of the comparison; that it is present at
		// all is checked after the loop.
		if (copied[i].type != kMessageMimeType) {
			EXPECT_EQ(copied[i].Bytes(), dragged[i].Bytes()) << copied[i].type;
		}
	}
	EXPECT_EQ(BundleBytes(copied, "text/plain"), "plain bold");
	EXPECT_NE(BundleBytes(copied, "text/html").find("bold"), std::string::npos);
	EXPECT_NE(BundleBytes(copied, kMessageMimeType), "<missing>");

	// Pasted back, the copy is a new clipping, styled, and the original
	// stays where it was.
	PasteWithPointerAt(OnBoard(200, 200));
	const std::vector<ClippingFacts> clippings = Clippings();
	ASSERT_EQ(clippings.size(), 3u);
	EXPECT_EQ(clippings[0].frameRect.LeftTop(), BPoint(20, 20));
	EXPECT_EQ(clippings[2].frameRect.LeftTop(), BPoint(200, 200));
	EXPECT_EQ(clippings[2].text, "plain bold");
	EXPECT_TRUE(clippings[2].styled);
	EXPECT_EQ(RunsOf(2), RunsOf(0));
}

// Undo and redo of the board's changes from the keyboard: every kind of
// change goes back and comes again exactly, a hundred deep, a new change
// ends what could be redone, and what undo brings back is saved.
#include "ProgramFixture.h"

#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <MimeTranslation.h>
#include <TextRunArray.h>

#include <QImage>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint32 kControl = B_COMMAND_KEY | B_CONTROL_KEY;

// What a user could tell of a clipping, its styles included.
struct Snapshot {
	std::string name;
	BRect frameRect;
	BRect frame;
	std::string text;
	bool styled = false;
	std::string runs; // the flattened run array of a styled clipping

	bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& clipping, std::ostream* out)
{
	*out << clipping.name << " \"" << clipping.text << "\" ";
	PrintTo(clipping.frameRect, out);
	*out << (clipping.styled ? " styled" : "");
}

} // namespace

class UndoTest : public ProgramTest {
protected:
	// A board of 600 x 500 at (50, 50), clippings of 150 x 100.
	void SetUp() override
	{
		ProgramTest::SetUp();
		StartWithFrame(BRect(50, 50, 650, 550));
		clipfen_settings().textOpt = false;
	}

	// The board's clippings, bottom-most first, with the list and the
	// children checked to be in step.
	std::vector<Snapshot> Board()
	{
		std::vector<Snapshot> board;
		for (const ClippingFacts& facts : Clippings())
			board.push_back(
			    {facts.name, facts.frameRect, facts.frame, facts.text, facts.styled, {}});
		WithBoard([&board](CLFNView* view) {
			for (size_t i = 0; i < board.size(); i++) {
				CLFNTextView* clipping = clipping_at(view, int32(i));
				if (!clipping->styled)
					continue;
				int32 size = 0;
				text_run_array* runs = clipping->RunArray(0, clipping->TextLength(), &size);
				int32 flatSize = 0;
				void* flat = BTextView::FlattenRunArray(runs, &flatSize);
				board[i].runs.assign(static_cast<const char*>(flat), size_t(flatSize));
				std::free(flat);
				std::free(runs);
			}
		});
		return board;
	}

	QImage Screen()
	{
		EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
		return fDesktop->Render(MainToken());
	}

	void Press(const char* key, uint32 modifiers = kControl)
	{
		fDesktop->Key(key, modifiers);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	}
	void Undo() { Press("z"); }

	// Styled text as another program of the platform drops it: plain, then
	// bold red from the fourth byte.
	bool DropStyled(const std::string& text, float x, float y)
	{
		BMessage message(B_MIME_TYPE);
		message.AddData("text/plain", B_MIME_TYPE, text.data(), ssize_t(text.size()));
		int32 size = 0;
		text_run_array* runs = alloc_run_array(2, &size);
		runs->runs[0].offset = 0;
		runs->runs[0].font = *be_plain_font;
		runs->runs[0].color = rgb_color {0, 0, 0, 255};
		runs->runs[1].offset = 3;
		runs->runs[1].font = *be_bold_font;
		runs->runs[1].font.SetSize(14);
		runs->runs[1].color = rgb_color {200, 0, 0, 255};
		message.AddData("application/x-vnd.Be-text_run_array", B_MIME_TYPE, runs, size);
		std::free(runs);
		const bool delivered = fDesktop->DropMime(MessageToMime(message), OnBoard(x, y));
		EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
		return delivered;
	}

	int32 SavedTotal()
	{
		std::optional<BMessage> file = ReadSettings();
		int32 total = -1;
		if (file.has_value())
			file->FindInt32("Total", &total);
		return total;
	}
	void LetTheAutosaveRun()
	{
		ASSERT_EQ(fDesktop->AdvanceTime(kAutosaveDelay + 100000), B_OK);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	}
};

enum class Change { Removal, Move, Resize, Drop };

std::string ChangeName(Change change)
{
	switch (change) {
	case Change::Removal:
		return "Removal";
	case Change::Move:
		return "Move";
	case Change::Resize:
		return "Resize";
	case Change::Drop:
		break;
	}
	return "Drop";
}

void PrintTo(Change change, std::ostream* out)
{
	*out << ChangeName(change);
}

class UndoChangeTest : public UndoTest, public ::testing::WithParamInterface<Change> {
protected:
	void Make(Change change)
	{
		switch (change) {
		case Change::Removal:
			Gesture(BPoint(80, 140), BPoint(80, 140), B_SECONDARY_MOUSE_BUTTON);
			break;
		case Change::Move:
			Gesture(BPoint(80, 140), BPoint(300, 300), B_PRIMARY_MOUSE_BUTTON);
			break;
		case Change::Resize:
			Gesture(BPoint(207, 157), BPoint(237, 177), B_PRIMARY_MOUSE_BUTTON);
			break;
		case Change::Drop:
			ASSERT_TRUE(DropStyled("dropped", 400, 300));
			break;
		}
	}
};

// Three clippings: "below" at (20, 20), the styled "middle" at (60, 60) and
// "above" at (180, 20), which covers the middle one's top right. The middle
// one's handle and its lower left show. Each row changes the middle one (or
// drops a fourth); undo must give back the very board, stacking and pixels
// included, and each redo key the board after the change.
TEST_P(UndoChangeTest, UndoThenRedoRestoresEachSide)
{
	ASSERT_TRUE(DropText("below", 20, 20));
	ASSERT_TRUE(DropStyled("the middle one", 60, 60));
	ASSERT_TRUE(DropText("above", 180, 20));
	const std::vector<Snapshot> before = Board();
	const QImage beforeImage = Screen();
	ASSERT_EQ(before.size(), 3u);
	ASSERT_TRUE(before[1].styled);

	Make(GetParam());
	const std::vector<Snapshot> after = Board();
	const QImage afterImage = Screen();
	ASSERT_NE(after, before) << "the change changed nothing";

	for (const char* redo : {"Ctrl+Shift+Z", "Ctrl+Y"}) {
		SCOPED_TRACE(redo);
		Undo();
		EXPECT_EQ(Board(), before);
		EXPECT_TRUE(Screen() == beforeImage) << "the board is not drawn as before the change";
		if (std::string(redo) == "Ctrl+Y")
			Press("y");
		else
			Press("Z", kControl | B_SHIFT_KEY);
		EXPECT_EQ(Board(), after);
		EXPECT_TRUE(Screen() == afterImage) << "the board is not drawn as after the change";
	}
}

INSTANTIATE_TEST_SUITE_P(Kinds, UndoChangeTest,
    ::testing::Values(Change::Removal, Change::Move, Change::Resize, Change::Drop),
    [](const ::testing::TestParamInfo<Change>& info) { return ChangeName(info.param); });

// A hundred changes can be taken back one by one and made again, also when
// older ones are beyond the hundred.
TEST_F(UndoTest, AHundredChangesGoBackAndComeAgain)
{
	constexpr size_t kChanges = 100;
	for (size_t i = 0; i <= kChanges; i++) {
		ASSERT_TRUE(DropText("clip " + std::to_string(i), float(5 * (i % 80)), float(3 * i)));
	}
	const std::vector<Snapshot> all = Board();
	ASSERT_EQ(all.size(), kChanges + 1);

	for (size_t undone = 1; undone <= kChanges; undone++) {
		Undo();
		ASSERT_EQ(Board().size(), kChanges + 1 - undone);
	}
	EXPECT_EQ(Board().at(0), all[0]);

	for (size_t i = 0; i < kChanges; i++)
		Press("y");
	EXPECT_EQ(Board(), all);
	// Nothing is left to redo.
	Press("y");
	EXPECT_EQ(Board(), all);
}

// A change made after an undo ends what could be redone, also for a removed
// clipping that undo brought back and that is moved or removed again, and
// for one restored at the start; the changes before it stay undoable.
TEST_F(UndoTest, ANewChangeDropsTheRedoHistory)
{
	const auto texts = [this] {
		std::vector<std::string> texts;
		for (const Snapshot& clipping : Board())
			texts.push_back(clipping.text);
		return texts;
	};
	using Texts = std::vector<std::string>;
	ASSERT_TRUE(DropText("kept", 20, 20));
	ASSERT_TRUE(DropText("undone", 300, 20));
	Undo();
	ASSERT_TRUE(DropText("new", 300, 200));
	Press("y");
	EXPECT_EQ(texts(), (Texts {"kept", "new"}));

	// Restored clippings have no change of their own in the history.
	ASSERT_EQ(CloseAndWait(), 1);
	Start();
	clipfen_settings().textOpt = false;
	ASSERT_EQ(texts(), (Texts {"kept", "new"}));
	const BPoint onKept(40, 40);
	Gesture(onKept, onKept, B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(texts(), (Texts {"new"}));
	Undo();
	Gesture(onKept, BPoint(90, 60), B_PRIMARY_MOUSE_BUTTON);
	Press("Z", kControl | B_SHIFT_KEY);
	std::vector<Snapshot> board = Board();
	ASSERT_EQ(texts(), (Texts {"new", "kept"})) << "the removal was redone after the move";
	EXPECT_EQ(board[1].frameRect, BRect(70, 40, 220, 140));

	// The move undone, then the clipping removed again: the move cannot be
	// redone, and the removal can be undone.
	Undo();
	Gesture(onKept, onKept, B_SECONDARY_MOUSE_BUTTON);
	Press("y");
	ASSERT_EQ(texts(), (Texts {"new"}));
	Undo();
	board = Board();
	ASSERT_EQ(texts(), (Texts {"kept", "new"}));
	EXPECT_EQ(board[0].frameRect, BRect(20, 20, 170, 120));

	// Nothing is left to undo: the clippings were there at the start.
	Undo();
	EXPECT_EQ(texts(), (Texts {"kept", "new"}));
}

// A click on the top clipping drops it back where it was: no change, so
// undo takes back the change before it.
TEST_F(UndoTest, AClippingDroppedBackInPlaceIsNoChange)
{
	ASSERT_TRUE(DropText("first", 20, 20));
	ASSERT_TRUE(DropText("second", 300, 20));
	Gesture(BPoint(320, 40), BPoint(320, 40), B_PRIMARY_MOUSE_BUTTON);
	Undo();
	const std::vector<Snapshot> board = Board();
	ASSERT_EQ(board.size(), 1u);
	EXPECT_EQ(board[0].text, "first");
}

// A removal undone is in the settings file once the autosave delay has
// passed, before any close: what a start after a kill at that moment reads.
// The redo is saved the same way.
TEST_F(UndoTest, AnUndoneRemovalIsSavedByTheAutosave)
{
	ASSERT_TRUE(DropStyled("survivor", 30, 40));
	LetTheAutosaveRun();
	ASSERT_EQ(SavedTotal(), 1);
	Gesture(BPoint(50, 60), BPoint(50, 60), B_SECONDARY_MOUSE_BUTTON);
	LetTheAutosaveRun();
	ASSERT_EQ(SavedTotal(), 0) << "the removal was not saved";

	Undo();
	LetTheAutosaveRun();
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	int32 total = 0;
	EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
	EXPECT_EQ(total, 1);
	const char* text = nullptr;
	EXPECT_EQ(file->FindString("S0", &text), B_OK);
	EXPECT_STREQ(text, "survivor");
	BRect frame;
	EXPECT_EQ(file->FindRect("F0", &frame), B_OK);
	EXPECT_EQ(frame, BRect(30, 40, 180, 140));
	type_code type = 0;
	EXPECT_EQ(file->GetInfo("A0", &type), B_OK) << "the styles were not saved";

	Press("y");
	LetTheAutosaveRun();
	EXPECT_EQ(SavedTotal(), 0);
}

// The restore's covered clippings built in steps after the first frame: the
// stacking comes out as saved, whatever reaches the board between the steps
// finds every clipping there, and a new clipping dropped or pasted meanwhile
// goes on top of them all while the steps go on.
#include "ProgramFixture.h"

#include <Accessibility.h>
#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <CLFNWindow.h>
#include <ClippingDragMessage.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Messenger.h>
#include <MimeTranslation.h>
#include <Window.h>

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int32 kCount = 1000;
constexpr int32 kPeek = 300;
constexpr int32 kOffBoard = 3;
const BRect kStack(20, 20, 140, 90);
const BRect kPeekFrame(200, 20, 320, 90);
const BRect kOffBoardFrame(700, 20, 820, 90);

// Where the top-most saved clipping lies: on the stack, or beyond the board's
// edge, where it is built in the steps with no built clipping above it.
enum class Top { OnTheStack, BeyondTheEdge };

// Clipping i of the saved board: kPeek lies to the side of the stack and the
// kOffBoard below it beyond the right edge of a board 600 pixels wide, all
// others (but the top one beyond the edge) exactly on one another. Only the
// top one on the stack and kPeek show; the runs below each are built in
// steps (at least seven of 128 with no time for more), the ones beyond the
// edge in the third.
BRect SavedFrame(int32 i, Top top = Top::OnTheStack)
{
	if (i == kPeek)
		return kPeekFrame;
	if (top == Top::BeyondTheEdge && i == kCount - 1)
		return kOffBoardFrame;
	return i >= kPeek - kOffBoard && i < kPeek ? kOffBoardFrame : kStack;
}

BMessage SavedBoard(Top top = Top::OnTheStack)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
	for (int32 i = 0; i < kCount; i++) {
		const std::string index = std::to_string(i);
		settings.AddRect(("F" + index).c_str(), SavedFrame(i, top));
		settings.AddString(("S" + index).c_str(), ("clip " + index).c_str());
	}
	settings.AddInt32("Total", kCount);
	return settings;
}

// The saved indexes 0 .. kCount - 1, bottom-most first.
std::vector<int32> SavedOrder()
{
	std::vector<int32> order(kCount);
	std::iota(order.begin(), order.end(), 0);
	return order;
}

// The board's clippings by name, bottom-most first, checked to be in step
// with clipList.
std::vector<std::string> Names(const CLFNView* board)
{
	std::vector<std::string> names;
	EXPECT_EQ(board->clipList->CountItems(), board->CountChildren());
	for (int32 i = 0; i < board->CountChildren(); i++) {
		EXPECT_EQ(board->ChildAt(i), clipping_at(board, i)) << "list and children differ at " << i;
		names.push_back(board->ChildAt(i)->Name());
	}
	return names;
}

std::vector<std::string> NamesOf(const std::vector<int32>& order)
{
	std::vector<std::string> names;
	names.reserve(order.size());
	for (int32 i : order)
		names.push_back(std::to_string(i));
	return names;
}

// The list assistive tools see the board as, or null.
const AccessibleElement* BoardList(const AccessibleTree& tree)
{
	for (const AccessibleElement& element : tree.root.children) {
		if (element.role == AccessibleRole::List)
			return &element;
	}
	return nullptr;
}

// Expects the settings file to hold the saved board, each clipping in its
// place, and above it the clippings with `added` texts, whose frames begin
// at `addedAt`.
void ExpectSaved(const std::optional<BMessage>& file, Top top,
    const std::vector<std::string>& added = {}, BPoint addedAt = BPoint())
{
	ASSERT_TRUE(file.has_value());
	int32 total = 0;
	EXPECT_EQ(file->FindInt32("Total", &total), B_OK);
	ASSERT_EQ(total, kCount + int32(added.size()));
	for (int32 i = 0; i < total; i++) {
		const std::string index = std::to_string(i);
		const char* text = nullptr;
		BRect frame;
		ASSERT_EQ(file->FindString(("S" + index).c_str(), &text), B_OK) << i;
		ASSERT_EQ(file->FindRect(("F" + index).c_str(), &frame), B_OK) << i;
		if (i < kCount) {
			EXPECT_EQ(std::string(text), "clip " + index);
			EXPECT_EQ(frame, SavedFrame(i, top)) << i;
		} else {
			EXPECT_EQ(std::string(text), added[size_t(i - kCount)]);
			EXPECT_EQ(frame.LeftTop(), addedAt) << i;
		}
	}
}

// Watches the board from the window's thread, between its other messages,
// until the clipping named `name` is the top-most one, and keeps how many
// clippings the board held then. It stops looking once the board holds
// `whole` clippings.
class TopWatch : public BHandler {
public:
	static constexpr uint32 kLook = 'look';

	TopWatch(const CLFNView* board, std::string name, int32 whole)
	    : BHandler("top watch"), fBoard(board), fName(std::move(name)), fWhole(whole)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kLook) {
			BHandler::MessageReceived(message);
			return;
		}
		const int32 count = fBoard->clipList->CountItems();
		if (count > 0 && fName == clipping_at(fBoard, count - 1)->Name())
			fCountWhenOnTop = count;
		else if (count < fWhole)
			Looper()->PostMessage(kLook, this);
	}
	// -1 while it has not been seen on top.
	int32 CountWhenOnTop() const { return fCountWhenOnTop; }

private:
	const CLFNView* fBoard;
	std::string fName;
	int32 fWhole;
	int32 fCountWhenOnTop = -1;
};

class RestoreStepsTest : public ProgramTest {
protected:
	void TearDown() override
	{
		ProgramTest::TearDown();
		set_restore_step_budget(-1);
	}

	// Starts on an empty board, then has it restore SavedBoard() as a start
	// does, in steps of one part each: with the window locked, the restore
	// is asked for, `steps` more steps are queued behind it, and then
	// `input`; so the input comes while most clippings are still to be built.
	void RestoreWith(
	    int32 steps, const std::function<void(CLFNView*)>& input, Top top = Top::OnTheStack)
	{
		BMessage empty('pref');
		empty.AddRect("Window_Rect", BRect(50, 50, 650, 550));
		WriteSettings(empty);
		Start();
		clipfen_settings().removeConfirm = false;
		WriteSettings(SavedBoard(top));
		set_restore_step_budget(0);
		WithBoard([&](CLFNView* board) {
			ASSERT_EQ(board->CountChildren(), 0);
			board->PostRestore();
			for (int32 i = 0; i < steps; i++)
				ASSERT_EQ(BMessenger(board).SendMessage(kFinishRestore), B_OK);
			input(board);
		});
	}

	// The board's stacking once idle.
	std::vector<std::string> Stacking()
	{
		EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
		return WithBoard([](CLFNView* board) { return Names(board); });
	}
};

TEST_F(RestoreStepsTest, StepsKeepTheSavedStackingAndEndInIt)
{
	// A board in a window that never runs, stepped by hand with no time
	// for more than one part a step.
	Start();
	WriteSettings(SavedBoard());
	auto* window = new BWindow(BRect(50, 50, 650, 550), "never run", B_TITLED_WINDOW, 0);
	auto* board = new CLFNView(window->Bounds());
	window->AddChild(board);
	board->RestoreView();
	EXPECT_EQ(Names(board), NamesOf({kPeek, kCount - 1}));
	int32 steps = 0;
	for (bool done = false; !done; steps++) {
		ASSERT_LT(steps, kCount);
		done = board->ContinueRestore(0);
		// Each step adds clippings at their saved places among the others.
		const std::vector<std::string> names = Names(board);
		for (size_t i = 1; i < names.size(); i++)
			ASSERT_LT(std::stoi(names[i - 1]), std::stoi(names[i])) << "step " << steps;
	}
	EXPECT_GE(steps, (kCount - 2) / 128);
	EXPECT_EQ(Names(board), NamesOf(SavedOrder()));
	// Nothing is left for a later step.
	EXPECT_TRUE(board->ContinueRestore(0));
	window->Lock();
	window->Quit();
}

// Input that reaches the board between the steps finds the whole board: what
// it records for undo and where it puts a clipping are those of the saved
// stacking. A part of the board built later would go in at the stacking
// places of the board the input saw.
TEST_F(RestoreStepsTest, InputBetweenTheStepsFindsTheWholeBoard)
{
	const BPoint peek(260, 50);
	const BPoint peekHandle(317, 87);
	struct Case {
		const char* name;
		std::function<void()> input; // queued behind the steps
		std::function<void()> after; // once the board is idle
		std::vector<int32> order; // bottom-most first
	};
	std::vector<int32> withoutPeek = SavedOrder();
	withoutPeek.erase(withoutPeek.begin() + kPeek);
	std::vector<int32> peekOnTop = withoutPeek;
	peekOnTop.push_back(kPeek);
	auto press = [this](BPoint at, uint32 buttons, BPoint release) {
		fDesktop->MoveTo(OnBoard(at.x, at.y));
		fDesktop->Press(buttons);
		fDesktop->MoveTo(OnBoard(release.x, release.y));
		fDesktop->Release();
	};
	auto key = [this](const char* bytes, uint32 modifiers) {
		fDesktop->Key(bytes, B_COMMAND_KEY | modifiers);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	};
	const std::vector<Case> cases = {
	    {"the removal of the clipping that peeks out, undone",
	        [&] { press(peek, B_SECONDARY_MOUSE_BUTTON, peek); },
	        [&] {
		        EXPECT_EQ(Stacking(), NamesOf(withoutPeek));
		        key("z", 0);
	        },
	        SavedOrder()},
	    {"a resize of the clipping that peeks out, which raises it",
	        [&] { press(peekHandle, B_PRIMARY_MOUSE_BUTTON, peekHandle + BPoint(30, 20)); },
	        nullptr, peekOnTop},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		RestoreWith(2, [&](CLFNView*) { c.input(); });
		if (c.after)
			c.after();
		EXPECT_EQ(Stacking(), NamesOf(c.order));
		EXPECT_EQ(CloseAndWait(), 1);
	}
}

// The window growing shows the clippings that lay beyond the board, built
// and painted with the rest.
TEST_F(RestoreStepsTest, AWindowGrownBetweenTheStepsShowsWhatItUncovers)
{
	RestoreWith(1, [this](CLFNView*) {
		ASSERT_EQ(fDesktop->ResizeWindowByUser(MainToken(), 900, 500), B_OK);
	});
	EXPECT_EQ(Stacking(), NamesOf(SavedOrder()));
	const rgb_color board = Pixel(500, 400);
	EXPECT_NE(Pixel(kOffBoardFrame.left + 60, kOffBoardFrame.top + 30), board);
	EXPECT_EQ(CloseAndWait(), 1);
}

// A board that grows after its clippings were found hidden and before they
// are built, a window manager's resize before the first frame, shows what it
// uncovers once they are built; the steps alone would build them unpainted.
TEST_F(RestoreStepsTest, AWindowGrownBeforeTheBuildShowsWhatItUncovers)
{
	RestoreWith(0, [](CLFNView* board) { board->Window()->ResizeTo(900, 500); });
	EXPECT_EQ(Stacking(), NamesOf(SavedOrder()));
	const rgb_color board = Pixel(500, 400);
	EXPECT_NE(Pixel(kOffBoardFrame.left + 60, kOffBoardFrame.top + 30), board);
	EXPECT_EQ(CloseAndWait(), 1);
}

// A restore left alone ends in the saved stacking, and assistive tools are
// told of every clipping, although no step repaints anything.
TEST_F(RestoreStepsTest, ARestoreLeftAloneEndsInTheSavedStackingAndIsDescribed)
{
	RestoreWith(
	    0, [this](CLFNView*) { ASSERT_EQ(fDesktop->WantAccessibility(MainToken()), B_OK); });
	EXPECT_EQ(Stacking(), NamesOf(SavedOrder()));
	std::shared_ptr<const AccessibleTree> tree = fDesktop->AccessibilityTree(MainToken());
	ASSERT_NE(tree, nullptr);
	const AccessibleElement* list = BoardList(*tree);
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->children.size(), size_t(kCount));
	EXPECT_EQ(list->children.front().name, "clip 0");
	EXPECT_EQ(list->children.back().name, "clip " + std::to_string(kCount - 1));
	EXPECT_EQ(CloseAndWait(), 1);
}

// A save between the steps, the close's or the autosave's, holds every
// clipping in its saved place.
TEST_F(RestoreStepsTest, ASaveBetweenTheStepsHoldsEveryClipping)
{
	enum class Save { Close, Autosave };
	for (const Save save : {Save::Close, Save::Autosave}) {
		SCOPED_TRACE(save == Save::Close ? "the close" : "the autosave");
		RestoreWith(2, [&](CLFNView* board) {
			if (save == Save::Close) {
				ASSERT_EQ(fDesktop->CloseWindowByUser(MainToken()), B_OK);
			} else {
				ASSERT_EQ(BMessenger(board->Window()).SendMessage(kSaveSettingsRequested), B_OK);
			}
		});
		if (save == Save::Close) {
			EXPECT_EQ(WaitForExit(), 1);
		} else {
			ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		}
		ExpectSaved(ReadSettings(), Top::OnTheStack);
		if (save == Save::Autosave) {
			EXPECT_EQ(CloseAndWait(), 1);
		}
	}
}

// A drop or paste of a new clipping between the steps puts it on top of all
// without finishing the restore, and the steps go on below it. Undo and redo,
// which finish the restore, take it off and put it back at the top of the
// whole board; the save then holds every clipping in its place.
TEST_F(RestoreStepsTest, ANewClippingBetweenTheStepsGoesOnTopWhileTheStepsGoOn)
{
	const BPoint at(400, 300);
	struct Case {
		const char* name;
		Top top;
		std::vector<std::string> texts; // one clipping added for each, in order
		std::function<void(const std::string& text)> add;
	};
	auto drop = [&](const std::string& text) {
		EXPECT_TRUE(fDesktop->DropMime({{"text/plain;charset=utf-8", text}}, OnBoard(at.x, at.y)));
	};
	auto paste = [&](const std::string& text) {
		fDesktop->SetClipboardMime(ClipboardKind::Clipboard, {{"text/plain;charset=utf-8", text}});
		fDesktop->MoveTo(OnBoard(at.x, at.y));
		fDesktop->Key("v", B_CONTROL_KEY | B_COMMAND_KEY);
	};
	auto middleClick = [&](const std::string& text) {
		fDesktop->SetClipboardMime(ClipboardKind::Selection, {{"text/plain;charset=utf-8", text}});
		fDesktop->MoveTo(OnBoard(at.x, at.y));
		fDesktop->Press(B_TERTIARY_MOUSE_BUTTON);
		fDesktop->Release();
	};
	auto key = [this](const char* bytes, uint32 modifiers) {
		fDesktop->Key(bytes, B_COMMAND_KEY | modifiers);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	};
	const std::vector<Case> cases = {
	    {"a drop", Top::OnTheStack, {"dropped"}, drop},
	    {"two drops", Top::OnTheStack, {"first", "second"}, drop},
	    {"a paste of the clipboard", Top::OnTheStack, {"pasted"}, paste},
	    {"a middle click pasting the selection", Top::OnTheStack, {"selected"}, middleClick},
	    {"a drop onto a board whose top clipping is built in the steps", Top::BeyondTheEdge,
	        {"dropped"}, drop},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const int32 added = int32(c.texts.size());
		const std::string lastName = std::to_string(kCount + added - 1);
		TopWatch* watch = nullptr;
		RestoreWith(
		    2,
		    [&](CLFNView* board) {
			    ASSERT_EQ(fDesktop->WantAccessibility(MainToken()), B_OK);
			    watch = new TopWatch(board, lastName, kCount + added);
			    board->Window()->AddHandler(watch);
			    for (const std::string& text : c.texts)
				    c.add(text);
			    ASSERT_EQ(BMessenger(watch).SendMessage(TopWatch::kLook), B_OK);
		    },
		    c.top);
		std::vector<std::string> whole = NamesOf(SavedOrder());
		for (int32 i = 0; i < added; i++)
			whole.push_back(std::to_string(kCount + i));
		EXPECT_EQ(Stacking(), whole);
		const int32 countWhenOnTop = WithBoard([&](CLFNView* board) {
			board->Window()->RemoveHandler(watch);
			const int32 count = watch->CountWhenOnTop();
			delete watch;
			return count;
		});
		// The last clipping added was on top while clippings were left to
		// build.
		EXPECT_GE(countWhenOnTop, added);
		EXPECT_LT(countWhenOnTop, kCount);

		std::shared_ptr<const AccessibleTree> tree = fDesktop->AccessibilityTree(MainToken());
		ASSERT_NE(tree, nullptr);
		const AccessibleElement* list = BoardList(*tree);
		ASSERT_NE(list, nullptr);
		ASSERT_EQ(list->children.size(), whole.size());
		EXPECT_EQ(list->children[kCount - 1].name, "clip " + std::to_string(kCount - 1));
		EXPECT_EQ(list->children.back().name, c.texts.back());

		for (int32 i = 0; i < added; i++)
			key("z", 0);
		EXPECT_EQ(Stacking(), NamesOf(SavedOrder()));
		for (int32 i = 0; i < added; i++)
			key("z", B_SHIFT_KEY);
		EXPECT_EQ(Stacking(), whole);
		EXPECT_EQ(CloseAndWait(), 1);
		ExpectSaved(ReadSettings(), c.top, c.texts, at);
	}
}

// A drop of one of the board's own clippings before the first step moves
// it; the restore is finished first, so what the move uncovers shows.
TEST_F(RestoreStepsTest, AMoveDuringTheRestoreShowsWhatItUncovers)
{
	const BPoint to(400, 300);
	RestoreWith(0, [&](CLFNView*) {
		// What a drag of the top-most clipping carries.
		BMessage drag(B_MIME_TYPE);
		const std::string text = "clip " + std::to_string(kCount - 1);
		drag.AddData(kDragTextField, B_MIME_TYPE, text.data(), ssize_t(text.size()));
		drag.AddString(kDragViewNumberField, std::to_string(kCount - 1).c_str());
		EXPECT_TRUE(fDesktop->DropMime(MessageToMime(drag), OnBoard(to.x, to.y)));
	});
	EXPECT_EQ(Stacking(), NamesOf(SavedOrder()));
	EXPECT_EQ(WithBoard([](CLFNView* board) {
		return clipping_at(board, kCount - 1)->Frame();
	}).LeftTop(),
	    to);
	// Where the clipping was shows what a repaint of the whole board draws
	// there: the one below it.
	const QRect stack(
	    int(kStack.left), int(kStack.top), int(kStack.Width()) + 1, int(kStack.Height()) + 1);
	const QImage shown = fDesktop->Render(MainToken()).copy(stack);
	WithBoard([](CLFNView* board) { board->Invalidate(); });
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	EXPECT_TRUE(fDesktop->Render(MainToken()).copy(stack) == shown);
	EXPECT_EQ(CloseAndWait(), 1);
}

} // namespace

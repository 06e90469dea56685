// What a screen reader is told of the program: the trees its windows publish
// on the headless desktop, and the actions a tool asks for, checked through
// the settings they change.
#include "ProgramFixture.h"

#include <Accessibility.h>
#include <Alert.h>
#include <CLFNApp.h>

#include <string>
#include <vector>

namespace {

// Searches depth first, the root included, and returns the first element whose role and exact name
// both match, or null. The pointer leads into the tree and is good only as long as the tree is
// held.
const AccessibleElement* FindElement(
    const AccessibleElement& root, AccessibleRole role, const std::string& name)
{
	if (root.role == role && root.name == name)
		return &root;
	for (const AccessibleElement& child : root.children) {
		if (const AccessibleElement* found = FindElement(child, role, name))
			return found;
	}
	return nullptr;
}

// Adds a parent before its children and siblings in order, so the tests can compare the result
// with a list in tree order. Entries already in the vector stay.
void CollectRole(
    const AccessibleElement& root, AccessibleRole role, std::vector<const AccessibleElement*>* into)
{
	if (root.role == role)
		into->push_back(&root);
	for (const AccessibleElement& child : root.children)
		CollectRole(child, role, into);
}

} // namespace

class AccessibilityTest : public ProgramTest {
protected:
	// The window's tree once it has published one after everything so far.
	std::shared_ptr<const AccessibleTree> Tree(int32 token)
	{
		// The order matters: ask for a tree, let the program settle, then fetch what it published.
		// The checks are EXPECT because ASSERT can't be used in a function that returns a value,
		// so callers test for null again.
		EXPECT_EQ(fDesktop->WantAccessibility(token), B_OK);
		EXPECT_EQ(fDesktop->WaitForIdle(), B_OK);
		std::shared_ptr<const AccessibleTree> tree = fDesktop->AccessibilityTree(token);
		EXPECT_NE(tree, nullptr);
		return tree;
	}

	// The elements belong to the tree passed in, which the caller must keep while using them.
	std::vector<const AccessibleElement*> All(const AccessibleTree& tree, AccessibleRole role)
	{
		std::vector<const AccessibleElement*> found;
		CollectRole(tree.root, role, &found);
		return found;
	}

	void Act(int32 token, int64 element, const char* action)
	{
		// A failed ASSERT leaves only this method, not the test that called it. Waiting for idle
		// means the action's effects can be checked as soon as it returns.
		ASSERT_EQ(fDesktop->PerformAccessibleAction(token, element, action), B_OK);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	}

	int32 OpenPreferences()
	{
		// A secondary click on the bare board opens the preferences; on a clipping it asks for
		// removal, as the alert test does. The result is -1 when no such window turns up.
		fDesktop->Script().Click(OnBoard(100, 150), B_SECONDARY_MOUSE_BUTTON);
		EXPECT_EQ(fDesktop->Play(), B_OK);
		std::optional<HeadlessWindowInfo> window = fDesktop->FindWindow("Clipfen Preferences");
		EXPECT_TRUE(window.has_value());
		return window ? window->token : -1;
	}
};

TEST_F(AccessibilityTest, TheBoardIsAListOfItsClippingsAndFollowsThem)
{
	Start();
	clipfen_settings().textOpt = false;
	ASSERT_TRUE(DropText("alpha\r\nbeta", 10, 10));
	ASSERT_TRUE(DropText("gamma", 200, 10));

	std::shared_ptr<const AccessibleTree> tree = Tree(MainToken());
	ASSERT_NE(tree, nullptr);
	EXPECT_EQ(tree->root.role, AccessibleRole::Window);
	EXPECT_EQ(tree->root.name, MainWindow().title);
	const AccessibleElement* board = FindElement(tree->root, AccessibleRole::List, "Clipfen board");
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(board->children.size(), 2u);
	const AccessibleElement& first = board->children[0];
	EXPECT_EQ(first.role, AccessibleRole::Text);
	// The name is just the first line of the clipping, while text is compared with the whole of
	// it.
	EXPECT_EQ(first.name, "alpha");
	EXPECT_EQ(first.text, Clippings().at(0).text);
	EXPECT_NE(first.states & kAccessibleReadOnly, 0u);
	EXPECT_EQ(first.states & kAccessibleEditable, 0u);
	EXPECT_EQ(board->children[1].name, "gamma");
	// Frames are where the clippings are drawn, in window coordinates.
	EXPECT_EQ(first.frame.LeftTop(), Clippings().at(0).frame.LeftTop());

	// A new clipping is published without being asked again.
	const int64 firstId = first.id;
	// Counted before the drop. Only growth is checked below, since one drop may cause more than
	// one change.
	const int32 changes = fDesktop->AccessibilityChanges();
	ASSERT_TRUE(DropText("delta", 10, 200));
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	EXPECT_GT(fDesktop->AccessibilityChanges(), changes);
	// This lets go of the old tree, and with it possibly the element behind first, which is why
	// its id was copied beforehand and the board is looked up again.
	tree = fDesktop->AccessibilityTree(MainToken());
	board = FindElement(tree->root, AccessibleRole::List, "Clipfen board");
	ASSERT_NE(board, nullptr);
	ASSERT_EQ(board->children.size(), 3u);
	EXPECT_EQ(board->children[2].name, "delta");
	// The ids stay as long as the views do.
	EXPECT_EQ(board->children[0].id, firstId);
}

TEST_F(AccessibilityTest, PreferencesTellTheirControlsAndTakeTheirActions)
{
	Start();
	const int32 token = OpenPreferences();
	std::shared_ptr<const AccessibleTree> tree = Tree(token);
	ASSERT_NE(tree, nullptr);
	EXPECT_EQ(tree->root.role, AccessibleRole::Dialog);
	EXPECT_NE(tree->root.states & kAccessibleModal, 0u);

	std::vector<std::string> boxes;
	for (const AccessibleElement* box : All(*tree, AccessibleRole::CheckBox)) {
		// Label and state are joined so that one comparison covers the order, the wording and the
		// checked flag of the boxes.
		boxes.push_back(box->name + ((box->states & kAccessibleChecked) != 0 ? " on" : " off"));
		EXPECT_NE(box->states & kAccessibleFocusable, 0u) << box->name;
	}
	EXPECT_EQ(boxes,
	    (std::vector<std::string> {"Save data on", "Resize to fit on", "Copy text attributes on",
	        "Confirm when remove a data off"}));
	std::vector<std::string> fields;
	for (const AccessibleElement* field : All(*tree, AccessibleRole::TextField))
		fields.push_back(field->name + "=" + field->text);
	EXPECT_EQ(fields,
	    (std::vector<std::string> {
	        "Text box default:  Width =150", "Height =100", "R=192", "G=192", "B=192"}));
	const AccessibleElement* colour
	    = FindElement(tree->root, AccessibleRole::ColorChooser, "Background color");
	ASSERT_NE(colour, nullptr);
	// The same three numbers that the R, G and B fields show above.
	EXPECT_EQ(colour->values,
	    (std::vector<AccessibleValue> {{"red", 192}, {"green", 192}, {"blue", 192}}));
	const AccessibleElement* ok = FindElement(tree->root, AccessibleRole::Button, "OK");
	const AccessibleElement* cancel = FindElement(tree->root, AccessibleRole::Button, "CANCEL");
	ASSERT_NE(ok, nullptr);
	ASSERT_NE(cancel, nullptr);
	EXPECT_NE(ok->states & kAccessibleDefault, 0u);
	EXPECT_EQ(cancel->states & kAccessibleDefault, 0u);
	std::vector<std::string> texts;
	for (const AccessibleElement* text : All(*tree, AccessibleRole::StaticText))
		texts.push_back(text->name);
	EXPECT_EQ(texts,
	    (std::vector<std::string> {"Clipfen version1.2", "Written by Tovak", "Backgroud Color:"}));

	// The focus follows Tab; inside a field's entry it is the field's.
	const int32 changes = fDesktop->AccessibilityChanges();
	// Four check boxes come before the Width field, so the fifth Tab lands on it.
	for (int i = 0; i < 5; i++)
		fDesktop->Script().Key("\t");
	ASSERT_EQ(fDesktop->Play(), B_OK);
	EXPECT_GT(fDesktop->AccessibilityChanges(), changes);
	tree = fDesktop->AccessibilityTree(token);
	// The name must match to the letter, with the two spaces inside and the one at the end.
	const AccessibleElement* width
	    = FindElement(tree->root, AccessibleRole::TextField, "Text box default:  Width ");
	ASSERT_NE(width, nullptr);
	EXPECT_EQ(tree->focus, width->id);
	EXPECT_NE(width->states & kAccessibleFocused, 0u);

	// An action the element does not offer does nothing; toggle and press do
	// what a click would.
	const AccessibleElement* confirm
	    = FindElement(tree->root, AccessibleRole::CheckBox, "Confirm when remove a data");
	ASSERT_NE(confirm, nullptr);
	// Ids are kept instead of pointers because each action is checked in a freshly fetched tree,
	// where the same element is found again by its id.
	const int64 confirmId = confirm->id;
	const int64 okId = FindElement(tree->root, AccessibleRole::Button, "OK")->id;
	// A check box offers toggle but not press. The call still reports B_OK, so the unchanged state
	// is what shows that nothing happened.
	Act(token, confirmId, kAccessiblePress);
	EXPECT_EQ(find_accessible(fDesktop->AccessibilityTree(token)->root, confirmId)->states
	        & kAccessibleChecked,
	    0u);
	Act(token, confirmId, kAccessibleToggle);
	EXPECT_NE(find_accessible(fDesktop->AccessibilityTree(token)->root, confirmId)->states
	        & kAccessibleChecked,
	    0u);
	Act(token, okId, kAccessiblePress);
	EXPECT_FALSE(fDesktop->FindWindow("Clipfen Preferences").has_value());
	EXPECT_TRUE(clipfen_settings().removeConfirm);

	// Closing the program before reading the file extends the check from the setting in memory to
	// the one that was saved.
	EXPECT_EQ(CloseAndWait(), 1);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	// Starts as false, so a true at the end can only have come from the file.
	bool removeConfirm = false;
	EXPECT_EQ(file->FindBool("removeConfirm", &removeConfirm), B_OK);
	EXPECT_TRUE(removeConfirm);
}

TEST_F(AccessibilityTest, TheRemovalAlertIsAnAlertWithItsMessageAndButtons)
{
	Start();
	clipfen_settings().textOpt = false;
	// Must be set before the click, because this is what makes the removal ask first.
	clipfen_settings().removeConfirm = true;
	ASSERT_TRUE(DropText("keep me", 10, 10));
	fDesktop->Script().Click(OnBoard(40, 40), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(fDesktop->Play(), B_OK);
	// Looked up by its modal type and not by a title, as the preferences are.
	std::optional<HeadlessWindowInfo> alert = fDesktop->FindWindow(DesktopWindowType::Modal);
	ASSERT_TRUE(alert.has_value());

	std::shared_ptr<const AccessibleTree> tree = Tree(alert->token);
	ASSERT_NE(tree, nullptr);
	const std::string message = "Removing. Are you sure ?";
	EXPECT_EQ(tree->root.role, AccessibleRole::Alert);
	EXPECT_EQ(tree->root.name, message);
	EXPECT_NE(FindElement(tree->root, AccessibleRole::StaticText, message), nullptr);
	std::vector<std::string> buttons;
	for (const AccessibleElement* button : All(*tree, AccessibleRole::Button))
		buttons.push_back(button->name);
	EXPECT_EQ(buttons, (std::vector<std::string> {"CANCEL", "OK"}));

	Act(alert->token, FindElement(tree->root, AccessibleRole::Button, "CANCEL")->id,
	    kAccessiblePress);
	EXPECT_FALSE(fDesktop->FindWindow(DesktopWindowType::Modal).has_value());
	// The clipping is still there, so CANCEL closed the alert without removing anything.
	EXPECT_EQ(Clippings().size(), 1u);
}

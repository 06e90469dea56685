// The accessibility tree of a window: BView's and BWindow's descriptions,
// gathering and publishing the tree, and the actions tools ask for.
#include <Window.h>

#include <Accessibility.h>
#include <Desktop.h>
#include <Message.h>
#include <TokenRegistry.h>
#include <View.h>

#include <mutex>
#include <utility>

namespace {

// A view's element id: its handler token, with room for the parts it adds.
// The window is 0.
int64 ViewElementId(const BView* view)
{
	return (int64(view->Token()) + 1) << 8;
}

int32 ViewTokenOf(int64 id)
{
	return int32((id >> 8) - 1);
}

// Gives the parts a view added (and theirs) the ids after the view's, in
// tree order; parts past the 255th are left out.
void NumberParts(int64 viewId, AccessibleElement* element, int64* next)
{
	auto& parts = element->children;
	for (size_t i = 0; i < parts.size(); i++) {
		if (*next > 0xff) {
			parts.resize(i);
			return;
		}
		parts[i].id = viewId | (*next)++;
		NumberParts(viewId, &parts[i], next);
	}
}

void NumberParts(AccessibleElement* element)
{
	int64 next = 1;
	NumberParts(element->id, element, &next);
}

} // namespace

std::shared_ptr<const AccessibleTree> published_tree(WindowAccessibility& accessibility)
{
	std::lock_guard guard(accessibility.lock);
	return accessibility.tree;
}

const AccessibleElement* find_accessible(const AccessibleElement& root, int64 id)
{
	if (root.id == id)
		return &root;
	for (const AccessibleElement& child : root.children) {
		if (const AccessibleElement* found = find_accessible(child, id))
			return found;
	}
	return nullptr;
}

void BView::GetAccessibleDescription(AccessibleElement*) const
{
}

bool BView::PerformAccessibleAction(const std::string& action)
{
	if (action != kAccessibleFocus || (Flags() & B_NAVIGABLE) == 0)
		return false;
	MakeFocus(true);
	return true;
}

void BWindow::GetAccessibleDescription(AccessibleElement* root) const
{
	root->role = fType == B_MODAL_WINDOW ? AccessibleRole::Dialog : AccessibleRole::Window;
	if (fType == B_MODAL_WINDOW)
		root->states |= kAccessibleModal;
	root->name = fTitle;
}

void BWindow::DescribeChildren(
    const BView* view, AccessibleElement* parent, AccessibleTree* tree) const
{
	for (const BView* child : view->fChildren) {
		if (child->fHidden)
			continue;
		AccessibleElement element;
		child->GetAccessibleDescription(&element);
		if (element.role == AccessibleRole::None) {
			// Not described: its children stand in its place.
			DescribeChildren(child, parent, tree);
			continue;
		}
		element.id = ViewElementId(child);
		const BPoint offset = child->WindowOffset();
		element.frame = child->Bounds().OffsetByCopy(offset.x, offset.y);
		NumberParts(&element);
		if ((child->fFlags & B_NAVIGABLE) != 0)
			element.states |= kAccessibleFocusable;
		if (fFocus != nullptr
		    && (fFocus == child || (element.leaf && child->IsAncestorOf(fFocus)))) {
			element.states |= kAccessibleFocused;
			tree->focus = element.id;
		}
		if (!element.leaf)
			DescribeChildren(child, &element, tree);
		parent->children.push_back(std::move(element));
	}
}

void BWindow::PublishAccessibility()
{
	if (!fAccessibility->wanted.load(std::memory_order_relaxed))
		return;
	// Views added unseen change no frame; their tree goes out once the
	// window has no message waiting, so that views added over many short
	// turns (a board built in steps) are gathered once, not after each.
	if (fAccessibilityUnseen && !HasQueuedMessages())
		fAccessibilityStale = true;
	if (!fAccessibilityStale && fPublishedFocus == fFocus)
		return;
	fAccessibilityStale = false;
	fAccessibilityUnseen = false;
	fPublishedFocus = fFocus;

	auto tree = std::make_shared<AccessibleTree>();
	GetAccessibleDescription(&tree->root);
	tree->root.id = 0;
	tree->root.frame = Bounds();
	NumberParts(&tree->root);
	if (!fTopView->fHidden)
		DescribeChildren(fTopView, &tree->root, tree.get());
	{
		std::lock_guard guard(fAccessibility->lock);
		if (fAccessibility->tree != nullptr && *fAccessibility->tree == *tree)
			return;
		fAccessibility->tree = std::move(tree);
	}
	if (Desktop* desktop = Desktop::Current(); desktop != nullptr && fShownOnce)
		desktop->AccessibilityChanged(LooperToken());
}

void BWindow::PerformAccessibleAction(const BMessage& message)
{
	int64 id = -1;
	const char* action = nullptr;
	if (message.FindInt64("element", &id) != B_OK || message.FindString("action", &action) != B_OK
	    || (id & 0xff) != 0 || id <= 0)
		return;
	// The token names a handler of this window only while the handler is
	// in it; this window's handlers are deleted only on this thread.
	BHandler* handler = nullptr;
	{
		std::lock_guard guard(TokenRegistry::Mutex());
		handler = TokenRegistry::Handler(ViewTokenOf(id));
		if (handler != nullptr && handler->Looper() != this)
			handler = nullptr;
	}
	auto* view = dynamic_cast<BView*>(handler);
	if (view == nullptr || view->Window() != this || !AcceptsInput())
		return;
	view->PerformAccessibleAction(action);
	fAccessibilityStale = true;
}

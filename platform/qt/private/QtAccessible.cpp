/*
 * Answers accessibility queries about a window from an indexed, immutable tree and turns the
 * difference between two trees into Qt events. KitAccessible holds just a tree pointer and an
 * element id, and looks the element up through AccessibleWindowTree on each query, so it needs no
 * refresh when the tree is replaced. AccessibleWindowTree makes these objects on demand, keeps one
 * per id and deletes them through Qt's cache. Update must swap the tree and its index together,
 * because the index points into the tree's elements. Event delivery can call back into these
 * classes, so Update gathers interfaces and ids into vectors before it announces anything.
 */
#include "QtAccessible.h"

#include <DesktopEvents.h>
#include <Message.h>
#include <Messenger.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QAccessibleTextInterface>
#include <QAccessibleValueInterface>
#include <QGuiApplication>
#include <QRect>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QAccessible::Role QtRole(AccessibleRole role)
{
	// There is no default case, so a compiler that checks switches over enums can point out a role
	// added later without a mapping.
	switch (role) {
	case AccessibleRole::None:
	case AccessibleRole::Pane:
		return QAccessible::Pane;
	case AccessibleRole::Window:
		return QAccessible::Window;
	case AccessibleRole::Dialog:
		return QAccessible::Dialog;
	case AccessibleRole::Alert:
		return QAccessible::AlertMessage;
	case AccessibleRole::List:
		return QAccessible::List;
	case AccessibleRole::Text:
	case AccessibleRole::TextField:
		return QAccessible::EditableText;
	case AccessibleRole::StaticText:
		return QAccessible::StaticText;
	case AccessibleRole::CheckBox:
		return QAccessible::CheckBox;
	case AccessibleRole::Button:
		return QAccessible::PushButton;
	case AccessibleRole::ColorChooser:
		return QAccessible::ColorChooser;
	}
	return QAccessible::NoRole;
}

// Flags not set here stay clear. KitAccessible::state adds the active and invisible flags, which
// come from the QWindow and not from the element.
QAccessible::State QtState(uint32 states)
{
	QAccessible::State state;
	state.focusable = (states & kAccessibleFocusable) != 0;
	state.focused = (states & kAccessibleFocused) != 0;
	state.checkable = (states & kAccessibleCheckable) != 0;
	state.checked = (states & kAccessibleChecked) != 0;
	state.editable = (states & kAccessibleEditable) != 0;
	state.readOnly = (states & kAccessibleReadOnly) != 0;
	state.multiLine = (states & kAccessibleMultiLine) != 0;
	state.defaultButton = (states & kAccessibleDefault) != 0;
	state.disabled = (states & kAccessibleDisabled) != 0;
	state.modal = (states & kAccessibleModal) != 0;
	return state;
}

// Decides three things that have to agree: whether an element offers the text interface, whether
// its Value is its text, and whether Announce reports text changes.
bool HasText(AccessibleRole role)
{
	return role == AccessibleRole::Text || role == AccessibleRole::TextField
	    || role == AccessibleRole::StaticText;
}

// The kit's action names and Qt's.
struct ActionName {
	const char* kit;
	// A function and not a string, so the QString is fetched when the table is used and not while
	// it is being initialised.
	const QString& (*qt)();
};
// Read in both directions: actionNames turns kit names into Qt's, doAction turns Qt's back. A kit
// action without a row here is not listed to tools and cannot be invoked by them.
const ActionName kActionNames[] = {
    {kAccessiblePress, &QAccessibleActionInterface::pressAction},
    {kAccessibleToggle, &QAccessibleActionInterface::toggleAction},
    {kAccessibleFocus, &QAccessibleActionInterface::setFocusAction},
};

} // namespace

// One element of a kit window's tree (the root, id 0, is the window). It
// reads the element from the tree at every call, so it always tells the
// tree published last.
class KitAccessible final : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleTextInterface,
                            public QAccessibleValueInterface {
public:
	KitAccessible(AccessibleWindowTree* tree, int64 id) : fTree(tree), fId(id) { }

	int64 Id() const { return fId; }
	// Null when the current tree lacks the id, which for the root means that no tree has been
	// taken yet. The pointer leads into that tree, so look it up again after an Update.
	const AccessibleElement* Element() const { return fTree->Element(fId); }

	// QAccessibleInterface.
	bool isValid() const override { return fId == 0 || Element() != nullptr; }
	QObject* object() const override { return fId == 0 ? fTree->Window() : nullptr; }
	QWindow* window() const override { return fTree->Window(); }
	// Only the root answers, for the whole window. Id 0 is the root itself and -1 means no tree,
	// so only a focus above 0 names an element inside the window.
	QAccessibleInterface* focusChild() const override
	{
		if (fId != 0)
			return nullptr;
		int64 focus = fTree->Focus();
		return focus > 0 ? fTree->Interface(focus) : nullptr;
	}
	QAccessibleInterface* childAt(int x, int y) const override
	{
		const AccessibleElement* element = Element();
		if (element == nullptr)
			return nullptr;
		// Backwards, so that where siblings overlap the later one wins. Only direct children are
		// tested; the result may have a child of its own at the point.
		for (auto it = element->children.rbegin(); it != element->children.rend(); ++it) {
			if (ScreenRect(it->frame).contains(x, y))
				return fTree->Interface(it->id);
		}
		return nullptr;
	}
	QAccessibleInterface* parent() const override
	{
		// The root hangs below the application's interface, which joins the window to the rest of
		// the accessible hierarchy.
		if (fId == 0)
			return QAccessible::queryAccessibleInterface(qApp);
		int64 parent = fTree->ParentOf(fId);
		return parent >= 0 ? fTree->Interface(parent) : nullptr;
	}
	QAccessibleInterface* child(int index) const override
	{
		const AccessibleElement* element = Element();
		if (element == nullptr || index < 0 || size_t(index) >= element->children.size())
			return nullptr;
		return fTree->Interface(element->children[size_t(index)].id);
	}
	int childCount() const override
	{
		const AccessibleElement* element = Element();
		return element != nullptr ? int(element->children.size()) : 0;
	}
	int indexOfChild(const QAccessibleInterface* child) const override
	{
		// The child may be any interface Qt knows, so its class, its tree and its parent are
		// checked first. IndexOf alone would return a position even for an element below another
		// parent.
		const auto* kitChild = dynamic_cast<const KitAccessible*>(child);
		if (kitChild == nullptr || kitChild->fTree != fTree
		    || fTree->ParentOf(kitChild->fId) != fId)
			return -1;
		return fTree->IndexOf(kitChild->fId);
	}
	QString text(QAccessible::Text which) const override
	{
		// Until a tree arrives the root answers from the QWindow, here with its title; rect and
		// role do likewise. An element that is missing gets an empty answer.
		const AccessibleElement* element = Element();
		if (element == nullptr)
			return fId == 0 ? fTree->Window()->title() : QString();
		switch (which) {
		case QAccessible::Name:
			return QString::fromStdString(element->name);
		case QAccessible::Description:
			return QString::fromStdString(element->description);
		case QAccessible::Value:
			// For text roles the value is the text itself, and the element's value field is not
			// consulted.
			if (HasText(element->role))
				return WholeText();
			return QString::fromStdString(element->value);
		default:
			return QString();
		}
	}
	void setText(QAccessible::Text, const QString&) override { }
	QRect rect() const override
	{
		const AccessibleElement* element = Element();
		if (element == nullptr)
			return fId == 0 ? fTree->Window()->geometry() : QRect();
		return ScreenRect(element->frame);
	}
	QAccessible::Role role() const override
	{
		const AccessibleElement* element = Element();
		if (element == nullptr)
			return fId == 0 ? QAccessible::Window : QAccessible::NoRole;
		return QtRole(element->role);
	}
	QAccessible::State state() const override
	{
		const AccessibleElement* element = Element();
		QAccessible::State state
		    = element != nullptr ? QtState(element->states) : QAccessible::State();
		if (fId == 0)
			state.active = fTree->Window()->isActive();
		// Applied to each element and not just the root, since nothing inside a hidden window can
		// be seen.
		if (!fTree->Window()->isVisible())
			state.invisible = true;
		return state;
	}
	// The result travels as void*, and each base class sits at its own address within the object.
	// The cast to the exact interface asked for is therefore essential: returning plain `this`
	// would give the caller a pointer to the wrong base. Null tells Qt that the element lacks the
	// ability.
	void* interface_cast(QAccessible::InterfaceType type) override
	{
		const AccessibleElement* element = Element();
		if (element == nullptr)
			return nullptr;
		switch (type) {
		case QAccessible::ActionInterface:
			return element->actions.empty() ? nullptr
			                                : static_cast<QAccessibleActionInterface*>(this);
		case QAccessible::TextInterface:
			return HasText(element->role) ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
		case QAccessible::ValueInterface:
			return element->values.empty() ? nullptr
			                               : static_cast<QAccessibleValueInterface*>(this);
		default:
			return nullptr;
		}
	}

	// QAccessibleActionInterface.
	QStringList actionNames() const override
	{
		QStringList names;
		if (const AccessibleElement* element = Element()) {
			for (const std::string& action : element->actions) {
				for (const ActionName& name : kActionNames) {
					if (action == name.kit)
						names << name.qt();
				}
			}
		}
		return names;
	}
	// Posts the kit's name for the action; a name that is not in the table does nothing.
	void doAction(const QString& actionName) override
	{
		for (const ActionName& name : kActionNames) {
			if (actionName == name.qt())
				fTree->PostAction(fId, name.kit);
		}
	}
	QStringList keyBindingsForAction(const QString&) const override { return {}; }

	// QAccessibleTextInterface: the whole text, with no selection or caret
	// of its own to report.
	void selection(int, int* startOffset, int* endOffset) const override
	{
		*startOffset = 0;
		*endOffset = 0;
	}
	int selectionCount() const override { return 0; }
	void addSelection(int, int) override { }
	void removeSelection(int) override { }
	void setSelection(int, int, int) override { }
	int cursorPosition() const override { return 0; }
	void setCursorPosition(int) override { }
	// Offsets count QString's UTF-16 units, as characterCount does, not the bytes of the kit's
	// UTF-8. A negative or too large end means the end of the text, and an end before the start
	// gives an empty string. For "hello", (1, 3) gives "el", (1, -1) gives "ello" and (4, 2) gives
	// nothing.
	QString text(int startOffset, int endOffset) const override
	{
		const QString& whole = WholeText();
		startOffset = std::clamp(startOffset, 0, int(whole.size()));
		if (endOffset < 0 || endOffset > whole.size())
			endOffset = int(whole.size());
		return whole.mid(startOffset, std::max(0, endOffset - startOffset));
	}
	int characterCount() const override { return int(WholeText().size()); }
	QRect characterRect(int) const override { return {}; }
	int offsetAtPoint(const QPoint&) const override { return -1; }
	void scrollToSubstring(int, int) override { }
	QString attributes(int, int* startOffset, int* endOffset) const override
	{
		*startOffset = 0;
		*endOffset = characterCount();
		return {};
	}

	// QAccessibleValueInterface: the values packed into one number, as a
	// colour's red, green and blue are.
	QVariant currentValue() const override
	{
		// The first value ends up in the highest byte: 255, 128, 0 packs to 0xFF8000, which is
		// 16744448. Only the low eight bits of each value are kept.
		qint64 packed = 0;
		if (const AccessibleElement* element = Element()) {
			for (const AccessibleValue& value : element->values)
				packed = (packed << 8) | (value.value & 0xff);
		}
		return packed;
	}
	void setCurrentValue(const QVariant&) override { }
	QVariant maximumValue() const override
	{
		const AccessibleElement* element = Element();
		size_t count = element != nullptr ? element->values.size() : 0;
		// Eight bits for each value, matching currentValue: three values give 16777215, and none
		// gives 0.
		return (qint64(1) << (8 * count)) - 1;
	}
	QVariant minimumValue() const override { return 0; }
	QVariant minimumStepSize() const override { return 1; }

private:
	// Frames are relative to the window's content, so its screen position is added. Rounding
	// outwards covers partly touched pixels, and QRect's two-point constructor includes both
	// corners: with the window at x 100, a frame from 10.2 to 19.5 spans 110 to 120, a width of
	// 11.
	QRect ScreenRect(BRect frame) const
	{
		const QPoint origin = fTree->Window()->geometry().topLeft();
		return QRect(origin + QPoint(int(std::floor(frame.left)), int(std::floor(frame.top))),
		    origin + QPoint(int(std::ceil(frame.right)), int(std::ceil(frame.bottom))));
	}
	// The element's text, converted once for each tree it comes from.
	const QString& WholeText() const
	{
		const AccessibleElement* element = Element();
		if (element != fConvertedFrom) {
			fConvertedFrom = element;
			fConverted = element != nullptr ? QString::fromStdString(element->text) : QString();
		}
		return fConverted;
	}

	// Not owned. The tree deletes its interfaces in its destructor, so this pointer stays good for
	// as long as the interface lives.
	AccessibleWindowTree* fTree;
	int64 fId;
	mutable const AccessibleElement* fConvertedFrom = nullptr;
	mutable QString fConverted;
};

AccessibleWindowTree::AccessibleWindowTree(
    QWindow* window, int32 token, std::shared_ptr<WindowAccessibility> accessibility)
    : fWindow(window), fToken(token), fAccessibility(std::move(accessibility))
{
}

AccessibleWindowTree::~AccessibleWindowTree()
{
	// The pointers are copied out and the map emptied before the first deletion, so the map never
	// holds a deleted interface. Registered interfaces belong to Qt's cache and must be deleted
	// through it, not with delete.
	std::vector<KitAccessible*> interfaces;
	for (auto& [id, interface] : fInterfaces)
		interfaces.push_back(interface);
	fInterfaces.clear();
	for (KitAccessible* interface : interfaces)
		QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
}

void AccessibleWindowTree::Want()
{
	if (fWanted || fAccessibility == nullptr)
		return;
	fWanted = true;
	// Set before the request is sent, so that the window finds the flag set when it handles the
	// message.
	fAccessibility->wanted.store(true);
	BMessage request(kDesktopAccessibilityRequest);
	BMessenger::ForTokens(fToken, -1).SendMessage(&request);
}

QAccessibleInterface* AccessibleWindowTree::Root()
{
	// Being asked for the root is the sign that somebody is reading the window, so publishing
	// starts here and not when the window is made.
	Want();
	if (auto found = fInterfaces.find(0); found != fInterfaces.end())
		return found->second;
	// Registered with the window as its object, so that Qt's cache hands
	// it out for the window from now on. (No interface factory: Qt runs
	// its clean-up of factories when the application object goes, which in
	// a process that keeps the application until exit comes after the
	// factory list itself is gone.)
	auto* root = new KitAccessible(this, 0);
	QAccessible::registerAccessibleInterface(root);
	fInterfaces[0] = root;
	return root;
}

QAccessibleInterface* AccessibleWindowTree::Interface(int64 id)
{
	if (id == 0)
		return Root();
	if (auto found = fInterfaces.find(id); found != fInterfaces.end())
		return found->second;
	// An id outside the current tree gets no interface, so a stale id cannot bring back an element
	// that has gone.
	if (fIndex.count(id) == 0)
		return nullptr;
	auto* interface = new KitAccessible(this, id);
	QAccessible::registerAccessibleInterface(interface);
	fInterfaces[id] = interface;
	return interface;
}

const AccessibleElement* AccessibleWindowTree::Element(int64 id) const
{
	auto found = fIndex.find(id);
	return found != fIndex.end() ? found->second.element : nullptr;
}

int64 AccessibleWindowTree::ParentOf(int64 id) const
{
	auto found = fIndex.find(id);
	return found != fIndex.end() ? found->second.parent : -1;
}

int AccessibleWindowTree::IndexOf(int64 id) const
{
	auto found = fIndex.find(id);
	return found != fIndex.end() ? found->second.index : -1;
}

void AccessibleWindowTree::PostAction(int64 id, const std::string& action) const
{
	BMessage message(kDesktopAccessibleAction);
	message.AddInt64("element", id);
	message.AddString("action", action);
	BMessenger::ForTokens(fToken, -1).SendMessage(&message);
}

// Walks the tree depth first, recording each element's parent and its position among its siblings:
// the root's second child gets the root's id and index 1. Entries point into the tree, which must
// outlive the index. Should an id occur twice, the one visited later replaces the earlier.
void AccessibleWindowTree::AddToIndex(
    const AccessibleElement& element, int64 parent, int position, Index* into)
{
	(*into)[element.id] = Entry {&element, parent, position};
	int childIndex = 0;
	for (const AccessibleElement& child : element.children)
		AddToIndex(child, element.id, childIndex++, into);
}

void AccessibleWindowTree::Delete(KitAccessible* interface)
{
	// The map entry goes first, because the id is read from the interface that the next call
	// destroys.
	fInterfaces.erase(interface->Id());
	QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
}

void AccessibleWindowTree::Update()
{
	if (fAccessibility == nullptr)
		return;
	std::shared_ptr<const AccessibleTree> tree = published_tree(*fAccessibility);
	// The same pointer means the same tree, so a repeated notice costs nothing.
	if (tree == nullptr || tree == fTree)
		return;
	// Built aside while fIndex still describes the old tree, so that queries made during the
	// announcements below find the elements that are leaving.
	Index index;
	AddToIndex(tree->root, -1, 0, &index);
	// With no tool listening the events are skipped, but the tree is still swapped and interfaces
	// of vanished elements are still deleted.
	const bool announce = QAccessible::isActive();

	// Elements that went are announced while the tree still holds them.
	std::vector<KitAccessible*> gone;
	for (auto& [id, interface] : fInterfaces) {
		// The root is exempt, as it stands for the window and goes only with it.
		if (id != 0 && index.count(id) == 0)
			gone.push_back(interface);
	}
	for (KitAccessible* interface : gone) {
		if (announce) {
			QAccessibleEvent event(interface, QAccessible::ObjectDestroyed);
			QAccessible::updateAccessibility(&event);
		}
		Delete(interface);
	}

	// Keeps the old tree alive to the end of this method: the entries in beforeIndex point into
	// it, and Announce compares against them.
	std::shared_ptr<const AccessibleTree> before = std::exchange(fTree, tree);
	Index beforeIndex = std::exchange(fIndex, std::move(index));
	// The bridge may have asked for the parent of an element that went,
	// gone too, while it was told.
	gone.clear();
	for (auto& [id, interface] : fInterfaces) {
		if (id != 0 && fIndex.count(id) == 0)
			gone.push_back(interface);
	}
	for (KitAccessible* interface : gone)
		Delete(interface);
	if (!announce)
		return;

	// Announcing calls into the bridge, which may ask for more interfaces
	// (and so add to fInterfaces) meanwhile.
	std::vector<KitAccessible*> kept;
	// Only elements in both trees can be compared. With the first tree beforeIndex is empty, so
	// nothing is kept and the root's children are announced as new instead.
	for (auto& [id, interface] : fInterfaces) {
		if (beforeIndex.count(id) != 0)
			kept.push_back(interface);
	}
	for (KitAccessible* interface : kept) {
		Announce(interface, *beforeIndex.at(interface->Id()).element,
		    *fIndex.at(interface->Id()).element);
	}
	// New elements are announced to a parent a tool has seen.
	std::vector<int64> created;
	// When a whole group appears, its children are normally left out, because the group has no
	// interface yet unless the bridge has already asked for it. The root's parent is -1, which is
	// never in the map, so the root is not announced as created.
	for (const auto& [id, entry] : fIndex) {
		if (beforeIndex.count(id) == 0 && fInterfaces.count(entry.parent) != 0)
			created.push_back(id);
	}
	for (int64 id : created) {
		QAccessibleEvent event(Interface(id), QAccessible::ObjectCreated);
		QAccessible::updateAccessibility(&event);
	}
	// With no earlier tree this is -1, so a focus already present in the first tree is announced
	// too.
	const int64 focusBefore = before != nullptr ? before->focus : -1;
	if (fTree->focus > 0 && fTree->focus != focusBefore && fWindow->isActive()) {
		QAccessibleEvent event(Interface(fTree->focus), QAccessible::Focus);
		QAccessible::updateAccessibility(&event);
	}
}

// Runs after the swap, so a tool that queries the interface while handling an event reads the new
// state.
void AccessibleWindowTree::Announce(
    KitAccessible* interface, const AccessibleElement& before, const AccessibleElement& after) const
{
	// The exclusive or leaves the bits that differ. The event says which states changed, not their
	// new values: unchecking a box also sends checked as true, and the tool reads the result from
	// state(). Focus is announced by Update instead.
	const uint32 changed = before.states ^ after.states;
	if ((changed & (kAccessibleChecked | kAccessibleDisabled)) != 0) {
		QAccessible::State states;
		states.checked = (changed & kAccessibleChecked) != 0;
		states.disabled = (changed & kAccessibleDisabled) != 0;
		QAccessibleStateChangeEvent event(interface, states);
		QAccessible::updateAccessibility(&event);
	}
	if (before.name != after.name) {
		QAccessibleEvent event(interface, QAccessible::NameChanged);
		QAccessible::updateAccessibility(&event);
	}
	if (before.description != after.description) {
		QAccessibleEvent event(interface, QAccessible::DescriptionChanged);
		QAccessible::updateAccessibility(&event);
	}
	if (before.text != after.text && HasText(after.role)) {
		// The whole text is replaced: tools are told of the old text removed
		// and the new one inserted.
		if (!before.text.empty()) {
			// Removal comes before insertion, both at offset 0: "ab" becoming "abc" is told as
			// "ab" removed, then "abc" inserted. An empty side sends no event.
			QAccessibleTextRemoveEvent event(interface, 0, QString::fromStdString(before.text));
			QAccessible::updateAccessibility(&event);
		}
		if (!after.text.empty()) {
			QAccessibleTextInsertEvent event(interface, 0, QString::fromStdString(after.text));
			QAccessible::updateAccessibility(&event);
		}
	}
	// An element left without values no longer offers the value interface, so there is no number
	// to report. Otherwise currentValue already packs the new values, as it looks the element up
	// in the new tree.
	if (before.values != after.values && !after.values.empty()) {
		QAccessibleValueChangeEvent event(
		    interface, static_cast<QAccessibleValueInterface*>(interface)->currentValue());
		QAccessible::updateAccessibility(&event);
	}
}

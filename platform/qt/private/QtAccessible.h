// QtAccessible: a kit window's accessibility tree as Qt's accessibility
// interfaces, which Qt's bridge (AT-SPI on Linux) hands to screen readers.
//
// Model: Qt's thread only. The tree reads the tree the kit window published
// (Accessibility.h), a copy shared under the holder's short lock, and never
// touches a view; an action is posted to the window as a message. An
// element's interface is made when Qt first asks for it, registered in Qt's
// cache, and deleted when the element leaves the tree or the window goes;
// the window's own interface (the root) is the QWindow's. Update takes the
// newly published tree and announces what changed against the one before:
// elements that came and went, the focus, checked and enabled states, names,
// texts and values.
#pragma once

#include <Accessibility.h>

#include <memory>
#include <unordered_map>

class QAccessibleInterface;
class QWindow;
class KitAccessible;

class AccessibleWindowTree {
public:
	AccessibleWindowTree(
	    QWindow* window, int32 token, std::shared_ptr<WindowAccessibility> accessibility);
	~AccessibleWindowTree();
	AccessibleWindowTree(const AccessibleWindowTree&) = delete;
	AccessibleWindowTree& operator=(const AccessibleWindowTree&) = delete;

	// Asks the kit window to publish its tree, from now on after every
	// change; the first call only.
	void Want();
	// The window's interface, made and registered in Qt's cache on first
	// use; it asks for the tree.
	QAccessibleInterface* Root();
	// The interface of an element in the tree (0: the window's), or null.
	QAccessibleInterface* Interface(int64 id);
	// The tree has changed: announce the difference.
	void Update();

	// For the interfaces.
	const AccessibleElement* Element(int64 id) const;
	int64 ParentOf(int64 id) const;
	int IndexOf(int64 id) const;
	int64 Focus() const { return fTree != nullptr ? fTree->focus : -1; }
	QWindow* Window() const { return fWindow; }
	void PostAction(int64 id, const std::string& action) const;

private:
	struct Entry {
		const AccessibleElement* element = nullptr;
		int64 parent = -1;
		int index = 0;
	};
	using Index = std::unordered_map<int64, Entry>;
	static void AddToIndex(
	    const AccessibleElement& element, int64 parent, int position, Index* into);
	void Announce(KitAccessible* interface, const AccessibleElement& before,
	    const AccessibleElement& after) const;
	void Delete(KitAccessible* interface);

	QWindow* fWindow;
	int32 fToken;
	std::shared_ptr<WindowAccessibility> fAccessibility;
	bool fWanted = false;
	std::shared_ptr<const AccessibleTree> fTree;
	Index fIndex;
	std::unordered_map<int64, KitAccessible*> fInterfaces; // the root is id 0
};

// Accessibility: what screen readers and other assistive tools are told about
// a window and its views (kit extension).
//
// Model: a view describes itself (BView::GetAccessibleDescription) on its
// window's thread with the window locked. While a desktop wants them, the
// window gathers the descriptions of its view tree into an AccessibleTree
// after each batch of messages that painted or moved the focus (every change
// a user can see is painted), and after views were added unseen (covered)
// once no message waits in its queue, and publishes it in the window's
// WindowAccessibility under that holder's short lock; then it tells the
// desktop (Desktop::AccessibilityChanged). The desktop reads the published
// tree on its own thread and never touches a view. What a tool asks a view
// to do comes back as a kDesktopAccessibleAction message, handled on the
// window's thread. A published tree is never changed: a new one replaces it.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum class AccessibleRole : uint8 {
	None, // not described: the view's described children stand in its place
	Window,
	Dialog,
	Alert,
	Pane,
	List,
	Text, // a text to read, editable or not
	StaticText,
	CheckBox,
	TextField,
	Button,
	ColorChooser,
};

enum AccessibleState : uint32 {
	kAccessibleFocusable = 1 << 0,
	kAccessibleFocused = 1 << 1,
	kAccessibleCheckable = 1 << 2,
	kAccessibleChecked = 1 << 3,
	kAccessibleEditable = 1 << 4,
	kAccessibleReadOnly = 1 << 5,
	kAccessibleMultiLine = 1 << 6,
	kAccessibleDefault = 1 << 7, // the window's default button
	kAccessibleDisabled = 1 << 8,
	kAccessibleModal = 1 << 9,
};

// The actions a description may offer.
inline constexpr const char* kAccessiblePress = "press";
inline constexpr const char* kAccessibleToggle = "toggle";
inline constexpr const char* kAccessibleFocus = "focus";

struct AccessibleValue {
	std::string name;
	int32 value = 0;
	bool operator==(const AccessibleValue&) const = default;
};

struct AccessibleElement {
	// Given by the window: stable for as long as the view is in it.
	int64 id = -1;
	AccessibleRole role = AccessibleRole::None;
	std::string name;
	std::string description;
	std::string text; // the whole text of a text or a field
	std::string value; // the value in words, for a control that has one
	std::vector<AccessibleValue> values; // the numbers behind it
	uint32 states = 0;
	std::vector<std::string> actions;
	BRect frame; // window coordinates
	// The view's child views are drawn as part of it and not described.
	bool leaf = false;
	// Parts the view adds itself (the static texts it draws) come first,
	// then its described child views.
	std::vector<AccessibleElement> children;

	bool operator==(const AccessibleElement&) const = default;
};

struct AccessibleTree {
	AccessibleElement root; // the window
	int64 focus = -1; // the element that holds the keyboard focus
	bool operator==(const AccessibleTree&) const = default;
};

// Shared between a window (which publishes) and the desktop (which asks for
// trees and reads them).
struct WindowAccessibility {
	// Set by the desktop while a tool may ask; the window then publishes
	// after each change. The desktop also posts kDesktopAccessibilityRequest
	// so that the first tree comes at once.
	std::atomic<bool> wanted {false};
	std::mutex lock;
	std::shared_ptr<const AccessibleTree> tree; // under lock
};

// The published tree, or null when none was published yet.
std::shared_ptr<const AccessibleTree> published_tree(WindowAccessibility& accessibility);
// The element with the id in the tree, or null.
const AccessibleElement* find_accessible(const AccessibleElement& root, int64 id);

// The messages a desktop posts to a window's looper, and their fields.
//
// Pointer messages (B_MOUSE_DOWN, B_MOUSE_UP, B_MOUSE_MOVED):
//   "where"        BPoint  window content coordinates
//   "screen_where" BPoint  screen coordinates
//   "buttons"      int32   B_PRIMARY_MOUSE_BUTTON | ... (the state after the event)
//   "modifiers"    int32   B_SHIFT_KEY | ...
//   "clicks"       int32   1 for a single click, 2 for a double click (downs only)
//   "when"         int64   the desktop clock, microseconds
// Key messages (B_KEY_DOWN, B_KEY_UP):
//   "bytes"        string  UTF-8 of the character, or one of the key codes
//                          below (B_ENTER, B_TAB, ...)
//   "key"          int32   the desktop's raw key code (informational)
//   "modifiers"    int32
//   "when"         int64
// kDesktopPointerExited: the pointer left the window's content with no button
//   held; "screen_where" BPoint where it went, when the desktop knows.
// B_WINDOW_RESIZED: "width", "height" floats, the new content frame's
//   Width() and Height() (pixels minus one, as BRect measures).
// B_WINDOW_MOVED: "where" BPoint, the new content left-top in screen coordinates.
// B_WINDOW_ACTIVATED: "active" bool.
// B_QUIT_REQUESTED: the close button.
// kDesktopRedraw: the desktop lost the window's pixels; repaint "frame" (BRect,
//   window coordinates) or everything when it is missing.
// kDesktopAccessibilityRequest: a tool wants the window's accessibility tree
//   (the window publishes it after the current batch).
// kDesktopAccessibleAction: do "action" (string, one the element offers) on
//   "element" (int64, an AccessibleElement id).
// Drops: the translated message (MimeTranslation.h) marked with
//   BMessage::SetDropped(screen point, offset inside the dragged outline).
#pragma once

#include <SupportDefs.h>

constexpr uint32 kDesktopRedraw = FourCC('_', 'R', 'D', 'W');
constexpr uint32 kDesktopPointerExited = FourCC('_', 'P', 'E', 'X');
constexpr uint32 kDesktopAccessibilityRequest = FourCC('_', 'A', 'R', 'Q');
constexpr uint32 kDesktopAccessibleAction = FourCC('_', 'A', 'A', 'C');

// Key codes carried in "bytes".
enum : char {
	B_BACKSPACE = 0x08,
	B_RETURN = 0x0a,
	B_ENTER = 0x0a,
	B_SPACE = 0x20,
	B_TAB = 0x09,
	B_ESCAPE = 0x1b,
	B_LEFT_ARROW = 0x1c,
	B_RIGHT_ARROW = 0x1d,
	B_UP_ARROW = 0x1e,
	B_DOWN_ARROW = 0x1f,
	B_INSERT = 0x05,
	B_DELETE = 0x7f,
	B_HOME = 0x01,
	B_END = 0x04,
	B_PAGE_UP = 0x0b,
	B_PAGE_DOWN = 0x0c,
	B_FUNCTION_KEY = 0x10,
};

// Modifier bits.
enum : uint32 {
	B_SHIFT_KEY = 0x00000001,
	B_COMMAND_KEY = 0x00000002,
	B_CONTROL_KEY = 0x00000004,
	B_CAPS_LOCK = 0x00000008,
	B_OPTION_KEY = 0x00000040,
	B_MENU_KEY = 0x00000080,
};

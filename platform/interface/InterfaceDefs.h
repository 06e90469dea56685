// Constants of the interface kit: resizing modes, view flags, window types
// and flags, workspaces, mouse transits, rectangle tracking, alignment and
// borders. The key codes and modifier bits come from DesktopEvents.h, which
// this header includes, so kit users write only #include <InterfaceDefs.h>.
//
// A resizing mode is one horizontal rule (low four bits) and one vertical
// rule (next four bits). A rule says which of the view's edges keep their
// distance to the same edge of the parent when the parent changes size:
// the left (or none), the right, both (the view stretches), or the centre.
#pragma once

#include <AppDefs.h>
#include <DesktopEvents.h>
#include <GraphicsDefs.h>
#include <SupportDefs.h>

// Resizing modes.
enum : uint32 {
	B_FOLLOW_LEFT = 0x0001,
	B_FOLLOW_RIGHT = 0x0002,
	B_FOLLOW_LEFT_RIGHT = B_FOLLOW_LEFT | B_FOLLOW_RIGHT,
	B_FOLLOW_H_CENTER = 0x0004,
	B_FOLLOW_TOP = 0x0010,
	B_FOLLOW_BOTTOM = 0x0020,
	B_FOLLOW_TOP_BOTTOM = B_FOLLOW_TOP | B_FOLLOW_BOTTOM,
	B_FOLLOW_V_CENTER = 0x0040,
	B_FOLLOW_NONE = 0, // as B_FOLLOW_LEFT | B_FOLLOW_TOP
	B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
	B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
	B_FOLLOW_HORIZONTAL_MASK = 0x000f,
	B_FOLLOW_VERTICAL_MASK = 0x00f0,
};

// View flags.
enum : uint32 {
	B_WILL_DRAW = 0x20000000,
	B_PULSE_NEEDED = 0x10000000,
	B_NAVIGABLE_JUMP = 0x08000000,
	B_FRAME_EVENTS = 0x04000000,
	B_NAVIGABLE = 0x02000000,
	B_SUBPIXEL_PRECISE = 0x01000000,
	B_DRAW_ON_CHILDREN = 0x00800000,
	B_INPUT_METHOD_AWARE = 0x00400000,
	B_FULL_UPDATE_ON_RESIZE = 0x80000000,
};

enum window_type : uint32 {
	B_UNTYPED_WINDOW = 0,
	B_TITLED_WINDOW = 1,
	B_MODAL_WINDOW = 3,
	B_DOCUMENT_WINDOW = 11,
	B_BORDERED_WINDOW = 20,
	B_FLOATING_WINDOW = 21,
	// Kit extension: a small borderless window shown above the others that
	// never takes the focus or any input (pointer input reaches the window
	// below it), for a tooltip.
	B_TOOL_TIP_WINDOW = 40,
};

// Window flags.
enum : uint32 {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_CLOSABLE = 0x00000020,
	B_NOT_ZOOMABLE = 0x00000040,
	B_NOT_MINIMIZABLE = 0x00004000,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_H_RESIZABLE = 0x00000004,
	B_NOT_V_RESIZABLE = 0x00000008,
	B_AVOID_FRONT = 0x00000080,
	B_AVOID_FOCUS = 0x00002000,
	B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
	B_OUTLINE_RESIZE = 0x00001000,
	B_NO_WORKSPACE_ACTIVATION = 0x00000100,
	B_ASYNCHRONOUS_CONTROLS = 0x00080000,
	B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

// Workspaces.
enum : uint32 {
	B_CURRENT_WORKSPACE = 0,
	B_ALL_WORKSPACES = 0xffffffff,
};

// The transit argument of MouseMoved.
enum : uint32 {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW,
	B_EXITED_VIEW,
	B_OUTSIDE_VIEW,
};

// Rectangle tracking.
enum : uint32 {
	B_TRACK_WHOLE_RECT = 0,
	B_TRACK_RECT_CORNER = 1,
};

enum alignment : uint32 {
	B_ALIGN_LEFT,
	B_ALIGN_RIGHT,
	B_ALIGN_CENTER,
};

enum orientation : uint32 {
	B_HORIZONTAL,
	B_VERTICAL,
};

enum border_style : uint32 {
	B_PLAIN_BORDER,
	B_FANCY_BORDER,
	B_NO_BORDER,
};

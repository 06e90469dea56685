// BCursor: a pointer shape a view shows while the pointer is over it
// (BView::SetViewCursor). Only the desktop's system cursors are offered; a
// cursor is a small value that views copy.
#pragma once

#include <SupportDefs.h>

enum BCursorID : uint32 {
	B_CURSOR_ID_SYSTEM_DEFAULT = 1,
	B_CURSOR_ID_RESIZE_NORTH_WEST_SOUTH_EAST = 21,
};

class BCursor {
public:
	explicit constexpr BCursor(BCursorID id) : fID(id) { }
	constexpr BCursorID ID() const { return fID; }

private:
	BCursorID fID;
};

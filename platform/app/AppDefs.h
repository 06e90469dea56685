// Message codes of the kit, mouse buttons and application flags.
#pragma once

#include <SupportDefs.h>

enum : uint32 {
	// Application and looper protocol.
	B_QUIT_REQUESTED = FourCC('_', 'Q', 'R', 'Q'),
	B_READY_TO_RUN = FourCC('_', 'R', 'T', 'R'),
	B_APP_ACTIVATED = FourCC('_', 'A', 'C', 'T'),
	B_NO_REPLY = FourCC('_', 'N', 'R', 'P'),
	B_MESSAGE_NOT_UNDERSTOOD = FourCC('_', 'N', 'U', 'N'),

	// Data transfer.
	B_SIMPLE_DATA = FourCC('D', 'A', 'T', 'A'),
	B_MIME_DATA = FourCC('M', 'I', 'M', 'E'),

	// Input.
	B_MOUSE_DOWN = FourCC('_', 'M', 'D', 'N'),
	B_MOUSE_UP = FourCC('_', 'M', 'U', 'P'),
	B_MOUSE_MOVED = FourCC('_', 'M', 'M', 'V'),
	B_MOUSE_WHEEL_CHANGED = FourCC('_', 'M', 'W', 'C'),
	B_KEY_DOWN = FourCC('_', 'K', 'Y', 'D'),
	B_KEY_UP = FourCC('_', 'K', 'Y', 'U'),
	B_MODIFIERS_CHANGED = FourCC('_', 'M', 'C', 'H'),

	// Windows and views.
	B_WINDOW_ACTIVATED = FourCC('_', 'W', 'A', 'C'),
	B_WINDOW_MOVED = FourCC('_', 'W', 'M', 'V'),
	B_WINDOW_RESIZED = FourCC('_', 'W', 'R', 'S'),
	B_VIEW_MOVED = FourCC('_', 'V', 'M', 'V'),
	B_VIEW_RESIZED = FourCC('_', 'V', 'R', 'S'),
	B_PULSE = FourCC('_', 'P', 'U', 'L'),

	// Clipboard-style editing commands.
	B_CUT = FourCC('C', 'C', 'U', 'T'),
	B_COPY = FourCC('C', 'O', 'P', 'Y'),
	B_PASTE = FourCC('P', 'S', 'T', 'E'),
	B_SELECT_ALL = FourCC('S', 'A', 'L', 'L'),
};

// Mouse buttons, as bits of the "buttons" field.
enum : uint32 {
	B_PRIMARY_MOUSE_BUTTON = 0x01,
	B_SECONDARY_MOUSE_BUTTON = 0x02,
	B_TERTIARY_MOUSE_BUTTON = 0x04,
};

// Application launch flags, as the application's resources give them.
enum : uint32 {
	B_SINGLE_LAUNCH = 0x0,
	B_MULTIPLE_LAUNCH = 0x1,
	B_EXCLUSIVE_LAUNCH = 0x2,
	B_LAUNCH_MASK = 0x3,
	B_BACKGROUND_APP = 0x4,
	B_ARGV_ONLY = 0x8,
};

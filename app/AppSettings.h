// The settings record of the application object.
//
// The preferences window writes it on its own thread when the user presses OK,
// while the main window's thread reads it for drops, removals, notifications
// and the save at shutdown. Each field is atomic, so a read never sees a torn
// value, and the messages the preferences window sends after writing (which
// pass through a looper queue) make every write visible to the board before it
// handles them.
#pragma once

#include <GraphicsDefs.h>

#include <atomic>

struct ClipfenSettings {
	std::atomic<bool> saveData {true};
	std::atomic<bool> textOpt {true};
	std::atomic<bool> enableFontAttr {true};
	std::atomic<bool> removeConfirm {false};
	std::atomic<float> defWidth {150.0f};
	std::atomic<float> defHeight {100.0f};
	std::atomic<rgb_color> bgColor {rgb_color {192, 192, 192, 255}};

	// Every field back to its default.
	void SetDefaults();
};

static_assert(std::atomic<rgb_color>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);

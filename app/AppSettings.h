// The settings record of the application object, and the table of the
// settings keys that hold it in the settings file.
//
// The preferences window writes the record on its own thread when the user
// presses OK, while the main window's thread reads it for drops, removals,
// notifications and the save at shutdown. Each field is atomic, so a read
// never sees a torn value, and the messages the preferences window sends after
// writing (which pass through a looper queue) make every write visible to the
// board before it handles them.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>

#include <array>
#include <atomic>
#include <variant>

struct ClipfenSettings {
	// Every field at its default.
	ClipfenSettings();

	std::atomic<bool> saveData;
	std::atomic<bool> textOpt;
	std::atomic<bool> enableFontAttr;
	std::atomic<bool> removeConfirm;
	std::atomic<float> defWidth;
	std::atomic<float> defHeight;
	std::atomic<rgb_color> bgColor;

	// Every field back to its default.
	void SetDefaults();
};

static_assert(std::atomic<rgb_color>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);

// The main window's frame when the settings file gives none.
inline constexpr BRect kDefaultWindowRect(100, 100, 300, 400);

// What one settings key holds, by the type it is stored as.
// A rect: the main window's frame, which the record does not keep.
struct WindowFrameSetting {
	BRect fallback;
};
// A bool: one of the four options.
struct OptionSetting {
	std::atomic<bool> ClipfenSettings::*field;
	bool fallback;
};
// A float: a default clipping size, which the preferences window takes from
// `minimum` to `maximum` pixels.
struct SizeSetting {
	std::atomic<float> ClipfenSettings::*field;
	float fallback;
	float minimum;
	float maximum;
};
// An int8: one channel of the background colour, stored as the int8 with the
// same eight bits (192 as -64). The alpha is not stored; it is always 255.
struct ColorChannelSetting {
	uint8 rgb_color::*channel;
	uint8 fallback;
};

struct SettingKey {
	const char* name;
	std::variant<WindowFrameSetting, OptionSetting, SizeSetting, ColorChannelSetting> value;
};

// The settings keys in the order the settings file holds them, each with one
// item. Loading, the close, the record's defaults and the preferences window's
// range for the default sizes all go by this table.
inline constexpr std::array<SettingKey, 10> kSettingKeys = {{
    {"Window_Rect", WindowFrameSetting {kDefaultWindowRect}},
    {"enableFontAttr", OptionSetting {&ClipfenSettings::enableFontAttr, true}},
    {"saveData", OptionSetting {&ClipfenSettings::saveData, true}},
    {"textOpt", OptionSetting {&ClipfenSettings::textOpt, true}},
    {"removeConfirm", OptionSetting {&ClipfenSettings::removeConfirm, false}},
    {"defWidth", SizeSetting {&ClipfenSettings::defWidth, 150.0f, 10.0f, 300.0f}},
    {"defHeight", SizeSetting {&ClipfenSettings::defHeight, 100.0f, 10.0f, 300.0f}},
    {"BG:red", ColorChannelSetting {&rgb_color::red, 192}},
    {"BG:green", ColorChannelSetting {&rgb_color::green, 192}},
    {"BG:blue", ColorChannelSetting {&rgb_color::blue, 192}},
}};

// The table's entry for a size field of the record.
const SizeSetting& size_setting(std::atomic<float> ClipfenSettings::*field);

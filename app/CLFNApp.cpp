#include "CLFNApp.h"

#include "AppResources.h"
#include "CLFNWindow.h"

#include <Screen.h>
#include <TPreferences.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr BRect kDefaultWindowRect(100, 100, 300, 400);
// How much of a window must show on some screen for the user to reach it:
// about the height of a title bar.
constexpr float kTitleBarHeight = 24;

// True when at least a title bar's height of the frame, across and down,
// lies on some screen.
bool ReachableOnSomeScreen(BRect frame)
{
	BScreen screen(B_MAIN_SCREEN_ID);
	do {
		const BRect shown = frame & screen.Frame();
		if (shown.IsValid() && shown.Width() >= kTitleBarHeight
		    && shown.Height() >= kTitleBarHeight)
			return true;
	} while (screen.SetToNext() == B_OK);
	return false;
}

// A saved frame that lies wholly beyond the right or bottom edge of the main
// screen is brought back 50 pixels inside that edge, keeping its size. A
// frame that is not a number, has no size or does not fit the main screen
// would make a window that cannot be shown or reached: no size gives the
// first start's frame, one too large is made to fit, and one that still
// leaves too little of itself on every screen is moved onto the main screen.
BRect PlaceOnScreen(BRect frame)
{
	float width = frame.right - frame.left;
	float height = frame.bottom - frame.top;
	if (!std::isfinite(frame.left) || !std::isfinite(frame.top) || !std::isfinite(width)
	    || !std::isfinite(height) || width <= 0 || height <= 0)
		return kDefaultWindowRect;
	const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	if (screen.IsValid()) {
		width = std::min(width, screen.Width());
		height = std::min(height, screen.Height());
		frame.right = frame.left + width;
		frame.bottom = frame.top + height;
	}
	if (screen.right < frame.left) {
		frame.left = screen.right - 50;
		frame.right = frame.left + width;
	}
	if (screen.bottom < frame.top) {
		frame.top = screen.bottom - 50;
		frame.bottom = frame.top + height;
	}
	if (screen.IsValid() && !ReachableOnSomeScreen(frame)) {
		frame.left = std::clamp(frame.left, screen.left, screen.right - width);
		frame.top = std::clamp(frame.top, screen.top, screen.bottom - height);
		frame.right = frame.left + width;
		frame.bottom = frame.top + height;
	}
	return frame;
}

// A default clipping size that is not a number or not positive makes
// clippings nobody can see.
float DefaultSize(float value, float fallback)
{
	return std::isfinite(value) && value > 0 ? value : fallback;
}

} // namespace

void ClipfenSettings::SetDefaults()
{
	saveData = true;
	textOpt = true;
	enableFontAttr = true;
	removeConfirm = false;
	defWidth = 150.0f;
	defHeight = 100.0f;
	bgColor = rgb_color {192, 192, 192, 255};
}

ClipfenSettings& clipfen_settings()
{
	return static_cast<CLFNApp*>(be_app)->AppSettings;
}

CLFNApp::CLFNApp() : BApplication(register_clipfen_resources())
{
	const BRect windowRect = LoadSettings();
	CLFNWindow* window = new CLFNWindow(windowRect);
	window->Show();
}

CLFNApp::~CLFNApp() = default;

BRect CLFNApp::LoadSettings()
{
	BRect windowRect = kDefaultWindowRect;
	TPreferences* prefs = new TPreferences(kClipfenSettingsName);
	if (prefs->status != B_OK) {
		AppSettings.SetDefaults();
	} else {
		if (prefs->FindRect("Window_Rect", &windowRect) != B_OK)
			windowRect = kDefaultWindowRect;
		else
			windowRect = PlaceOnScreen(windowRect);

		auto readBool = [prefs](const char* name, std::atomic<bool>& field, bool fallback) {
			bool value = fallback;
			if (prefs->FindBool(name, &value) != B_OK)
				value = fallback;
			field = value;
		};
		auto readFloat = [prefs](const char* name, std::atomic<float>& field, float fallback) {
			float value = fallback;
			if (prefs->FindFloat(name, &value) != B_OK)
				value = fallback;
			field = value;
		};
		auto readChannel = [prefs](const char* name, uint8 fallback) {
			int8 value = 0;
			if (prefs->FindInt8(name, &value) != B_OK)
				return fallback;
			return static_cast<uint8>(value);
		};
		readBool("enableFontAttr", AppSettings.enableFontAttr, true);
		readBool("saveData", AppSettings.saveData, true);
		readBool("textOpt", AppSettings.textOpt, true);
		readBool("removeConfirm", AppSettings.removeConfirm, false);
		readFloat("defWidth", AppSettings.defWidth, 150.0f);
		readFloat("defHeight", AppSettings.defHeight, 100.0f);
		AppSettings.defWidth = DefaultSize(AppSettings.defWidth, 150.0f);
		AppSettings.defHeight = DefaultSize(AppSettings.defHeight, 100.0f);
		rgb_color color;
		color.red = readChannel("BG:red", 192);
		color.green = readChannel("BG:green", 192);
		color.blue = readChannel("BG:blue", 192);
		color.alpha = 255;
		AppSettings.bgColor = color;
	}
	// The board reads the same file for its clippings right after this; it
	// takes what was read here instead of reading the file again.
	prefs->HandOver();
	delete prefs;

	rgb_color color = AppSettings.bgColor;
	color.alpha = 255;
	AppSettings.bgColor = color;
	return windowRect;
}

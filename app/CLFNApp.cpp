#include "CLFNApp.h"

#include "AppResources.h"
#include "CLFNWindow.h"

#include <Screen.h>
#include <TPreferences.h>

#include <utility>

namespace {

constexpr BRect kDefaultWindowRect(100, 100, 300, 400);

// A saved frame that lies wholly beyond the right or bottom edge of the main
// screen is brought back 50 pixels inside that edge, keeping its size.
BRect PlaceOnScreen(BRect frame)
{
	const float width = frame.right - frame.left;
	const float height = frame.bottom - frame.top;
	const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	if (screen.right < frame.left) {
		frame.left = screen.right - 50;
		frame.right = frame.left + width;
	}
	if (screen.bottom < frame.top) {
		frame.top = screen.bottom - 50;
		frame.bottom = frame.top + height;
	}
	return frame;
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

CLFNApp::CLFNApp(TPreferencesReadAhead settings) : BApplication(register_clipfen_resources())
{
	std::unique_ptr<TPreferences> store;
	const BRect windowRect = LoadSettings(&settings, &store);
	CLFNWindow* window = new CLFNWindow(windowRect, std::move(store));
	window->Show();
}

CLFNApp::~CLFNApp() = default;

BRect CLFNApp::LoadSettings(TPreferencesReadAhead* settings, std::unique_ptr<TPreferences>* store)
{
	BRect windowRect = kDefaultWindowRect;
	*store = std::make_unique<TPreferences>(kClipfenSettingsName, settings);
	TPreferences* prefs = store->get();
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
		rgb_color color;
		color.red = readChannel("BG:red", 192);
		color.green = readChannel("BG:green", 192);
		color.blue = readChannel("BG:blue", 192);
		color.alpha = 255;
		AppSettings.bgColor = color;
	}

	rgb_color color = AppSettings.bgColor;
	color.alpha = 255;
	AppSettings.bgColor = color;
	return windowRect;
}

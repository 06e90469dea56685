#include "CLFNApp.h"

#include "AppResources.h"
#include "CLFNWindow.h"

#include <Screen.h>
#include <TPreferences.h>

#include <utility>

namespace {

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

// Reads one settings key of the file, or takes the key's default when the
// file holds no item of its type under that name.
struct KeyReader {
	const BMessage& prefs;
	const char* name;
	ClipfenSettings& settings;
	BRect& windowRect;
	rgb_color& color;

	void operator()(const WindowFrameSetting& frame) const
	{
		if (prefs.FindRect(name, &windowRect) != B_OK)
			windowRect = frame.fallback;
		else
			windowRect = PlaceOnScreen(windowRect);
	}

	void operator()(const OptionSetting& option) const
	{
		bool value = option.fallback;
		if (prefs.FindBool(name, &value) != B_OK)
			value = option.fallback;
		settings.*option.field = value;
	}

	void operator()(const SizeSetting& size) const
	{
		float value = size.fallback;
		if (prefs.FindFloat(name, &value) != B_OK)
			value = size.fallback;
		settings.*size.field = value;
	}

	void operator()(const ColorChannelSetting& channel) const
	{
		int8 value = 0;
		color.*channel.channel
		    = prefs.FindInt8(name, &value) == B_OK ? static_cast<uint8>(value) : channel.fallback;
	}
};

} // namespace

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
		rgb_color color {0, 0, 0, 255};
		for (const SettingKey& key : kSettingKeys)
			std::visit(KeyReader {*prefs, key.name, AppSettings, windowRect, color}, key.value);
		AppSettings.bgColor = color;
	}

	rgb_color color = AppSettings.bgColor;
	color.alpha = 255;
	AppSettings.bgColor = color;
	return windowRect;
}

#include "CLFNApp.h"

#include "AppResources.h"
#include "CLFNWindow.h"

#include <Screen.h>
#include <TPreferences.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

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
		settings.*size.field = DefaultSize(value, size.fallback);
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

// The application object: loads the settings at start and holds them for the
// whole program in AppSettings, reached everywhere through be_app.
#pragma once

#include "AppSettings.h"

#include <Application.h>
#include <Rect.h>

#include <memory>

inline constexpr const char* kClipfenSignature = "application/x-vnd.tovak-clipfen";
inline constexpr const char* kClipfenSettingsName = "Clipfen_prefs";

class TPreferences;
class TPreferencesReadAhead;

class CLFNApp : public BApplication {
public:
	// Takes the settings from `settings` when it read them, else from the
	// file.
	explicit CLFNApp(TPreferencesReadAhead settings);
	~CLFNApp() override;

	ClipfenSettings AppSettings;

private:
	// Reads the settings into AppSettings and returns the window's frame and
	// the store read, which the board reads its clippings from.
	BRect LoadSettings(TPreferencesReadAhead* settings, std::unique_ptr<TPreferences>* store);
};

// The settings of the running application object.
ClipfenSettings& clipfen_settings();

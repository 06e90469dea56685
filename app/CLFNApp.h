// The application object: loads the settings at start and holds them for the
// whole program in AppSettings, reached everywhere through be_app.
#pragma once

#include "AppSettings.h"

#include <Application.h>
#include <Rect.h>

inline constexpr const char* kClipfenSignature = "application/x-vnd.tovak-clipfen";
inline constexpr const char* kClipfenSettingsName = "Clipfen_prefs";

class CLFNApp : public BApplication {
public:
	CLFNApp();
	~CLFNApp() override;

	ClipfenSettings AppSettings;

private:
	BRect LoadSettings();
};

// The settings of the running application object.
ClipfenSettings& clipfen_settings();

#include "ClipfenMain.h"

#include "CLFNApp.h"

#include <Font.h>

#include <utility>

int clipfen_main(TPreferencesReadAhead settings)
{
	CLFNApp* app = new CLFNApp(std::move(settings));
	app->Run();
	delete app;
	return 1;
}

TPreferencesReadAhead clipfen_read_ahead()
{
	TPreferencesReadAhead settings(kClipfenSettingsName);
	// A board that was saved most likely shows text at once, so the desktop
	// may load its fonts while it starts.
	if (settings.Started())
		warm_up_fonts();
	return settings;
}

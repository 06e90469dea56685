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
	// The first frame shows text, the clippings or an empty board's hint, so
	// the desktop may load its fonts while it starts.
	warm_up_fonts();
	return settings;
}

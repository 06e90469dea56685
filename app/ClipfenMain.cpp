#include "ClipfenMain.h"

#include "CLFNApp.h"

#include <CLFNView.h>

#include <Font.h>
#include <TPreferences.h>

int clipfen_main()
{
	CLFNApp* app = new CLFNApp;
	app->Run();
	delete app;
	return 1;
}

void clipfen_read_ahead()
{
	// A board that was saved most likely shows text at once, so the desktop
	// may load its fonts while it starts.
	if (TPreferences::ReadAhead(kClipfenSettingsName, &CLFNView::PrepareRestore))
		warm_up_fonts();
}

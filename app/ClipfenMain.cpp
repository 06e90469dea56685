#include "ClipfenMain.h"

#include "CLFNApp.h"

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
	TPreferences::ReadAhead(kClipfenSettingsName);
}

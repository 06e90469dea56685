#include "ClipfenMain.h"

#include "CLFNApp.h"

#include <CLFNView.h>

#include <Font.h>
#include <TPreferences.h>

#include <csignal>

int clipfen_main()
{
	// A write past a file size limit would otherwise end the program in the
	// middle of a save; ignored, it fails with EFBIG like any failed write,
	// the old settings file stays and the next change saves again.
	std::signal(SIGXFSZ, SIG_IGN);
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

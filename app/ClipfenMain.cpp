#include "ClipfenMain.h"

#include "CLFNApp.h"

#include <Font.h>

#include <csignal>
#include <utility>

int clipfen_main(TPreferencesReadAhead settings)
{
	// A write past a file size limit would otherwise end the program in the
	// middle of a save; ignored, it fails with EFBIG like any failed write,
	// the old settings file stays and the next change saves again.
	std::signal(SIGXFSZ, SIG_IGN);
	CLFNApp* app = new CLFNApp(std::move(settings));
	app->Run();
	delete app;
	return 1;
}

TPreferencesReadAhead clipfen_read_ahead()
{
	TPreferencesReadAhead settings(kClipfenSettingsName);
	// A board that was saved most likely shows text in its first frame, so
	// the desktop may load its fonts while it starts.
	if (settings.Started())
		warm_up_fonts();
	return settings;
}

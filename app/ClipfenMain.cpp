#include "ClipfenMain.h"

#include "CLFNApp.h"

int clipfen_main()
{
	CLFNApp* app = new CLFNApp;
	app->Run();
	delete app;
	return 1;
}

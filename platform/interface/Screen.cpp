#include <Screen.h>

#include <Desktop.h>

BScreen::BScreen(screen_id id) : fID(id)
{
}

BScreen::BScreen(BWindow*) : fID(B_MAIN_SCREEN_ID)
{
}

BRect BScreen::Frame() const
{
	// The desktop knows one screen, the main one.
	if (fID != B_MAIN_SCREEN_ID)
		return BRect();
	if (Desktop* desktop = Desktop::Current())
		return desktop->ScreenFrame(0);
	return BRect(0, 0, 1023, 767);
}

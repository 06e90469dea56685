#include <Screen.h>

#include <Desktop.h>

BScreen::BScreen(screen_id id) : fID(id)
{
}

BScreen::BScreen(BWindow*) : fID(B_MAIN_SCREEN_ID)
{
}

bool BScreen::IsValid() const
{
	return fID == B_MAIN_SCREEN_ID;
}

screen_id BScreen::ID() const
{
	return fID;
}

BRect BScreen::Frame() const
{
	if (!IsValid())
		return BRect();
	if (Desktop* desktop = Desktop::Current())
		return desktop->ScreenFrame(0);
	return BRect(0, 0, 1023, 767);
}

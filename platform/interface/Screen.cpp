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
	if (fID == B_MAIN_SCREEN_ID)
		return true;
	Desktop* desktop = Desktop::Current();
	return fID.id > 0 && desktop != nullptr && desktop->ScreenFrame(fID.id).IsValid();
}

status_t BScreen::SetToNext()
{
	fID.id = fID.id < 0 ? -1 : fID.id + 1;
	if (IsValid())
		return B_OK;
	fID.id = -1;
	return B_ERROR;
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
		return desktop->ScreenFrame(fID.id);
	return BRect(0, 0, 1023, 767);
}

/*
 * Answers frame queries from the current Desktop at each call and stores only an id, so a screen
 * may become unknown between calls.
 */
#include <Screen.h>

#include <Desktop.h>

namespace {

bool IsKnownScreen(screen_id id)
{
	if (id == B_MAIN_SCREEN_ID)
		return true;
	Desktop* desktop = Desktop::Current();
	return id.id > 0 && desktop != nullptr && desktop->ScreenFrame(id.id).IsValid();
}

} // namespace

BScreen::BScreen(screen_id id) : fID(id)
{
}

BScreen::BScreen(BWindow*) : fID(B_MAIN_SCREEN_ID)
{
}

status_t BScreen::SetToNext()
{
	// An invalid id stays -1, so a finished walk never restarts at the main screen.
	fID.id = fID.id < 0 ? -1 : fID.id + 1;
	if (IsKnownScreen(fID))
		return B_OK;
	fID.id = -1;
	return B_ERROR;
}

BRect BScreen::Frame() const
{
	if (!IsKnownScreen(fID))
		return BRect();
	if (Desktop* desktop = Desktop::Current())
		return desktop->ScreenFrame(fID.id);
	return BRect(0, 0, 1023, 767);
}

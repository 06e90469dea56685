#include <Beep.h>

#include <Desktop.h>

status_t beep()
{
	Desktop* desktop = Desktop::Current();
	if (desktop == nullptr)
		return B_ERROR;
	desktop->Beep();
	return B_OK;
}

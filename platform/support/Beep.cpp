/*
 * Passes the beep to the installed hook; without one, gives B_ERROR.
 */
#include <Beep.h>

#include <DesktopHook.h>

status_t beep()
{
	DesktopHook* hook = DesktopHook::Current();
	if (hook == nullptr)
		return B_ERROR;
	hook->Beep();
	return B_OK;
}

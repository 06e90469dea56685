// Opening the preferences window from a secondary click on free board space.
#include "CLFNPrefWindow.h"

#include <CLFNView.h>
#include <Screen.h>

void CLFNView::OpenPreferences(uint32 buttons)
{
	// Other buttons may be held as well; prefOpen keeps a second window from opening.
	if ((buttons & B_SECONDARY_MOUSE_BUTTON) == 0 || prefOpen)
		return;

	const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
	const float w = screen.right - screen.left;
	const float h = screen.bottom - screen.top;
	BRect rect;
	// Centres a 290 by 330 window: a width of 1023 gives left 366.5, a height of 767 gives top
	// 218.5.
	rect.left = w * 0.5f - 145;
	rect.top = h * 0.5f - 165;
	rect.right = rect.left + 290;
	rect.bottom = rect.top + 330;

	if (selfMessenger == nullptr)
		selfMessenger = new BMessenger(this);
	CLFNPrefWindow* window = new CLFNPrefWindow(rect, *selfMessenger);
	window->Show();
	prefOpen = true;
}

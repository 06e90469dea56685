// BScreen: the frame of a screen, read from the desktop's snapshot.
//
// Model: a plain value that may be made and used on any thread. Without an
// installed desktop the main screen is taken to be 1024 x 768.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>

class BWindow;

class BScreen {
public:
	explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
	explicit BScreen(BWindow* window);

	BRect Frame() const;
	// Moves on to the next screen the desktop has; B_ERROR after the last
	// one, which leaves this object invalid.
	status_t SetToNext();

private:
	screen_id fID;
};

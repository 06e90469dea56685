#include "CLFNView.h"

#include "CLFNTextView.h"

#include <CLFNApp.h>
#include <Font.h>
#include <TPreferences.h>
#include <Window.h>

CLFNView::CLFNView(BRect frame)
    : BView(frame, "CLFNView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_PULSE_NEEDED),
      nextNumber(0),
      clipList(new BList(20)),
      selfMessenger(nullptr),
      prefOpen(false)
{
}

CLFNTextView* clipping_at(const CLFNView* board, int32 index)
{
	return static_cast<CLFNTextView*>(board->clipList->ItemAt(index));
}

void CLFNView::AttachedToWindow()
{
	SetViewColor(clipfen_settings().bgColor);
	SetHighColor(0, 0, 0, 255);
	SetFont(be_plain_font, B_FONT_ALL);
	SetFontSize(10);
}

void CLFNView::InvalidateAllTv(uint8 red, uint8 green, uint8 blue)
{
	SetViewColor(red, green, blue, 255);
	Invalidate();
}

void CLFNView::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case B_SIMPLE_DATA:
	case B_MIME_TYPE:
		HandleDrop(message);
		break;
	case kColorChanged: {
		// A missing channel reads as 0.
		int8 red = 0;
		int8 green = 0;
		int8 blue = 0;
		message->FindInt8("red", &red);
		message->FindInt8("green", &green);
		message->FindInt8("blue", &blue);
		InvalidateAllTv(
		    static_cast<uint8>(red), static_cast<uint8>(green), static_cast<uint8>(blue));
		break;
	}
	case kPreferencesClosed:
		SetViewColor(clipfen_settings().bgColor);
		Invalidate();
		prefOpen = false;
		break;
	case kPreferencesAccepted:
		prefOpen = false;
		break;
	case kAutosave:
		Autosave();
		break;
	case kFinishRestore:
		FinishRestore();
		break;
	case kRestoreBoard:
		// The first frame goes out now, and the covered clippings are built
		// right after it, before any input that reached the window while
		// the restore ran.
		if (RestoreIfPosted() && Window() != nullptr)
			Window()->UpdateIfNeeded();
		FinishRestore();
		break;
	default:
		BView::MessageReceived(message);
		break;
	}
}

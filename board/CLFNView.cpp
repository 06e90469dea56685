#include "CLFNView.h"

#include "CLFNTextView.h"
#include "ClippingDragMessage.h"

#include <Accessibility.h>
#include <Alert.h>
#include <CLFNApp.h>
#include <Font.h>
#include <TPreferences.h>
#include <Window.h>

#include <algorithm>
#include <cctype>
#include <string>

void CLFNView::GetAccessibleDescription(AccessibleElement* element) const
{
	element->role = AccessibleRole::List;
	element->name = "Clipfen board";
}

CLFNView::CLFNView(BRect frame)
    : BView(frame, "CLFNView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_PULSE_NEEDED),
      nextNumber(0),
      clipList(new BList(20)),
      selfMessenger(nullptr),
      prefOpen(false),
      fHistory(kUndoDepth)
{
}

namespace {

// A notice about the settings file: an alert in a window of its own beside
// the board, which neither blocks the board's input nor holds up the
// application's quitting.
class SettingsNotice : public BAlert {
public:
	explicit SettingsNotice(const char* text)
	    : BAlert(
	        "Clipfen settings", text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT)
	{
		SetType(B_TITLED_WINDOW);
	}
	bool QuitRequested() override { return true; }
};

} // namespace

CLFNTextView* clipping_at(const CLFNView* board, int32 index)
{
	return static_cast<CLFNTextView*>(board->clipList->ItemAt(index));
}

void CLFNView::TakeOffBoard(CLFNTextView* clipping)
{
	// From the top: the clippings taken off are mostly recent ones.
	int32 index = clipList->CountItems() - 1;
	while (index >= 0 && clipList->ItemAt(index) != clipping)
		index--;
	clipList->RemoveItem(index);
	RemoveChild(clipping);
}

void CLFNView::PutOnBoard(CLFNTextView* clipping, int32 index)
{
	index = std::clamp(index, int32(0), clipList->CountItems());
	// The clipping now at the index stays above it; none there appends.
	CLFNTextView* above = clipping_at(this, index);
	clipList->AddItem(clipping, index);
	AddChild(clipping, above);
}

void CLFNView::AttachedToWindow()
{
	SetViewColor(clipfen_settings().bgColor);
	SetHighColor(0, 0, 0, 255);
	SetFont(be_plain_font, B_FONT_ALL);
	SetFontSize(10);
	// The board takes the keys: its clippings are neither editable nor
	// selectable.
	MakeFocus(true);
	// What goes wrong with the settings file is shown on the board's window,
	// from its own thread, without waiting for an answer.
	TPreferences::SetNoticeHandler([board = BMessenger(this)](const std::string& text) {
		BMessage notice(kSettingsNotice);
		notice.AddString("text", text.c_str());
		board.SendMessage(&notice);
	});
}

void CLFNView::ShowSettingsNotice(const char* text)
{
	std::string sentence = text;
	if (!sentence.empty())
		sentence[0] = char(std::toupper(static_cast<unsigned char>(sentence[0])));
	BAlert* alert = new SettingsNotice((sentence + ".").c_str());
	alert->Show();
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
		// A drop of one of the board's own clippings moves it and may
		// uncover the clippings still to be restored under it.
		if (message->HasString(kDragViewNumberField)) {
			FinishRestore();
			break;
		}
		[[fallthrough]];
	case kPasteReply:
		// Any other drop, and a paste, adds a clipping above all the others,
		// where it covers and uncovers nothing still to be restored: the
		// restore's steps go on after it.
		RestoreIfPosted();
		break;
	case kColorChanged:
	case kPreferencesClosed:
	case kPreferencesAccepted:
		// The preferences' messages repaint the board and change what later
		// drops and saves do.
		FinishRestore();
		break;
	default:
		break;
	}
	switch (message->what) {
	case B_SIMPLE_DATA:
	case B_MIME_TYPE:
		HandleDrop(message);
		break;
	case kPasteReply:
		Paste(message);
		break;
	case kShowHint:
		ShowHint();
		break;
	case kToolTipTimer:
		ToolTipTimerFired();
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
		RestoreStep();
		break;
	case kSettingsNotice: {
		const char* text = nullptr;
		if (message->FindString("text", &text) == B_OK)
			ShowSettingsNotice(text);
		break;
	}
	case kRestoreBoard:
		// The window's first frame, queued behind this message, is painted
		// in a handling of its own, and the covered clippings follow in the
		// steps RestoreView posted after it (kFinishRestore).
		RestoreIfPosted();
		break;
	default:
		BView::MessageReceived(message);
		break;
	}
}

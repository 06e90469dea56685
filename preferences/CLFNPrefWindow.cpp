/*
 * Collects the panel's changes and writes them to the shared settings when OK is pressed. Each
 * check box message refreshes one working copy, while the colour and the sizes stay in their
 * controls until Apply reads them. The OK and CANCEL paths both end by posting B_QUIT_REQUESTED,
 * so they close through QuitRequested, which tells the board.
 */
#include "CLFNPrefWindow.h"

#include "CLFNPrefPanel.h"

#include <Beep.h>
#include <CLFNApp.h>
#include <CLFNView.h>
#include <CheckBox.h>
#include <ColorControl.h>
#include <TextControl.h>

#include <algorithm>
#include <climits>

CLFNPrefWindow::CLFNPrefWindow(BRect frame, const BMessenger& messenger)
    : BWindow(frame, "Clipfen Preferences", B_MODAL_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      boardMessenger(messenger),
      newEnableFontAttr(false),
      newSaveData(false),
      newTextOpt(false),
      newRemoveConfirm(false),
      panel(nullptr)
{
	BRect panelFrame = frame;
	// The window's frame is in screen coordinates, a child's in the window's own, so the panel
	// starts at 0, 0.
	panelFrame.OffsetTo(0, 0);
	panel = new CLFNPrefPanel(panelFrame);
	AddChild(panel);

	const ClipfenSettings& settings = clipfen_settings();
	// The boxes are read only when toggled; without these copies an untouched option would be
	// saved as false.
	newEnableFontAttr = settings.enableFontAttr;
	newSaveData = settings.saveData;
	newTextOpt = settings.textOpt;
	newRemoveConfirm = settings.removeConfirm;
	// Escape is the dialog's cancel.
	AddShortcut(B_ESCAPE, 0, new BMessage(kCancelPressed));
}

CLFNPrefWindow::~CLFNPrefWindow() = default;

bool CLFNPrefWindow::CheckBoxIsOn(const char* name)
{
	BCheckBox* check = dynamic_cast<BCheckBox*>(FindView(name));
	return check != nullptr && check->Value() == B_CONTROL_ON;
}

void CLFNPrefWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kSaveDataToggled:
		newSaveData = CheckBoxIsOn("savecheck");
		break;
	case kResizeToFitToggled:
		newTextOpt = CheckBoxIsOn("sizecheck");
		break;
	case kFontAttributesToggled:
		newEnableFontAttr = CheckBoxIsOn("attrcheck");
		break;
	case kRemoveConfirmToggled:
		newRemoveConfirm = CheckBoxIsOn("removecheck");
		break;
	case kBackgroundColorChanged:
		SendColorPreview();
		break;
	case kOkPressed:
		// Settings are written before the board is told, so it finds the new values when it
		// handles the notification.
		Apply();
		boardMessenger.SendMessage(kPreferencesAccepted);
		PostMessage(B_QUIT_REQUESTED);
		break;
	case kCancelPressed:
		boardMessenger.SendMessage(kPreferencesClosed);
		PostMessage(B_QUIT_REQUESTED);
		break;
	default:
		BWindow::MessageReceived(message);
		break;
	}
}

void CLFNPrefWindow::SendColorPreview()
{
	const rgb_color color = panel->colorControl->ValueAsColor();
	BMessage preview(kColorChanged);
	// Channels above 127 travel as negative numbers: 200 is sent as -56, and a cast to uint8
	// restores it.
	preview.AddInt8("red", static_cast<int8>(color.red));
	preview.AddInt8("blue", static_cast<int8>(color.blue));
	preview.AddInt8("green", static_cast<int8>(color.green));
	boardMessenger.SendMessage(&preview, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

void CLFNPrefWindow::Apply()
{
	ClipfenSettings& settings = clipfen_settings();
	settings.enableFontAttr = newEnableFontAttr;
	settings.saveData = newSaveData;
	settings.textOpt = newTextOpt;
	settings.removeConfirm = newRemoveConfirm;
	settings.bgColor = panel->colorControl->ValueAsColor();
	ApplySize("TextWidth", &ClipfenSettings::defWidth);
	ApplySize("TextHeight", &ClipfenSettings::defHeight);
}

void CLFNPrefWindow::ApplySize(const char* fieldName, std::atomic<float> ClipfenSettings::*setting)
{
	const SizeSetting& size = size_setting(setting);
	BTextControl* field = dynamic_cast<BTextControl*>(FindView(fieldName));
	// A missing field takes the path of a bad entry: "x" yields -1, which beeps and leaves this
	// setting as it was, while the others are still saved.
	int32 value = atoi(field != nullptr ? field->Text() : "x");
	if (value == -1) {
		beep();
		return;
	}
	clipfen_settings().*setting = std::clamp(static_cast<float>(value), size.minimum, size.maximum);
}

int32 CLFNPrefWindow::atoi(const char* text) const
{
	int64 value = 0;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c < '0' || *c > '9')
			return -1;
		value = value * 10 + (*c - '0');
		// Capping at each digit keeps the next multiplication within int64, and the loop goes on,
		// so a letter after a huge number is still rejected.
		if (value > INT32_MAX)
			value = INT32_MAX;
	}
	return static_cast<int32>(value);
}

bool CLFNPrefWindow::QuitRequested()
{
	boardMessenger.SendMessage(kPreferencesClosed);
	return true;
}

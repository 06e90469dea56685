// The modal preferences window. It keeps working copies of the four options
// while it is open, previews colour changes on the board, applies everything
// on OK and drops it on CANCEL. It reaches the board only through the board
// notifications, sent through its own copy of the board's messenger: when the
// board is gone (the application quitting while the window is open), sends
// fail harmlessly and the notification is dropped.
#pragma once

#include <AppSettings.h>
#include <Messenger.h>
#include <Window.h>

#include <atomic>

class CLFNPrefPanel;

class CLFNPrefWindow : public BWindow {
public:
	CLFNPrefWindow(BRect frame, const BMessenger& messenger);
	~CLFNPrefWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	// The value of a size field's text: digits only (0 for an empty text, -1
	// for any other character). A value beyond the 32-bit range saturates.
	int32 atoi(const char* text) const;

	BMessenger boardMessenger;
	bool newEnableFontAttr;
	bool newSaveData;
	bool newTextOpt;
	bool newRemoveConfirm;
	CLFNPrefPanel* panel;

private:
	bool CheckBoxIsOn(const char* name);
	void SendColorPreview();
	void Apply();
	void ApplySize(const char* fieldName, std::atomic<float> ClipfenSettings::*setting);
};

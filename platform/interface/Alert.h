// BAlert: a modal window with an icon, a message and up to three buttons.
//
// Model: an alert is a B_MODAL_WINDOW, centred on the main screen, so while
// it is shown the application's other windows take no input. Go() shows it
// and blocks the calling thread until a button is chosen (by a click, by
// Enter for the last button, which is the default, by Space on a focused
// button, by a key given to SetShortcut, or by Escape for the first of two
// or more buttons, the cancel); it returns the button's index
// (0, 1 or 2, left to right), or -1 when the alert was closed some other way.
// The alert then quits: it deletes itself on its own thread, so the caller
// must not touch it after Go. Until it is answered the close button does
// nothing. When the system asks the application to quit (a signal, the
// session's end), the alert counts as answered with its first button, the
// cancel, and quits, so that a window waiting in Go lets the application
// go on; when the application asks for another reason (it is shutting down
// while, say, a closing window waits on a notice), the alert stays up and
// passes the request on to the application once a button has been chosen.
// Go may be called from another window's thread,
// for instance inside MouseDown: that window stays locked and does no work
// until Go returns, while the alert runs on its own thread. The waiting
// thread polls with snooze, so that the headless desktop's virtual clock
// sees it asleep rather than busy.
#pragma once

#include <Window.h>

#include <memory>
#include <vector>

class BButton;

enum button_width : uint32 {
	B_WIDTH_AS_USUAL,
	B_WIDTH_FROM_WIDEST,
	B_WIDTH_FROM_LABEL,
};

enum alert_type : uint32 {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button1, const char* button2 = nullptr,
	    const char* button3 = nullptr, button_width width = B_WIDTH_AS_USUAL,
	    alert_type type = B_INFO_ALERT);
	~BAlert() override;

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	// An alert named by its title, or by its message when it has none.
	void GetAccessibleDescription(AccessibleElement* root) const override;

	int32 Go();

	// A key that chooses the button (B_ESCAPE, say); 0 removes it.
	void SetShortcut(int32 index, char key);

	BButton* ButtonAt(int32 index) const;
	int32 CountButtons() const;

private:
	struct Reply;

	void Choose(int32 index);

	std::shared_ptr<Reply> fReply;
	std::vector<BButton*> fButtons;
	std::vector<char> fShortcuts;
	bool fQuitDeferred = false;
};

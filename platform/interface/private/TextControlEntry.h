// TextControlEntry: the one-line entry inside a BTextControl (kit-private).
//
// Model: a BTextView child of its control, used on the window's thread. It
// draws a sunken frame, keeps its text on one line (Enter commits, pasted
// line breaks become blanks), leaves Tab to the window's navigation, slides
// its text sideways to keep the caret in view, and tells its control about
// every edit and about losing the focus.
#pragma once

#include <TextView.h>

#include <string>

class BTextControl;

class TextControlEntry final : public BTextView {
public:
	TextControlEntry(BTextControl* control, BRect frame, uint32 flags);

	void Draw(BRect updateRect) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MessageReceived(BMessage* message) override;
	void MakeFocus(bool focus = true) override;

	// Moves the text so that the caret is inside the frame's inset.
	void ScrollToCaret();

	static constexpr float kInset = 3;

private:
	void AfterEdit(const std::string& before);

	BTextControl* fControl;
	bool fHadFocus = false;
};

// BButton: a push button that invokes its message when pressed.
//
// Model: see BControl. A click (press and release inside) invokes; so do Space
// and Enter while the button has the keyboard focus, and Enter anywhere in the
// window when the button is the window's default button (the window hands
// Enter to its default button). Before the default button sends its message,
// a text control whose entry has the focus reports its pending edit, so its
// message arrives first. MakeDefault may be called before the button is in a
// window: the button then becomes the default when it is attached.
#pragma once

#include <Control.h>

class BButton : public BControl {
public:
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
	    uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	    uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BButton() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void GetAccessibleDescription(AccessibleElement* element) const override;
	// kAccessiblePress invokes, as Enter on the button does.
	bool PerformAccessibleAction(const std::string& action) override;

	virtual void MakeDefault(bool flag);
	bool IsDefault() const;

private:
	void CommitFocusedEdit();

	bool fWantsDefault = false;
	bool fPressedInside = false;
};

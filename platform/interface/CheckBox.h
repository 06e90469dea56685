// BCheckBox: an on/off control drawn as a box with a check mark and a label.
//
// Model: see BControl. A click (a press and a release inside the control)
// toggles the value and invokes the message; so does Space while the check
// box has the keyboard focus. The value is B_CONTROL_ON or B_CONTROL_OFF.
#pragma once

#include <Control.h>

class BCheckBox : public BControl {
public:
	BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	    uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	    uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BCheckBox() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void SetValue(int32 value) override;
	void GetAccessibleDescription(AccessibleElement* element) const override;
	// kAccessibleToggle toggles and invokes, as a click does.
	bool PerformAccessibleAction(const std::string& action) override;

private:
	BRect BoxFrame() const;
	void Toggle();

	bool fPressedInside = false;
};

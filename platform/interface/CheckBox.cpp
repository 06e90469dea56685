// BCheckBox: drawing, click tracking and the Space key.
#include <CheckBox.h>

#include <Accessibility.h>
#include <ControlLook.h>
#include <Font.h>

#include <algorithm>
#include <cmath>

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox() = default;

// Worked example: ascent plus descent of 13.9 gives side 13. In a view 18 pixels tall, top is
// floor((18 - 13) / 2) = 2 and the box is (1, 2, 13, 14), which is 13 pixels each way because both
// edges count.
BRect BCheckBox::BoxFrame() const
{
	// The box is as tall as a line of the label's font, centred vertically.
	font_height height;
	GetFontHeight(&height);
	float side = std::floor(height.ascent + height.descent);
	// The inner max keeps the upper limit from falling below 8 in a very low view; std::clamp is
	// undefined when its limits cross.
	side = std::clamp(side, 8.0f, std::max(8.0f, Bounds().Height() + 1));
	float top = std::floor((Bounds().Height() + 1 - side) / 2);
	return BRect(1, top, side, top + side - 1);
}

void BCheckBox::Draw(BRect)
{
	BRect box = BoxFrame();
	ControlLook::DrawCheckBox(
	    this, box, Value() == B_CONTROL_ON, IsTracking() && fPressedInside, IsEnabled());

	const char* label = Label();
	if (label == nullptr)
		return;
	float x = box.right + 6;
	float baseline = ControlLook::CentredBaseline(this, Bounds());
	SetHighColor(IsEnabled() ? ControlLook::kTextColor : ControlLook::kDisabledTextColor);
	DrawString(label, BPoint(x, baseline));
	if (IsFocus()) {
		// In a low view the line moves up to the bottom edge, so it is not drawn outside the
		// control.
		float y = std::min(baseline + 2, Bounds().bottom);
		ControlLook::DrawFocusLine(this, x, x + StringWidth(label) - 1, y);
	}
}

void BCheckBox::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	fPressedInside = Bounds().Contains(where);
	Invalidate();
}

void BCheckBox::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (!IsTracking()) {
		BControl::MouseMoved(where, transit, dragMessage);
		return;
	}
	bool inside = Bounds().Contains(where);
	// Redraws only when the pointer crosses the edge, since the pressed look depends on nothing
	// else here.
	if (inside != fPressedInside) {
		fPressedInside = inside;
		Invalidate();
	}
}

void BCheckBox::MouseUp(BPoint where)
{
	// Disabling the control during a press ends tracking (BControl::SetEnabled), so the release
	// that follows does not toggle.
	if (!IsTracking())
		return;
	SetTracking(false);
	fPressedInside = false;
	Invalidate();
	if (IsEnabled() && Bounds().Contains(where))
		Toggle();
}

void BCheckBox::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && bytes[0] == B_SPACE) {
		if (IsEnabled())
			Toggle();
		// Space is used up even when the box is disabled; it does not reach BControl.
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BCheckBox::SetValue(int32 value)
{
	// Any non-zero value becomes B_CONTROL_ON (5 is stored as 1), so the tests against
	// B_CONTROL_ON elsewhere are enough.
	BControl::SetValue(value != B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BCheckBox::Toggle()
{
	// The value changes before Invoke, which copies the current value into the message.
	SetValue(Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
	Invoke();
}

void BCheckBox::GetAccessibleDescription(AccessibleElement* element) const
{
	BControl::GetAccessibleDescription(element);
	element->role = AccessibleRole::CheckBox;
	element->states |= kAccessibleCheckable;
	if (Value() == B_CONTROL_ON)
		element->states |= kAccessibleChecked;
	element->actions = {kAccessibleToggle, kAccessibleFocus};
}

bool BCheckBox::PerformAccessibleAction(const std::string& action)
{
	if (action != kAccessibleToggle)
		return BControl::PerformAccessibleAction(action);
	if (IsEnabled())
		Toggle();
	return true;
}

// BButton: drawing, click tracking, keys and the default-button role.
#include <Button.h>

#include <Accessibility.h>
#include <ControlLook.h>
#include <TextControl.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

// A MakeDefault(true) made before the button had a window could only be remembered; it is carried
// out here.
void BButton::AttachedToWindow()
{
	BControl::AttachedToWindow();
	if (fWantsDefault)
		MakeDefault(true);
}

// Without a window only the wish is kept, in fWantsDefault, and AttachedToWindow acts on it later.
void BButton::MakeDefault(bool flag)
{
	fWantsDefault = flag;
	BWindow* window = Window();
	if (window == nullptr) {
		Invalidate();
		return;
	}
	if (flag) {
		// Only one button of a window is the default; the one it replaces
		// must not take the role back when it is attached again.
		if (auto* previous = dynamic_cast<BButton*>(window->DefaultButton());
		    previous != nullptr && previous != this)
			previous->fWantsDefault = false;
		window->SetDefaultButton(this);
	} else if (window->DefaultButton() == this) {
		// Reached only when this button holds the role, so clearing the flag on one button never
		// takes the role from another.
		window->SetDefaultButton(nullptr);
	}
}

// Once attached, the window's word counts; fWantsDefault answers only before that.
bool BButton::IsDefault() const
{
	if (Window() != nullptr)
		return Window()->DefaultButton() == this;
	return fWantsDefault;
}

void BButton::Draw(BRect)
{
	BRect bounds = Bounds();
	ControlLook::ButtonState state = ControlLook::ButtonState::Normal;
	if (!IsEnabled())
		state = ControlLook::ButtonState::Disabled;
	else if (IsTracking() && fPressedInside)
		state = ControlLook::ButtonState::Pressed;
	ControlLook::DrawButton(this, bounds, state, IsDefault());

	const char* label = Label();
	if (label == nullptr)
		return;
	float width = StringWidth(label);
	// Width() is right minus left, hence the + 1 for the pixel count: in a button 75 pixels wide,
	// a label of 40 starts at floor(17.5) = 17.
	float x = std::floor((bounds.Width() + 1 - width) / 2);
	float baseline = ControlLook::CentredBaseline(this, bounds);
	SetHighColor(IsEnabled() ? ControlLook::kTextColor : ControlLook::kDisabledTextColor);
	DrawString(label, BPoint(x, baseline));
	if (IsFocus()) {
		float y = std::min(baseline + 2, bounds.bottom - 3);
		ControlLook::DrawFocusLine(this, x, x + width - 1, y);
	}
}

// A press only starts tracking; the message goes out in MouseUp, so the user can still slide off
// the button to cancel.
void BButton::MouseDown(BPoint where)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	fPressedInside = Bounds().Contains(where);
	SetValue(fPressedInside ? B_CONTROL_ON : B_CONTROL_OFF);
	Invalidate();
}

void BButton::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (!IsTracking()) {
		BControl::MouseMoved(where, transit, dragMessage);
		return;
	}
	bool inside = Bounds().Contains(where);
	// Redrawn only when the pointer crosses the edge, not on every move.
	if (inside != fPressedInside) {
		fPressedInside = inside;
		SetValue(inside ? B_CONTROL_ON : B_CONTROL_OFF);
		Invalidate();
	}
}

void BButton::MouseUp(BPoint where)
{
	if (!IsTracking())
		return;
	// Tracking, value and look are put back before Invoke, so the button is already up when its
	// message goes out. The release point decides, not the last move seen.
	SetTracking(false);
	fPressedInside = false;
	SetValue(B_CONTROL_OFF);
	Invalidate();
	if (IsEnabled() && Bounds().Contains(where))
		Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
	// A disabled button swallows Space and Enter instead of passing them on to BControl.
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (!IsEnabled())
			return;
		// Enter can arrive while another view has the focus, so an edit under way there is
		// committed before the message goes out.
		if (bytes[0] == B_ENTER)
			CommitFocusedEdit();
		Invoke();
		return;
	}
	BControl::KeyDown(bytes, numBytes);
}

void BButton::CommitFocusedEdit()
{
	// The window hands Enter to its default button without showing it to
	// the focus view, so a text control being edited is told here.
	BView* focus = Window() != nullptr ? Window()->CurrentFocus() : nullptr;
	if (focus == nullptr)
		return;
	// The view with the focus is a child of the text control, so the control is looked for one
	// level up. Any other parent, or none, gives null and nothing is committed.
	if (auto* textControl = dynamic_cast<BTextControl*>(focus->Parent()))
		textControl->CommitEdit();
}

void BButton::GetAccessibleDescription(AccessibleElement* element) const
{
	BControl::GetAccessibleDescription(element);
	element->role = AccessibleRole::Button;
	if (IsDefault())
		element->states |= kAccessibleDefault;
	element->actions = {kAccessiblePress, kAccessibleFocus};
}

// A press commits an open edit first, as Enter does. It returns true for a disabled button too,
// though nothing is invoked then.
bool BButton::PerformAccessibleAction(const std::string& action)
{
	if (action != kAccessiblePress)
		return BControl::PerformAccessibleAction(action);
	if (IsEnabled()) {
		CommitFocusedEdit();
		Invoke();
	}
	return true;
}

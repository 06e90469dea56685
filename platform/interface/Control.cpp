// BControl: label, value, enabled state and the message it sends.
#include <Control.h>

#include <Accessibility.h>
#include <ControlLook.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>
#include <Window.h>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags),
      fLabel(label != nullptr ? label : ""),
      fNavigable((flags & B_NAVIGABLE) != 0),
      fMessage(message)
{
	SetViewColor(ControlLook::kPanelColor);
	SetLowColor(ControlLook::kPanelColor);
}

BControl::~BControl() = default;

void BControl::AttachedToWindow()
{
	BView::AttachedToWindow();
	// Under a transparent parent the control keeps the panel colour from its constructor.
	if (BView* parent = Parent(); parent != nullptr && parent->ViewColor() != B_TRANSPARENT_COLOR) {
		SetViewColor(parent->ViewColor());
		SetLowColor(parent->ViewColor());
	}
}

void BControl::MakeFocus(bool focus)
{
	// Called on the view losing the focus after the window already names the
	// new one, so the state before the call is not known here: redraw always.
	BView::MakeFocus(focus);
	Invalidate();
}

void BControl::SetLabel(const char* label)
{
	std::string text = label != nullptr ? label : "";
	if (text == fLabel)
		return;
	fLabel = std::move(text);
	Invalidate();
}

// Returns null for an empty label, which is what callers test for. The pointer leads into fLabel,
// so do not keep it across SetLabel.
const char* BControl::Label() const
{
	return fLabel.empty() ? nullptr : fLabel.c_str();
}

void BControl::SetValue(int32 value)
{
	// Setting the same value again does not redraw. No message is sent from here; callers that
	// want one call Invoke afterwards.
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

int32 BControl::Value() const
{
	return fValue;
}

// A control made without B_NAVIGABLE does not gain it by being enabled. Disabling also ends a
// press in progress, so subclasses that test IsTracking ignore its release.
void BControl::SetEnabled(bool enabled)
{
	if (enabled == fEnabled)
		return;
	fEnabled = enabled;
	// A disabled control is skipped by keyboard navigation and gives up the
	// focus.
	if (fNavigable)
		SetFlags(enabled ? Flags() | B_NAVIGABLE : Flags() & ~uint32(B_NAVIGABLE));
	if (!enabled) {
		fTracking = false;
		if (IsFocus())
			MakeFocus(false);
	}
	Invalidate();
}

bool BControl::IsEnabled() const
{
	return fEnabled;
}

status_t BControl::SetMessage(BMessage* message)
{
	fMessage.reset(message);
	return B_OK;
}

// The control still owns the message; the pointer is good until SetMessage replaces it or the
// control is deleted.
BMessage* BControl::Message() const
{
	return fMessage.get();
}

status_t BControl::SetTarget(const BHandler* handler, const BLooper* looper)
{
	if (handler == nullptr && looper == nullptr) {
		fTarget = BMessenger();
		fHasTarget = false;
		return B_OK;
	}
	// The new target is checked before it is stored, so a failed call leaves the previous one in
	// force.
	status_t result = B_OK;
	BMessenger messenger(handler, looper, &result);
	if (result != B_OK || !messenger.IsValid())
		return result != B_OK ? result : B_BAD_VALUE;
	fTarget = messenger;
	fHasTarget = true;
	return B_OK;
}

BMessenger BControl::Messenger() const
{
	// The flag decides, not whether the target is still there: messages for a target that has gone
	// are not sent to the window instead.
	if (fHasTarget)
		return fTarget;
	return Window() != nullptr ? BMessenger(Window()) : BMessenger();
}

status_t BControl::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = fMessage.get();
	if (message == nullptr)
		return B_BAD_VALUE;
	BMessenger target = Messenger();
	if (!fHasTarget && Window() == nullptr)
		return B_BAD_VALUE;

	// Works on a copy so that the added fields do not pile up in the control's own message from
	// one call to the next. The value is read now, so a new value must be set before Invoke.
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("be:value", fValue);
	return target.SendMessage(&copy);
}

void BControl::GetAccessibleDescription(AccessibleElement* element) const
{
	// Subclasses call this first and then add their own role, states and actions.
	element->name = fLabel;
	if (!fEnabled)
		element->states |= kAccessibleDisabled;
}

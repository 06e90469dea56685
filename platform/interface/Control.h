// BControl: a view with a label and a value that reports changes by message.
//
// Model: a control is a BView, so its hooks run on its window's thread with
// the window locked. It owns its message: SetMessage deletes the previous
// one, and the destructor deletes the last. Invoke sends a copy of the
// message, with "when" (int64, the desktop clock), "source" (a pointer to the
// control) and "be:value" (int32, Value()) added, through a BMessenger: to
// the target given to SetTarget or, when none was given, to the control's
// window itself. The message is queued, so the target handles it after the
// current message, in the order the controls sent theirs; a target that is
// gone makes Invoke fail with the messenger's error and touches nothing.
// A control adopts its parent's view colour when it is attached, so it sits
// on its panel without a seam, and it draws with its own view font.
#pragma once

#include <Messenger.h>
#include <View.h>

#include <memory>
#include <string>

class BLooper;

enum : int32 {
	B_CONTROL_OFF = 0,
	B_CONTROL_ON = 1,
};

class BControl : public BView {
public:
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
	    uint32 resizingMode, uint32 flags);
	~BControl() override;

	void AttachedToWindow() override;
	void MakeFocus(bool focus = true) override;
	// Named by the label; disabled while the control is.
	void GetAccessibleDescription(AccessibleElement* element) const override;

	virtual void SetLabel(const char* label);
	const char* Label() const;

	virtual void SetValue(int32 value);
	int32 Value() const;

	virtual void SetEnabled(bool enabled);
	bool IsEnabled() const;

	// The message and its target.
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const;
	// A null handler and looper restore the default target (the window). A
	// handler must already belong to a looper; otherwise B_BAD_VALUE.
	status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);

	// Sends `message` (or, when null, the control's own message); B_BAD_VALUE
	// when there is neither or no target can be found.
	virtual status_t Invoke(BMessage* message = nullptr);

protected:
	// True between a press inside the control and its release.
	bool IsTracking() const { return fTracking; }
	void SetTracking(bool tracking) { fTracking = tracking; }
	// Sets the value without redrawing (for subclasses that redraw anyway).
	void SetValueNoUpdate(int32 value) { fValue = value; }

private:
	// The target the control's messages go to.
	BMessenger Messenger() const;

	std::string fLabel;
	int32 fValue = B_CONTROL_OFF;
	bool fEnabled = true;
	bool fTracking = false;
	bool fNavigable; // made with B_NAVIGABLE: regains it when enabled
	std::unique_ptr<BMessage> fMessage;
	BMessenger fTarget;
	bool fHasTarget = false;
};

// BTextControl: a label and a one-line editable text entry.
//
// Model: see BControl. The entry is a BTextView child placed from the divider
// (measured from the control's left edge) to the control's right edge; it
// takes the keyboard focus (the control gives it its B_NAVIGABLE flag) and
// edits its text as any editable text view does, except that Enter never
// inserts a line break and Tab is left to the window's navigation. When the
// text has changed since it was last set or reported, the control invokes
// its message as the entry loses the focus or on Enter (also when Enter goes
// to the window's default button, before the button's own message). The
// modification message, if set, is invoked after every edit. The entry uses
// the control's font from the moment the control is attached to a window,
// so SetFontSize before AddChild sizes the label and the entry alike.
#pragma once

#include <Control.h>

#include <memory>
#include <string>

class BTextView;

class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
	    BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
	    uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MakeFocus(bool focus = true) override;
	void SetEnabled(bool enabled) override;
	// A field named by the label, holding the entry's text; the entry is
	// part of it, so the control is focused while the entry is.
	void GetAccessibleDescription(AccessibleElement* element) const override;
	// kAccessibleFocus puts the focus in the entry.
	bool PerformAccessibleAction(const std::string& action) override;

	virtual void SetText(const char* text);
	const char* Text() const;
	BTextView* TextView() const;

	virtual void SetDivider(float position);
	float Divider() const;

	// Sent (a copy, as Invoke sends) after every change the user makes.
	void SetModificationMessage(BMessage* message);

	// Kit-private: invokes the message when the text differs from the text
	// last set or reported. The entry and the default button call this.
	void CommitEdit();
	// Kit-private: the entry tells the control that the user changed it.
	void EntryEdited();

private:
	void UpdateEntryFont();
	void LayoutEntry();

	BTextView* fText;
	float fDivider;
	bool fEntryNavigable;
	std::string fCommittedText;
	std::unique_ptr<BMessage> fModificationMessage;
};

// BTextControl: the label, the entry's placement and the reports of edits.
#include <TextControl.h>

#include <Accessibility.h>
#include <ControlLook.h>
#include <Font.h>
#include <Message.h>
#include <TextControlEntry.h>
#include <TextView.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <string_view>

// B_NAVIGABLE is stripped from the base control and handed to the entry, so that keyboard
// navigation stops at the entry alone.
BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
    BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags & ~uint32(B_NAVIGABLE)),
      fText(nullptr),
      fDivider(0),
      fEntryNavigable((flags & B_NAVIGABLE) != 0),
      fCommittedText(text != nullptr ? text : "")
{
	// A label 40.3 wide puts the divider at 41 + 4 = 45, or at the bounds' width if that is
	// smaller; without a label it stays 0.
	if (label != nullptr && label[0] != '\0')
		fDivider = std::min(std::ceil(StringWidth(label)) + 4, Bounds().Width());
	BRect entryFrame(fDivider, 0, std::max(fDivider, Bounds().right), Bounds().bottom);
	fText = new TextControlEntry(this, entryFrame, B_WILL_DRAW | (flags & B_NAVIGABLE));
	fText->SetText(fCommittedText.c_str());
	AddChild(fText);
	UpdateEntryFont();
}

BTextControl::~BTextControl() = default;

void BTextControl::AttachedToWindow()
{
	BControl::AttachedToWindow();
	UpdateEntryFont();
}

void BTextControl::UpdateEntryFont()
{
	BFont font;
	GetFont(&font);
	rgb_color color = IsEnabled() ? ControlLook::kTextColor : ControlLook::kDisabledTextColor;
	fText->SetFont(&font);
	fText->SetFontAndColor(&font, B_FONT_ALL, &color);
	fText->SetViewColor(IsEnabled() ? ControlLook::kEntryColor : ControlLook::kDisabledEntryColor);
	LayoutEntry();
}

// BRect edges are inclusive, hence the + 1 and - 1. With a line height of 14, an inset of 3 and
// bounds 29 high, the entry takes min(20, 30) = 20 rows from top 5, and its text rectangle runs
// from 3 to 16.
void BTextControl::LayoutEntry()
{
	font_height height;
	GetFontHeight(&height);
	float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
	BRect bounds = Bounds();
	const float inset = TextControlEntry::kInset;
	float entryHeight = std::min(lineHeight + 2 * inset, bounds.Height() + 1);
	float top = std::floor((bounds.Height() + 1 - entryHeight) / 2);
	float width = std::max(bounds.right - fDivider, 0.0f);
	fText->MoveTo(fDivider, top);
	fText->ResizeTo(width, entryHeight - 1);
	float textTop = std::floor((entryHeight - lineHeight) / 2);
	// The right edge never falls left of the inset, even when the divider leaves the entry no
	// width.
	fText->SetTextRect(
	    BRect(inset, textTop, std::max(inset, width - inset), textTop + lineHeight - 1));
	Invalidate();
}

void BTextControl::Draw(BRect)
{
	const char* label = Label();
	if (label == nullptr)
		return;
	font_height height;
	GetFontHeight(&height);
	BRect entry = fText->Frame();
	// The ascent is rounded as in TextLayout::DrawLine, so that label and entry text share a
	// baseline.
	float baseline = entry.top + fText->TextRect().top + std::round(height.ascent);
	SetHighColor(IsEnabled() ? ControlLook::kTextColor : ControlLook::kDisabledTextColor);
	DrawString(label, BPoint(1, baseline));
}

void BTextControl::MouseDown(BPoint)
{
	// A click on the label edits the text.
	if (IsEnabled())
		fText->MakeFocus(true);
}

void BTextControl::MakeFocus(bool focus)
{
	fText->MakeFocus(focus);
}

void BTextControl::SetEnabled(bool enabled)
{
	if (enabled == IsEnabled())
		return;
	// The base goes first because UpdateEntryFont picks the colours from IsEnabled.
	BControl::SetEnabled(enabled);
	if (!enabled && fText->IsFocus())
		fText->MakeFocus(false);
	fText->MakeEditable(enabled);
	fText->MakeSelectable(enabled);
	// A disabled entry is skipped by keyboard navigation.
	uint32 flags = fText->Flags() & ~uint32(B_NAVIGABLE);
	// An entry built without B_NAVIGABLE does not gain it by being disabled and enabled again.
	if (enabled && fEntryNavigable)
		flags |= B_NAVIGABLE;
	fText->SetFlags(flags);
	UpdateEntryFont();
	fText->Invalidate();
}

void BTextControl::SetText(const char* text)
{
	fText->SetText(text);
	// Read back from the entry, so that CommitEdit compares like with like and does not report
	// text set here.
	fCommittedText.assign(fText->Text(), size_t(fText->TextLength()));
	LayoutEntry();
	fText->Invalidate();
}

const char* BTextControl::Text() const
{
	return fText->Text();
}

BTextView* BTextControl::TextView() const
{
	return fText;
}

void BTextControl::SetDivider(float position)
{
	fDivider = std::max(position, 0.0f);
	LayoutEntry();
}

float BTextControl::Divider() const
{
	return fDivider;
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	// Takes ownership and deletes the message held before; null ends the reports.
	fModificationMessage.reset(message);
}

void BTextControl::CommitEdit()
{
	std::string_view now(fText->Text(), size_t(fText->TextLength()));
	if (now == fCommittedText)
		return;
	// Stored before Invoke, so a nested CommitEdit finds no change and sends nothing twice. It is
	// stored without a message too, so one set later does not report an old edit.
	fCommittedText = now;
	if (Message() != nullptr)
		Invoke();
}

// Leaves fCommittedText alone, so CommitEdit can still report the same edit later.
void BTextControl::EntryEdited()
{
	if (fModificationMessage != nullptr)
		Invoke(fModificationMessage.get());
}

void BTextControl::GetAccessibleDescription(AccessibleElement* element) const
{
	BControl::GetAccessibleDescription(element);
	element->role = AccessibleRole::TextField;
	element->text = fText->Text();
	element->states |= fText->IsEditable() ? kAccessibleEditable : kAccessibleReadOnly;
	if ((fText->Flags() & B_NAVIGABLE) != 0)
		element->states |= kAccessibleFocusable;
	element->actions = {kAccessibleFocus};
	element->leaf = true;
}

bool BTextControl::PerformAccessibleAction(const std::string& action)
{
	// SetEnabled clears the entry's B_NAVIGABLE, so a disabled control passes the focus action to
	// the base class.
	if (action != kAccessibleFocus || (fText->Flags() & B_NAVIGABLE) == 0)
		return BControl::PerformAccessibleAction(action);
	MakeFocus(true);
	return true;
}

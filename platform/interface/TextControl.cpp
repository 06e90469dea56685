// BTextControl: the label, the entry's placement and the reports of edits.
#include <TextControl.h>

#include <ControlLook.h>
#include <Font.h>
#include <Message.h>
#include <TextView.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The one-line entry: a text view that draws a sunken frame, keeps its text on
// one line and tells its control about edits and the loss of focus.
class TextControlEntry final : public BTextView {
public:
	TextControlEntry(BTextControl* control, BRect frame, uint32 flags)
	    : BTextView(frame, "_input_", BRect(3, 3, frame.Width() - 3, frame.Height() - 3),
	        B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, flags),
	      fControl(control)
	{
		SetWordWrap(false);
	}

	void Draw(BRect updateRect) override
	{
		BTextView::Draw(updateRect);
		ControlLook::DrawEntryFrame(this, Bounds(), IsFocus(), IsEditable());
	}

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		if (numBytes == 1 && bytes[0] == B_ENTER) {
			fControl->CommitEdit();
			return;
		}
		if (numBytes == 1 && bytes[0] == B_TAB) {
			BView::KeyDown(bytes, numBytes);
			return;
		}
		std::string before(Text(), size_t(TextLength()));
		BTextView::KeyDown(bytes, numBytes);
		_AfterEdit(before);
		ScrollToCaret();
	}

	void MouseDown(BPoint where) override
	{
		BTextView::MouseDown(where);
		ScrollToCaret();
	}

	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override
	{
		BTextView::MouseMoved(where, transit, dragMessage);
		ScrollToCaret();
	}

	// Text wider than the entry slides sideways so that the caret stays in
	// view, and slides back as the text gets shorter.
	void ScrollToCaret()
	{
		int32 start = 0;
		int32 end = 0;
		GetSelection(&start, &end);
		BRect rect = TextRect();
		const float visibleRight = Bounds().Width() - kInset;
		float left = rect.left;
		float caret = PointAt(end).x;
		if (caret > visibleRight)
			left += visibleRight - caret;
		else if (caret < kInset)
			left += kInset - caret;
		float textEnd = PointAt(TextLength()).x + (left - rect.left);
		if (textEnd < visibleRight)
			left += visibleRight - textEnd;
		left = std::floor(std::min(left, kInset));
		if (left == rect.left)
			return;
		rect.OffsetBy(left - rect.left, 0);
		SetTextRect(rect);
		Invalidate();
	}

	static constexpr float kInset = 3;

	void MessageReceived(BMessage* message) override
	{
		std::string before(Text(), size_t(TextLength()));
		BTextView::MessageReceived(message);
		_AfterEdit(before);
	}

	void MakeFocus(bool focus) override
	{
		// The window names the new focus view before it tells the old one,
		// so the entry keeps its own record of having had the focus.
		BTextView::MakeFocus(focus);
		bool hasFocus = IsFocus();
		if (hasFocus && !fHadFocus) {
			// Arriving by Tab selects the whole text, ready to be replaced; a
			// click places the caret right after this.
			SelectAll();
			ScrollToCaret();
		} else if (!hasFocus && fHadFocus) {
			// A selection left behind in an entry the user has moved on from
			// would read as if it still had the focus.
			fHadFocus = false;
			int32 start = 0;
			int32 end = 0;
			GetSelection(&start, &end);
			Select(end, end);
			fControl->CommitEdit();
		}
		fHadFocus = hasFocus;
	}

private:
	void _AfterEdit(const std::string& before)
	{
		std::string_view now(Text(), size_t(TextLength()));
		if (now == before)
			return;
		if (now.find_first_of("\r\n") != std::string_view::npos) {
			// Pasted line breaks become blanks: the entry holds one line.
			std::string oneLine(now);
			std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
			std::replace(oneLine.begin(), oneLine.end(), '\r', ' ');
			int32 start = 0;
			int32 end = 0;
			GetSelection(&start, &end);
			SetText(oneLine.c_str(), int32(oneLine.size()));
			Select(end, end);
		}
		fControl->EntryEdited();
	}

	BTextControl* fControl;
	bool fHadFocus = false;
};

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
    BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags & ~uint32(B_NAVIGABLE)),
      fText(nullptr),
      fDivider(0),
      fEntryNavigable((flags & B_NAVIGABLE) != 0),
      fCommittedText(text != nullptr ? text : "")
{
	if (label != nullptr && label[0] != '\0')
		fDivider = std::min(std::ceil(StringWidth(label)) + 4, Bounds().Width());
	BRect entryFrame(fDivider, 0, std::max(fDivider, Bounds().right), Bounds().bottom);
	fText = new TextControlEntry(this, entryFrame, B_WILL_DRAW | (flags & B_NAVIGABLE));
	fText->SetText(fCommittedText.c_str());
	AddChild(fText);
	_UpdateEntryFont();
}

BTextControl::~BTextControl() = default;

void BTextControl::AttachedToWindow()
{
	BControl::AttachedToWindow();
	_UpdateEntryFont();
}

void BTextControl::_UpdateEntryFont()
{
	BFont font;
	GetFont(&font);
	rgb_color color = IsEnabled() ? ControlLook::kTextColor : ControlLook::kDisabledTextColor;
	fText->SetFont(&font);
	fText->SetFontAndColor(&font, B_FONT_ALL, &color);
	fText->SetViewColor(IsEnabled() ? ControlLook::kEntryColor : ControlLook::kDisabledEntryColor);
	_LayoutEntry();
}

void BTextControl::_LayoutEntry()
{
	font_height height;
	GetFontHeight(&height);
	float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
	BRect bounds = Bounds();
	float entryHeight = std::min(lineHeight + 6, bounds.Height() + 1);
	float top = std::floor((bounds.Height() + 1 - entryHeight) / 2);
	float width = std::max(bounds.right - fDivider, 0.0f);
	fText->MoveTo(fDivider, top);
	fText->ResizeTo(width, entryHeight - 1);
	float textTop = std::floor((entryHeight - lineHeight) / 2);
	fText->SetTextRect(BRect(3, textTop, std::max(3.0f, width - 3), textTop + lineHeight - 1));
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
	BControl::SetEnabled(enabled);
	if (!enabled && fText->IsFocus())
		fText->MakeFocus(false);
	fText->MakeEditable(enabled);
	fText->MakeSelectable(enabled);
	// A disabled entry is skipped by keyboard navigation.
	uint32 flags = fText->Flags() & ~uint32(B_NAVIGABLE);
	if (enabled && fEntryNavigable)
		flags |= B_NAVIGABLE;
	fText->SetFlags(flags);
	_UpdateEntryFont();
	fText->Invalidate();
}

void BTextControl::SetText(const char* text)
{
	fText->SetText(text);
	fCommittedText.assign(fText->Text(), size_t(fText->TextLength()));
	_LayoutEntry();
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
	_LayoutEntry();
}

float BTextControl::Divider() const
{
	return fDivider;
}

void BTextControl::SetModificationMessage(BMessage* message)
{
	fModificationMessage.reset(message);
}

BMessage* BTextControl::ModificationMessage() const
{
	return fModificationMessage.get();
}

void BTextControl::CommitEdit()
{
	std::string_view now(fText->Text(), size_t(fText->TextLength()));
	if (now == fCommittedText)
		return;
	fCommittedText = now;
	if (Message() != nullptr)
		Invoke();
}

void BTextControl::EntryEdited()
{
	if (fModificationMessage != nullptr)
		Invoke(fModificationMessage.get());
}

/*
 * Places the preferences controls at fixed coordinates and paints the fixed texts and separator
 * between them. The constructor copies the current settings into the controls once; later changes
 * leave as messages or when the window finds a control by its view name. The painted texts are
 * constants that both Draw and GetAccessibleDescription read, so the screen and a screen reader
 * get the same wording and positions.
 */
#include "CLFNPrefPanel.h"

#include <Accessibility.h>
#include <Button.h>
#include <CLFNApp.h>
#include <CheckBox.h>
#include <ColorControl.h>
#include <Font.h>
#include <TextControl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The panel itself follows all sides, but its controls stay fixed to the top left, in line with
// the coordinates Draw paints at.
constexpr uint32 kControlResizing = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

// The texts the panel draws: where their baselines start and their size.
struct PanelText {
	const char* text;
	BPoint baseline;
	float size;
};
constexpr PanelText kTitle = {"Clipfen version1.2", BPoint(10, 15), 12};
constexpr PanelText kCredit = {"Written by Tovak", BPoint(175, 35), 10};
constexpr PanelText kColorLabel = {"Backgroud Color:", BPoint(12, 216), 10};

void DrawPanelText(BView* view, const PanelText& text)
{
	view->SetFontSize(text.size);
	view->MovePenTo(text.baseline);
	view->DrawString(text.text);
}

AccessibleElement PanelTextElement(const PanelText& text)
{
	// Only the size is set here; the rest is a default BFont, not the view's own, so giving the
	// panel another font needs the same change here.
	BFont font;
	font.SetSize(text.size);
	font_height height;
	font.GetHeight(&height);
	AccessibleElement element;
	element.role = AccessibleRole::StaticText;
	element.name = text.text;
	element.text = text.text;
	// The baseline becomes a box: with baseline 35, ascent 8 and descent 2 it runs from 27 to 37.
	element.frame = BRect(text.baseline.x, text.baseline.y - height.ascent,
	    text.baseline.x + font.StringWidth(text.text), text.baseline.y + height.descent);
	return element;
}

int32 ControlValue(bool on)
{
	return on ? B_CONTROL_ON : B_CONTROL_OFF;
}

// The setting truncated toward zero, as a field shows it; a size past what
// an int holds shows as the nearest one that does.
void SizeText(float value, char* text, size_t size)
{
	// Clamped as double, because a float would round INT32_MAX up to 2147483648, which no longer
	// fits the cast.
	const double bounded = std::clamp(double(value), double(INT32_MIN), double(INT32_MAX));
	std::snprintf(text, size, "%d", static_cast<int>(bounded));
}

} // namespace

CLFNPrefPanel::CLFNPrefPanel(BRect frame)
    : BView(frame, "PrefPanelView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
{
	const ClipfenSettings& settings = clipfen_settings();
	const bool saveData = settings.saveData;
	const bool textOpt = settings.textOpt;
	const bool enableFontAttr = settings.enableFontAttr;
	const bool removeConfirm = settings.removeConfirm;

	SetViewColor(232, 232, 232, 255);

	// The view name is a key: the window reads the box back through FindView, and a name changed
	// only here would read as off.
	auto addCheck = [this](BRect rect, const char* name, const char* label, uint32 what, bool on) {
		BCheckBox* check
		    = new BCheckBox(rect, name, label, new BMessage(what), kControlResizing, kControlFlags);
		check->SetFontSize(10);
		check->SetValue(ControlValue(on));
		AddChild(check);
		return check;
	};
	saveCheck
	    = addCheck(BRect(10, 50, 200, 70), "savecheck", "Save data", kSaveDataToggled, saveData);
	sizeCheck = addCheck(
	    BRect(10, 80, 300, 100), "sizecheck", "Resize to fit", kResizeToFitToggled, textOpt);
	attrCheck = addCheck(BRect(10, 110, 300, 130), "attrcheck", "Copy text attributes",
	    kFontAttributesToggled, enableFontAttr);
	removeCheck = addCheck(BRect(10, 140, 300, 160), "removecheck", "Confirm when remove a data",
	    kRemoveConfirmToggled, removeConfirm);

	// Room for the longest result, "-2147483648", with its terminator.
	char text[32];
	// The fields get no message, so typing reports nothing; the window reads their text when OK is
	// pressed.
	auto addField = [this, &text](BRect rect, const char* name, const char* label, float value) {
		SizeText(value, text, sizeof(text));
		BTextControl* field
		    = new BTextControl(rect, name, label, text, nullptr, kControlResizing, kControlFlags);
		field->SetFontSize(10);
		// Measured with the panel's font as it is now, before the panel is
		// attached and given its own size.
		field->SetDivider(StringWidth(label));
		AddChild(field);
		return field;
	};
	widthText = addField(
	    BRect(10, 170, 165, 190), "TextWidth", "Text box default:  Width ", settings.defWidth);
	heightText = addField(BRect(170, 170, 240, 190), "TextHeight", "Height ", settings.defHeight);

	colorControl = new BColorControl(BPoint(12, 220), B_CELLS_32x8, 5.0f, "BGCOLOR",
	    new BMessage(kBackgroundColorChanged), false);
	const rgb_color background = settings.bgColor;
	colorControl->SetValue(background);
	// The colour control draws no label: this one names it for screen readers.
	colorControl->SetLabel("Background color");
	AddChild(colorControl);

	cancelButton = new BButton(BRect(140, 290, 200, 320), "CANCEL", "CANCEL",
	    new BMessage(kCancelPressed), kControlResizing, kControlFlags);
	cancelButton->SetFontSize(10);
	AddChild(cancelButton);

	okButton = new BButton(BRect(220, 290, 280, 320), "OK", "OK", new BMessage(kOkPressed),
	    kControlResizing, kControlFlags);
	okButton->SetFontSize(10);
	AddChild(okButton);
	// Return presses OK from anywhere in the window that does not use the key itself.
	okButton->MakeDefault(true);
}

CLFNPrefPanel::~CLFNPrefPanel() = default;

void CLFNPrefPanel::AttachedToWindow()
{
	// Draw sets a size for each text and ends with the 10 point label, so it leaves the view at
	// this same size.
	SetFontSize(10);
}

void CLFNPrefPanel::Draw(BRect updateRect)
{
	BView::Draw(updateRect);

	SetHighColor(0, 0, 0, 255);
	DrawPanelText(this, kTitle);
	DrawPanelText(this, kCredit);

	SetHighColor(128, 128, 128, 255);
	// Grey at y 40 over white at y 41, closed by a white right edge, looks like an engraved
	// groove.
	StrokeLine(BPoint(10, 40), BPoint(280, 40), B_SOLID_HIGH);
	SetHighColor(255, 255, 255, 255);
	StrokeLine(BPoint(10, 41), BPoint(281, 41), B_SOLID_HIGH);
	StrokeLine(BPoint(281, 41), BPoint(281, 40), B_SOLID_HIGH);

	SetHighColor(0, 0, 0, 255);
	DrawPanelText(this, kColorLabel);
}

void CLFNPrefPanel::GetAccessibleDescription(AccessibleElement* element) const
{
	element->role = AccessibleRole::Pane;
	// A text added to Draw must be listed here too.
	for (const PanelText& text : {kTitle, kCredit, kColorLabel})
		element->children.push_back(PanelTextElement(text));
}

// BColorControl: the palette grid, its tracking and keys, and the R, G and B
// entries.
#include <ColorControl.h>

#include <Accessibility.h>
#include <ControlLook.h>
#include <Font.h>
#include <Message.h>
#include <TextControl.h>
#include <TextView.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr uint32 kChannelEdited = 'ccCe';
constexpr uint32 kChannelCommitted = 'ccCc';
constexpr float kEntryGap = 8;
const char* const kChannelLabels[3] = {"R", "G", "B"};

// Red 255, green 128, blue 0 packs to 0xff8000ff. Alpha is ignored and the low byte is 255, so
// packed colours can be compared as plain integers.
int32 Pack(rgb_color color)
{
	return int32((uint32(color.red) << 24) | (uint32(color.green) << 16) | (uint32(color.blue) << 8)
	    | 0xffu);
}

// Digits only; the empty text is 0 and anything above 255 is 255.
bool ParseChannel(const char* text, uint8* channel)
{
	int32 value = 0;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c < '0' || *c > '9')
			return false;
		// Capping at 1000 keeps a long run of digits from overflowing while still ending above
		// 255: "99999" goes 9, 99, 999, 1000, 1000 and gives 255. On a character that is not a
		// digit, *channel is left untouched.
		value = std::min(value * 10 + (*c - '0'), 1000);
	}
	*channel = uint8(std::min(value, 255));
	return true;
}

} // namespace

BColorControl::BColorControl(BPoint leftTop, color_control_layout layout, float cellSide,
    const char* name, BMessage* message, bool)
    : BControl(BRect(leftTop, leftTop), name, nullptr, message, B_FOLLOW_LEFT | B_FOLLOW_TOP,
        B_WILL_DRAW | B_NAVIGABLE),
      fLayout(layout),
      fCellSide(std::max(cellSide, 1.0f)),
      fEntries {}
{
	for (int32 i = 0; i < 3; i++) {
		fEntries[i] = new BTextControl(BRect(0, 0, 40, 16), kChannelLabels[i], kChannelLabels[i],
		    "0", new BMessage(kChannelCommitted));
		fEntries[i]->SetModificationMessage(new BMessage(kChannelEdited));
		AddChild(fEntries[i]);
	}
	// The value inherited from BControl starts at 0, which is not a packed colour; black packs to
	// 255. The entries must already exist here, because the next calls fill and place them and
	// then size the control around them.
	SetValueNoUpdate(Pack(make_color(0, 0, 0)));
	UpdateEntries();
	LayoutEntries();
	ResizeToPreferred();
}

BColorControl::~BColorControl() = default;

int32 BColorControl::Columns() const
{
	switch (fLayout) {
	case B_CELLS_4x64:
		return 4;
	case B_CELLS_8x32:
		return 8;
	case B_CELLS_16x16:
		return 16;
	case B_CELLS_64x4:
		return 64;
	case B_CELLS_32x8:
	default:
		return 32;
	}
}

int32 BColorControl::Rows() const
{
	return 256 / Columns();
}

// In the 32x8 layout hues run along the columns and shades down the rows. Row 0 goes from 255 in
// column 0 through 247 in column 1 to 0 in column 31. Column 0, row 4 has hue 0 and lightness 1 -
// 4/8 = 0.5, which is pure red. In a tall layout such as 4x64 the two indexes swap roles.
rgb_color BColorControl::CellColor(int32 column, int32 row) const
{
	bool across = Columns() >= Rows();
	int32 hueIndex = across ? column : row;
	int32 shadeIndex = across ? row : column;
	int32 hues = std::max(Columns(), Rows());
	int32 shades = std::min(Columns(), Rows());
	if (shadeIndex == 0) {
		// Dividing by hues - 1 lets the greys reach both white and black. The hue below is divided
		// by hues instead, because hue 1 would be the same red as hue 0.
		auto grey = uint8(255 - std::lround(hueIndex * 255.0 / (hues - 1)));
		return make_color(grey, grey, grey);
	}
	// Lightness 1 - k / shades puts the pure hue (lightness 0.5) in the
	// middle line of shades.
	QColor color = QColor::fromHslF(
	    float(hueIndex) / float(hues), 1.0f, 1.0f - float(shadeIndex) / float(shades));
	return make_color(uint8(color.red()), uint8(color.green()), uint8(color.blue()));
}

BRect BColorControl::GridFrame() const
{
	// The extra pixel on each side is the border. With 32x8 cells of side 10 the frame is (0, 0,
	// 321, 81).
	return BRect(0, 0, std::floor(Columns() * fCellSide) + 1, std::floor(Rows() * fCellSide) + 1);
}

BRect BColorControl::CellFrame(int32 column, int32 row) const
{
	// Both edges come from rounding down the same products, so neighbours meet without a gap or
	// overlap even when the side is fractional. With side 2.5 the first three columns cover pixels
	// 1 to 2, 3 to 5 and 6 to 7.
	return BRect(1 + std::floor(column * fCellSide), 1 + std::floor(row * fCellSide),
	    std::floor((column + 1) * fCellSide), std::floor((row + 1) * fCellSide));
}

bool BColorControl::CellAt(BPoint where, int32* column, int32* row) const
{
	// The border does not count as a cell. When the point misses, column and row keep what the
	// caller put in them.
	BRect grid = GridFrame().InsetByCopy(1, 1);
	if (!grid.Contains(where))
		return false;
	*column = std::clamp(int32((where.x - 1) / fCellSide), int32(0), Columns() - 1);
	*row = std::clamp(int32((where.y - 1) / fCellSide), int32(0), Rows() - 1);
	return true;
}

// Puts the entries in a column to the right of the grid, with one shared divider and width so that
// their fields line up. The width leaves room for three digits, measured as "888". With a line
// height of 14.2 a row is 15 + 6 = 21 pixels and the entries start at 0, 22 and 44, one pixel
// apart. The first entry's font stands for all three.
void BColorControl::LayoutEntries()
{
	float labelWidth = 0;
	for (BTextControl* entry : fEntries)
		labelWidth = std::max(labelWidth, entry->StringWidth(entry->Label()));
	font_height height;
	fEntries[0]->GetFontHeight(&height);
	float rowHeight = std::ceil(height.ascent + height.descent + height.leading) + 6;
	float divider = std::ceil(labelWidth) + 5;
	float width = divider + std::ceil(fEntries[0]->StringWidth("888")) + 10;
	float left = GridFrame().right + kEntryGap;
	for (int32 i = 0; i < 3; i++) {
		fEntries[i]->MoveTo(left, i * (rowHeight + 1));
		fEntries[i]->ResizeTo(width - 1, rowHeight - 1);
		fEntries[i]->SetDivider(divider);
	}
}

void BColorControl::GetPreferredSize(float* width, float* height) const
{
	// The result is a right and bottom coordinate, not a pixel count. It reads the last entry's
	// frame, so LayoutEntries must run first whenever the font or the grid changes.
	BRect grid = GridFrame();
	BRect last = fEntries[2]->Frame();
	if (width != nullptr)
		*width = std::max(grid.right, last.right);
	if (height != nullptr)
		*height = std::max(grid.bottom, last.bottom);
}

void BColorControl::ResizeToPreferred()
{
	float width = 0;
	float height = 0;
	GetPreferredSize(&width, &height);
	ResizeTo(width, height);
}

void BColorControl::AttachedToWindow()
{
	BControl::AttachedToWindow();
	// The entries take this control's font (they size themselves from it as
	// they are attached, right after this) and report to it.
	BFont font;
	GetFont(&font);
	for (BTextControl* entry : fEntries) {
		entry->SetFont(&font);
		entry->SetTarget(this);
	}
	// The entries are measured again here because their font has just changed, and the control's
	// size follows from their frames.
	LayoutEntries();
	ResizeToPreferred();
}

void BColorControl::Draw(BRect updateRect)
{
	BRect grid = GridFrame();
	SetHighColor(IsFocus() ? ControlLook::kFocusColor : make_color(112, 112, 112));
	StrokeRect(grid);

	int32 selectedColumn = -1;
	int32 selectedRow = -1;
	int32 value = Value();
	for (int32 row = 0; row < Rows(); row++) {
		for (int32 column = 0; column < Columns(); column++) {
			BRect cell = CellFrame(column, row);
			if (!cell.Intersects(updateRect))
				continue;
			rgb_color color = CellColor(column, row);
			if (!IsEnabled()) {
				// Washed out towards the panel grey.
				color = make_color(uint8((color.red + 2 * 232) / 3),
				    uint8((color.green + 2 * 232) / 3), uint8((color.blue + 2 * 232) / 3));
			}
			SetHighColor(color);
			FillRect(cell);
			// Compares the cell's own colour, not the washed-out one, so the ring also appears on
			// a disabled control. If two cells share a colour, the first one met gets the ring.
			if (Pack(CellColor(column, row)) == value && selectedColumn < 0) {
				selectedColumn = column;
				selectedRow = row;
			}
		}
	}
	// The ring is drawn after the loop because its black part lies one pixel outside the cell,
	// where a neighbour filled later would cover it.
	if (selectedColumn >= 0) {
		// A black ring around the cell and a white one inside it show the
		// chosen colour on any neighbour.
		BRect cell = CellFrame(selectedColumn, selectedRow);
		SetHighColor(0, 0, 0);
		StrokeRect(cell.InsetByCopy(-1, -1));
		SetHighColor(255, 255, 255);
		StrokeRect(cell);
	}
}

void BColorControl::ChooseCell(int32 column, int32 row, bool invokeAlways)
{
	// The cursor moves even when the colour stays the same, so the arrow keys go on from the cell
	// last chosen. Typing in an entry or calling SetValue does not move it.
	fCursorColumn = column;
	fCursorRow = row;
	int32 value = Pack(CellColor(column, row));
	// A press passes true and sends its message even for the colour already set. Dragging and the
	// arrow keys pass false, so moving about within one cell does not send the same colour again.
	if (value == Value() && !invokeAlways)
		return;
	SetValue(value);
	Invoke();
}

void BColorControl::MouseDown(BPoint where)
{
	int32 column = 0;
	int32 row = 0;
	if (!IsEnabled() || !CellAt(where, &column, &row))
		return;
	SetTracking(true);
	ChooseCell(column, row, true);
}

void BColorControl::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
{
	if (!IsTracking()) {
		BControl::MouseMoved(where, transit, dragMessage);
		return;
	}
	int32 column = 0;
	int32 row = 0;
	// Off the grid the last colour stays and tracking goes on, so the drag can come back in.
	if (CellAt(where, &column, &row))
		ChooseCell(column, row, false);
}

void BColorControl::MouseUp(BPoint)
{
	// Nothing is sent on release; the press and the drag have already reported their colours.
	SetTracking(false);
}

void BColorControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1 || !IsEnabled()) {
		BControl::KeyDown(bytes, numBytes);
		return;
	}
	int32 column = fCursorColumn;
	int32 row = fCursorRow;
	switch (bytes[0]) {
	case B_LEFT_ARROW:
		column = std::max(column - 1, int32(0));
		break;
	case B_RIGHT_ARROW:
		column = std::min(column + 1, Columns() - 1);
		break;
	case B_UP_ARROW:
		row = std::max(row - 1, int32(0));
		break;
	case B_DOWN_ARROW:
		row = std::min(row + 1, Rows() - 1);
		break;
	default:
		BControl::KeyDown(bytes, numBytes);
		return;
	}
	// At the edge of the grid the clamped cell is the cursor's own, so nothing is sent if its
	// colour is already the value.
	ChooseCell(column, row, false);
}

void BColorControl::MessageReceived(BMessage* message)
{
	if (message->what != kChannelEdited && message->what != kChannelCommitted) {
		BControl::MessageReceived(message);
		return;
	}
	void* source = nullptr;
	// BControl::Invoke adds "source". The pointer is only compared with the entries and not
	// followed, so a message from another sender has no effect.
	message->FindPointer("source", &source);
	for (BTextControl* entry : fEntries) {
		if (entry != source)
			continue;
		if (message->what == kChannelEdited)
			EntryEdited(entry);
		else
			UpdateEntries(); // shows the value the text stood for ("300" as 255)
	}
}

void BColorControl::EntryEdited(BTextControl* entry)
{
	// Starts from the current colour and replaces just the edited channel. With (10, 20, 30),
	// typing "300" in G gives (10, 255, 30), and the field shows "300" until it is committed. Text
	// that is not a number leaves the value alone.
	rgb_color color = ValueAsColor();
	uint8* channels[3] = {&color.red, &color.green, &color.blue};
	for (int32 i = 0; i < 3; i++) {
		if (fEntries[i] == entry && !ParseChannel(entry->Text(), channels[i]))
			return;
	}
	// Text that stands for the same number, such as "07" after "7", sends nothing.
	if (Pack(color) == Value())
		return;
	// The entry being typed in keeps its text (and caret) as it is.
	fEditingEntry = entry;
	SetValue(color);
	// The mark is needed only while SetValue runs, since that calls UpdateEntries directly. Left
	// set, it would keep this entry from being corrected on commit.
	fEditingEntry = nullptr;
	Invoke();
}

void BColorControl::SetEnabled(bool enabled)
{
	BControl::SetEnabled(enabled);
	for (BTextControl* entry : fEntries)
		entry->SetEnabled(enabled);
}

void BColorControl::SetValue(int32 value)
{
	// Forces the low byte to 255, so 0x10203000 is stored as 0x102030ff. Without this, a value set
	// from outside would not match a packed cell colour.
	value = int32((uint32(value) & 0xffffff00u) | 0xffu);
	if (value == Value())
		return;
	BControl::SetValue(value);
	UpdateEntries();
}

void BColorControl::SetValue(rgb_color color)
{
	SetValue(Pack(color));
}

rgb_color BColorControl::ValueAsColor() const
{
	auto value = uint32(Value());
	return make_color(uint8(value >> 24), uint8(value >> 16), uint8(value >> 8), 255);
}

void BColorControl::UpdateEntries()
{
	rgb_color color = ValueAsColor();
	const uint8 channels[3] = {color.red, color.green, color.blue};
	for (int32 i = 0; i < 3; i++) {
		if (fEntries[i] == fEditingEntry)
			continue;
		char text[8];
		std::snprintf(text, sizeof(text), "%u", unsigned(channels[i]));
		// Text that is already right is not set again, so that entry is left undisturbed.
		if (std::string_view(text) != fEntries[i]->Text())
			fEntries[i]->SetText(text);
	}
}

void BColorControl::GetAccessibleDescription(AccessibleElement* element) const
{
	BControl::GetAccessibleDescription(element);
	// The constructor passes no label, so the view's name is used unless a label is set later.
	if (element->name.empty() && Name() != nullptr)
		element->name = Name();
	element->role = AccessibleRole::ColorChooser;
	const rgb_color color = ValueAsColor();
	element->values = {{"red", color.red}, {"green", color.green}, {"blue", color.blue}};
	element->value = "red " + std::to_string(color.red) + ", green " + std::to_string(color.green)
	    + ", blue " + std::to_string(color.blue);
	element->actions = {kAccessibleFocus};
}

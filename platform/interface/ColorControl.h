// BColorControl: a grid of colour cells with exact red, green and blue
// entries beside it.
//
// Model: see BControl. The value is the colour packed as
// (red << 24) | (green << 16) | (blue << 8) | 255; ValueAsColor unpacks it
// with alpha 255. The control sizes itself from its layout (columns x rows of
// cells, 256 cells in all), its cell side and its font, with its left-top at
// the given point. The palette has hues along the grid's long side and, down
// the short side, a line of greys from white to black followed by shades of
// each hue from light to dark. A click on a cell, dragging over the cells,
// the arrow keys while the grid has the focus, and every edit in the "R",
// "G" and "B" entries (0 to 255) set the value and invoke the message. The
// grid and its three entries are navigable. Drawing never uses an offscreen
// buffer, so useOffscreen is accepted and ignored.
#pragma once

#include <Control.h>

class BTextControl;

enum color_control_layout : uint32 {
	B_CELLS_4x64 = 4,
	B_CELLS_8x32 = 8,
	B_CELLS_16x16 = 16,
	B_CELLS_32x8 = 32,
	B_CELLS_64x4 = 64,
};

class BColorControl : public BControl {
public:
	BColorControl(BPoint leftTop, color_control_layout layout, float cellSide, const char* name,
	    BMessage* message = nullptr, bool useOffscreen = false);
	~BColorControl() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MessageReceived(BMessage* message) override;
	void SetEnabled(bool enabled) override;
	// Named by the label (by the view's name without one), with the red,
	// green and blue values; the entries are its children.
	void GetAccessibleDescription(AccessibleElement* element) const override;

	void SetValue(int32 value) override;
	void SetValue(rgb_color color);
	rgb_color ValueAsColor() const;

	// The colour of a cell of the grid (kit-private; the tests use it).
	rgb_color CellColor(int32 column, int32 row) const;
	BRect CellFrame(int32 column, int32 row) const;
	int32 Columns() const;
	int32 Rows() const;

private:
	void GetPreferredSize(float* width, float* height) const;
	void ResizeToPreferred();
	BRect GridFrame() const;
	bool CellAt(BPoint where, int32* column, int32* row) const;
	void ChooseCell(int32 column, int32 row, bool invokeAlways);
	void LayoutEntries();
	void UpdateEntries();
	void EntryEdited(BTextControl* entry);

	color_control_layout fLayout;
	float fCellSide;
	BTextControl* fEntries[3];
	BTextControl* fEditingEntry = nullptr;
	int32 fCursorColumn = 0;
	int32 fCursorRow = 0;
};

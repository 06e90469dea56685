// ControlLook: the kit's look for controls and alerts (kit-private).
//
// Model: stateless drawing helpers that paint into a view during its Draw, on
// the window's thread, through the view's own drawing calls (so every
// straight edge lands on whole device pixels at any device-pixel ratio) and,
// for curves and marks, the kit-private painter. They change the view's high
// colour and leave the rest of its drawing state as they found it. Colours
// follow the grey-panel tradition: a light grey panel, bevelled buttons, a
// blue keyboard-focus mark.
#pragma once

#include <GraphicsDefs.h>
#include <Rect.h>

class BView;

namespace ControlLook {

inline constexpr rgb_color kPanelColor = {232, 232, 232, 255};
inline constexpr rgb_color kTextColor = {0, 0, 0, 255};
inline constexpr rgb_color kDisabledTextColor = {150, 150, 150, 255};
inline constexpr rgb_color kFocusColor = {0, 92, 200, 255};
inline constexpr rgb_color kFrameColor = {128, 128, 128, 255};
inline constexpr rgb_color kDefaultFrameColor = {40, 40, 40, 255};
inline constexpr rgb_color kEntryColor = {255, 255, 255, 255};
inline constexpr rgb_color kDisabledEntryColor = {240, 240, 240, 255};

enum class ButtonState { Normal, Pressed, Disabled };

// A bevelled push button filling `frame`; a default button gets a heavier
// outer frame. The label is drawn by the caller over the face.
void DrawButton(BView* view, BRect frame, ButtonState state, bool isDefault);

// A check box square with its mark.
void DrawCheckBox(BView* view, BRect box, bool checked, bool pressed, bool enabled);

// The sunken frame of a text entry, on the outermost pixels of `frame`; a
// focused entry is framed in the focus colour.
void DrawEntryFrame(BView* view, BRect frame, bool focused, bool enabled);

// The keyboard-focus mark under a label: a line from `left` to `right` at y.
void DrawFocusLine(BView* view, float left, float right, float y);

// The vertical position of a one-line label centred in `frame`: the baseline
// for the view's current font, on a whole pixel.
float CentredBaseline(const BView* view, BRect frame);

} // namespace ControlLook

// The message a clipping carries when it is dragged: its text, its style runs
// when it has them, and what the board needs to recognise it when it comes
// back (its name and size). Other programs take the standard fields.
#pragma once

#include <Message.h>

class CLFNTextView;

inline constexpr const char* kDragTextField = "text/plain";
inline constexpr const char* kDragRunArrayField = "application/x-vnd.Be-text_run_array";
inline constexpr const char* kDragViewNumberField = "tovak:ViewNumber";
inline constexpr const char* kDragWidthField = "tovak:width";
inline constexpr const char* kDragHeightField = "tovak:height";
inline constexpr const char* kDragClipNameField = "be:clip_name";
inline constexpr const char* kDragClipName = "Clipping from Clipfen ";

// Adds the fields of the drag message for the clipping, in their order.
void add_clipping_drag_fields(BMessage* message, CLFNTextView* clipping);

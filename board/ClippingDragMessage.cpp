/*
 * Packs a clipping into the caller's drag message, handing over the text by shared reference but
 * the style runs as a copy.
 */
#include "ClippingDragMessage.h"

#include "CLFNTextView.h"

#include <cstdlib>

void add_clipping_drag_fields(BMessage* message, CLFNTextView* clipping)
{
	message->AddSharedData(kDragTextField, B_MIME_TYPE, clipping->ShareText());
	if (clipping->styled) {
		int32 size = 0;
		text_run_array* runs = clipping->RunArray(0, clipping->TextLength(), &size);
		if (runs != nullptr)
			message->AddData(kDragRunArrayField, B_MIME_TYPE, runs, size, true, 1);
		// AddData has copied the bytes, so the array is released here; free also accepts null.
		std::free(runs);
	}
	message->AddString(kDragViewNumberField, clipping->Name());
	// Right minus left, as ResizeTo expects: edges 10 and 110 give 100, not 101.
	message->AddFloat(kDragWidthField, clipping->frameRect.right - clipping->frameRect.left);
	message->AddFloat(kDragHeightField, clipping->frameRect.bottom - clipping->frameRect.top);
	message->AddString(kDragClipNameField, kDragClipName);
}

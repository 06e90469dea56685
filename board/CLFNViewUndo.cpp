// Undo and redo of the changes to the board. Each change is taken back or
// made again through the same steps the gestures and drops use: a clipping
// goes off the board and back on at its stacking index, and is moved and
// resized by its own MoveTo and ResizeTo; then the autosave is told, as
// after any change.
#include "CLFNView.h"

#include "CLFNTextView.h"

ClippingPlace CLFNView::PlaceOf(CLFNTextView* clipping) const
{
	// Undo and redo finish the restore first, so the index is the one the
	// clipping has once every restored clipping is on the board.
	const int32 index = clipList->IndexOf(clipping);
	return ClippingPlace {clipping->frameRect, index + PendingBelow(index)};
}

void CLFNView::ChangeMade(CLFNTextView* clipping, const std::optional<ClippingPlace>& before)
{
	std::optional<ClippingPlace> after;
	if (clipping->Parent() == this)
		after = PlaceOf(clipping);
	// A clipping dropped back where it was, already on top, changed nothing
	// that undo could take back.
	const bool unchanged = before.has_value() && after.has_value() && before->frame == after->frame
	    && before->index == after->index;
	if (!unchanged)
		fHistory.Record(BoardChange {clipping, before, after});
	ClippingsChanged();
}

void CLFNView::Undo()
{
	// The stacking indexes recorded are those of the whole board.
	FinishRestore();
	if (const BoardChange* change = fHistory.Undo())
		PlaceClipping(change->clipping, change->before);
}

void CLFNView::Redo()
{
	FinishRestore();
	if (const BoardChange* change = fHistory.Redo())
		PlaceClipping(change->clipping, change->after);
}

void CLFNView::PlaceClipping(CLFNTextView* clipping, const std::optional<ClippingPlace>& place)
{
	if (clipping->Parent() == this)
		TakeOffBoard(clipping);
	if (place.has_value()) {
		const BRect& frame = place->frame;
		clipping->ResizeTo(frame.right - frame.left, frame.bottom - frame.top);
		clipping->MoveTo(frame.left, frame.top);
		PutOnBoard(clipping, place->index);
	}
	ClippingsChanged();
}

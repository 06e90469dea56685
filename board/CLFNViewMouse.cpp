// Mouse presses on the board: the top-most clipping under the pointer is
// dragged out (primary button), resized by its handle (primary button on the
// handle) or removed (secondary button). A secondary press that no clipping
// takes opens the preferences window; a middle press on free space pastes
// the primary selection there.
#include "CLFNView.h"

#include "CLFNTextView.h"
#include "ClippingDragMessage.h"

#include <Alert.h>
#include <CLFNApp.h>
#include <OS.h>

namespace {

constexpr bigtime_t kPollInterval = 30000;

BRect HandleArea(const CLFNTextView* clipping)
{
	const BRect& frame = clipping->frameRect;
	return BRect(frame.right - 6, frame.bottom - 6, frame.right, frame.bottom);
}

} // namespace

void CLFNView::MouseDown(BPoint where)
{
	EndHover();
	BPoint point;
	uint32 buttons = 0;
	GetMouse(&point, &buttons, true);
	// A middle press on free space pastes there, which needs no more than
	// the clippings built: the top-most clipping at any point of the board
	// is a built one.
	if (buttons == B_TERTIARY_MOUSE_BUTTON && Bounds().Contains(point)
	    && ClippingAt(point) == nullptr) {
		RequestPaste(ClipboardKind::Selection, &point);
		return;
	}
	// Any other press may move, raise, resize or remove a clipping, or
	// uncover others: the board is whole first.
	FinishRestore();

	for (int32 i = clipList->CountItems() - 1; i >= 0; i--) {
		CLFNTextView* clipping = clipping_at(this, i);
		if (!clipping->frameRect.Contains(point))
			continue;
		if ((buttons & B_PRIMARY_MOUSE_BUTTON) != 0) {
			if (HandleArea(clipping).Contains(point)) {
				if (Resize(clipping, point, &buttons))
					return;
			} else {
				DragOut(clipping, point, where);
				return;
			}
		} else if ((buttons & B_SECONDARY_MOUSE_BUTTON) != 0) {
			if (Remove(clipping, &point, &buttons))
				return;
		}
	}

	if (buttons == B_TERTIARY_MOUSE_BUTTON && ClippingAt(point) == nullptr) {
		RequestPaste(ClipboardKind::Selection, &point);
		return;
	}
	OpenPreferences(buttons);
}

void CLFNView::DragOut(CLFNTextView* clipping, BPoint point, BPoint where)
{
	BMessage message(B_MIME_TYPE);
	clipping->grabOffset
	    = BPoint(point.x - clipping->frameRect.left, point.y - clipping->frameRect.top);
	add_clipping_drag_fields(&message, clipping);

	BRect dragRect = clipping->borderRect;
	dragRect.OffsetTo(
	    clipping->frameRect.left - where.x + 2, clipping->frameRect.top - where.y + 2);
	DragMessage(&message, dragRect, nullptr);
}

bool CLFNView::Resize(CLFNTextView* clipping, BPoint point, uint32* buttons)
{
	BeginRectTracking(clipping->frameRect, B_TRACK_RECT_CORNER);
	BPoint release = point;
	do {
		snooze(kPollInterval);
		GetMouse(&release, buttons, true);
	} while (*buttons != 0);
	EndRectTracking();
	// The application is quitting: the resize is dropped.
	if (be_app->IsShuttingDown())
		return true;

	float width = (release.x - point.x) + (clipping->frameRect.right - clipping->frameRect.left);
	float height = (release.y - point.y) + (clipping->frameRect.bottom - clipping->frameRect.top);
	// A size that is negative or not a number leaves the clipping as it was.
	if (!(width >= 0) || !(height >= 0))
		return false;
	if (width < 10)
		width = 10;
	if (height < 10)
		height = 10;

	const ClippingPlace before = PlaceOf(clipping);
	TakeOffBoard(clipping);
	clipping->ResizeTo(width, height);
	PutOnBoard(clipping, clipList->CountItems());

	for (int32 i = 0; i < clipList->CountItems(); i++) {
		CLFNTextView* other = clipping_at(this, i);
		if (other != clipping)
			other->Invalidate();
	}
	ChangeMade(clipping, before);
	return true;
}

bool CLFNView::Remove(CLFNTextView* clipping, BPoint* point, uint32* buttons)
{
	do {
		snooze(kPollInterval);
		GetMouse(point, buttons, true);
	} while (*buttons != 0);
	// The application is quitting before the release: nothing is removed.
	if (be_app->IsShuttingDown())
		return true;

	if (clipfen_settings().removeConfirm) {
		BAlert* alert = new BAlert("", "Removing. Are you sure ?", "CANCEL", "OK", nullptr,
		    B_WIDTH_FROM_WIDEST, B_WARNING_ALERT);
		if (alert->Go() != 1)
			return false;
	}

	// The history keeps the clipping, so that undo can bring it back.
	const ClippingPlace before = PlaceOf(clipping);
	TakeOffBoard(clipping);
	ChangeMade(clipping, before);
	return true;
}

// The whole text of a clipping on hover: once the pointer has rested over a
// clipping whose box cuts its text for kToolTipDelay, a tooltip shows the
// text; moving on, leaving the clipping, pressing a button and the board's
// window losing the focus take it away.
// The pointer's rest is timed without a timer per move: a move only records
// when it happened, and the one timer on its way, when it fires early, waits
// out the rest of the delay from the last move.
#include "CLFNView.h"

#include "CLFNTextView.h"
#include "ClippingToolTip.h"

#include <AppDefs.h>
#include <MessageRunner.h>
#include <OS.h>
#include <Screen.h>
#include <Window.h>

#include <cmath>

namespace {

bool ButtonsHeld(const BWindow* window)
{
	BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
	int32 buttons = 0;
	if (message != nullptr)
		message->FindInt32("buttons", &buttons);
	return buttons != 0;
}

} // namespace

void CLFNView::MouseMoved(BPoint, uint32, const BMessage*)
{
	EndHover();
}

void CLFNView::DetachedFromWindow()
{
	EndHover();
	BView::DetachedFromWindow();
}

void CLFNView::WindowActivated(bool active)
{
	if (!active)
		EndHover();
	BView::WindowActivated(active);
}

void CLFNView::ClippingHovered(BPoint point, uint32 transit)
{
	if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW || ButtonsHeld(Window())) {
		EndHover();
		return;
	}
	if (fToolTip.IsValid()) {
		if (std::hypot(point.x - fToolTipPoint.x, point.y - fToolTipPoint.y) <= kToolTipSlack)
			return;
		HideToolTip();
	}
	fHovering = true;
	fHoverPoint = point;
	fHoverSince = system_time();
	StartToolTipTimer(kToolTipDelay);
}

void CLFNView::StartToolTipTimer(bigtime_t delay)
{
	if (fToolTipTimerPending || Window() == nullptr)
		return;
	BMessage timer(kToolTipTimer);
	fToolTipTimerPending = BMessageRunner::StartSending(BMessenger(this), &timer, delay, 1) == B_OK;
}

void CLFNView::ToolTipTimerFired()
{
	fToolTipTimerPending = false;
	if (!fHovering || fToolTip.IsValid())
		return;
	const bigtime_t rested = system_time() - fHoverSince;
	if (rested < kToolTipDelay) {
		StartToolTipTimer(kToolTipDelay - rested);
		return;
	}
	// Nothing shows over a modal window that holds the board's input.
	if (Window() == nullptr || !Window()->AcceptsInput())
		return;
	CLFNTextView* clipping = ClippingAt(fHoverPoint);
	if (clipping != nullptr && clipping_text_is_cut(*clipping))
		ShowToolTip(clipping);
}

void CLFNView::ShowToolTip(CLFNTextView* clipping)
{
	BWindow* toolTip
	    = make_clipping_tooltip(*clipping, ConvertToScreen(fHoverPoint), BScreen(Window()).Frame());
	fToolTip = BMessenger(toolTip);
	fToolTipPoint = fHoverPoint;
	toolTip->Show();
}

void CLFNView::HideToolTip()
{
	if (fToolTip.IsValid())
		fToolTip.SendMessage(B_QUIT_REQUESTED);
	fToolTip = BMessenger();
}

void CLFNView::EndHover()
{
	fHovering = false;
	HideToolTip();
}

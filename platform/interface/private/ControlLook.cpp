// The kit's control look. Straight edges go through BView's pixel-exact
// drawing calls; the check mark and the face gradient use the painter.
#include <ControlLook.h>

#include <Font.h>
#include <View.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ControlLook {

namespace {

// Restores the view's high colour when a helper returns.
class HighColorSaver {
public:
	// The colour is read here, so a saver must be declared before the first SetHighColor of a
	// helper. Early returns restore it too.
	explicit HighColorSaver(BView* view) : fView(view), fColor(view->HighColor()) { }
	~HighColorSaver() { fView->SetHighColor(fColor); }
	// A copy would restore the colour a second time, at the end of its own scope.
	HighColorSaver(const HighColorSaver&) = delete;
	HighColorSaver& operator=(const HighColorSaver&) = delete;

private:
	BView* fView;
	rgb_color fColor;
};

QColor ToQColor(rgb_color color)
{
	return QColor(color.red, color.green, color.blue, color.alpha);
}

// A one-pixel outline whose four corner pixels are left out, which reads as a
// slightly rounded corner without any blurred pixels.
void StrokeClippedRect(BView* view, BRect r, rgb_color color)
{
	// The high colour stays changed on return; the saver in DrawButton puts it back.
	view->SetHighColor(color);
	// Line ends are inclusive: for a rectangle from 0 to 9 the top edge runs from 1 to 8, leaving
	// out pixels 0 and 9.
	view->StrokeLine(BPoint(r.left + 1, r.top), BPoint(r.right - 1, r.top));
	view->StrokeLine(BPoint(r.left + 1, r.bottom), BPoint(r.right - 1, r.bottom));
	view->StrokeLine(BPoint(r.left, r.top + 1), BPoint(r.left, r.bottom - 1));
	view->StrokeLine(BPoint(r.right, r.top + 1), BPoint(r.right, r.bottom - 1));
}

void FillVerticalGradient(BView* view, BRect r, rgb_color top, rgb_color bottom)
{
	QPainter* painter = view->Painter();
	if (painter == nullptr || !r.IsValid())
		return;
	// A BRect's right and bottom name the last pixel, so a width of 9 covers 10 pixels. Without
	// the added 1 the fill would miss the last column and row.
	QRectF area(r.left, r.top, r.Width() + 1, r.Height() + 1);
	QLinearGradient gradient(area.topLeft(), area.bottomLeft());
	gradient.setColorAt(0, ToQColor(top));
	gradient.setColorAt(1, ToQColor(bottom));
	painter->save();
	// Without antialiasing, fractional edges are not blended with the frame around the face.
	painter->setRenderHint(QPainter::Antialiasing, false);
	painter->fillRect(area, gradient);
	painter->restore();
}

} // namespace

void DrawButton(BView* view, BRect frame, ButtonState state, bool isDefault)
{
	HighColorSaver saver(view);
	BRect r = frame;
	if (isDefault) {
		// Two dark pixels of frame where a plain button has one grey one.
		StrokeClippedRect(view, r, kDefaultFrameColor);
		// The default frame is two pixels thick in total. For a button from 0 to 99 the face then
		// runs from 2 to 97, against 1 to 98 for a plain one.
		r.InsetBy(1, 1);
		view->SetHighColor(kDefaultFrameColor);
		view->StrokeRect(r);
	} else {
		StrokeClippedRect(
		    view, r, state == ButtonState::Disabled ? make_color(184, 184, 184) : kFrameColor);
	}
	r.InsetBy(1, 1);
	// A button too small to have a face keeps just its frame.
	if (!r.IsValid())
		return;

	switch (state) {
	case ButtonState::Normal:
		// The gradient goes first because the edge lines are drawn over it. Light top and left
		// edges against dark bottom and right ones make the face look raised.
		FillVerticalGradient(view, r, make_color(250, 250, 250), make_color(222, 222, 222));
		view->SetHighColor(255, 255, 255);
		// The light lines stop one pixel short and the dark ones start one pixel in, so the top
		// right and bottom left pixels belong to neither and keep the gradient's colour.
		view->StrokeLine(r.LeftTop(), BPoint(r.right - 1, r.top));
		view->StrokeLine(r.LeftTop(), BPoint(r.left, r.bottom - 1));
		view->SetHighColor(190, 190, 190);
		view->StrokeLine(BPoint(r.left + 1, r.bottom), r.RightBottom());
		view->StrokeLine(BPoint(r.right, r.top + 1), r.RightBottom());
		break;
	case ButtonState::Pressed:
		// Darker at the top than at the bottom, the reverse of the normal face, so the button
		// looks pushed in.
		FillVerticalGradient(view, r, make_color(190, 190, 190), make_color(210, 210, 210));
		view->SetHighColor(160, 160, 160);
		view->StrokeLine(r.LeftTop(), BPoint(r.right, r.top));
		view->StrokeLine(r.LeftTop(), BPoint(r.left, r.bottom));
		break;
	case ButtonState::Disabled:
		view->SetHighColor(240, 240, 240);
		view->FillRect(r);
		break;
	}
}

void DrawCheckBox(BView* view, BRect box, bool checked, bool pressed, bool enabled)
{
	HighColorSaver saver(view);
	view->SetHighColor(enabled ? make_color(112, 112, 112) : make_color(176, 176, 176));
	view->StrokeRect(box);
	BRect inside = box.InsetByCopy(1, 1);
	// A box less than three pixels wide or high has no inside, and only its outline is drawn.
	if (!inside.IsValid())
		return;
	// Pressed takes precedence over the enabled and disabled fills, and also drops the inner
	// shadow below.
	if (pressed)
		view->SetHighColor(204, 204, 204);
	else
		view->SetHighColor(enabled ? kEntryColor : kDisabledEntryColor);
	view->FillRect(inside);
	if (enabled && !pressed) {
		// A shadow along the inner top and left edges sinks the box a little.
		view->SetHighColor(208, 208, 208);
		view->StrokeLine(inside.LeftTop(), BPoint(inside.right, inside.top));
		view->StrokeLine(inside.LeftTop(), BPoint(inside.left, inside.bottom));
	}
	if (!checked)
		return;

	QPainter* painter = view->Painter();
	if (painter == nullptr)
		return;
	// The mark is scaled by the width in both directions, so the box is expected to be square. A
	// box from 0 to 12 has side 13, and the mark's low point lies at 5.59, 9.36 from its corner.
	float side = box.Width() + 1;
	QPainterPath mark;
	mark.moveTo(box.left + side * 0.24, box.top + side * 0.52);
	mark.lineTo(box.left + side * 0.43, box.top + side * 0.72);
	mark.lineTo(box.left + side * 0.77, box.top + side * 0.28);
	// The stroke is a sixth of the side, about 2.2 pixels for a side of 13, and no thinner than
	// 1.6, which applies below a side of 9.6.
	QPen pen(ToQColor(enabled ? make_color(24, 24, 24) : kDisabledTextColor),
	    std::max(1.6, side / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
	painter->save();
	painter->setRenderHint(QPainter::Antialiasing, true);
	painter->setPen(pen);
	// The path is open, but drawPath would still fill the area between its ends with whatever
	// brush was set.
	painter->setBrush(Qt::NoBrush);
	painter->drawPath(mark);
	painter->restore();
}

void DrawEntryFrame(BView* view, BRect frame, bool focused, bool enabled)
{
	HighColorSaver saver(view);
	// A disabled entry shows no focus. Focus takes two full rings; the plain frame below leaves
	// the inner right and bottom edges to whatever the caller painted.
	if (focused && enabled) {
		view->SetHighColor(kFocusColor);
		view->StrokeRect(frame);
		view->SetHighColor(150, 188, 236);
		view->StrokeRect(frame.InsetByCopy(1, 1));
		return;
	}
	view->SetHighColor(enabled ? make_color(140, 140, 140) : make_color(184, 184, 184));
	view->StrokeRect(frame);
	view->SetHighColor(enabled ? make_color(220, 220, 220) : kDisabledEntryColor);
	BRect inside = frame.InsetByCopy(1, 1);
	view->StrokeLine(inside.LeftTop(), BPoint(inside.right, inside.top));
	view->StrokeLine(inside.LeftTop(), BPoint(inside.left, inside.bottom));
}

void DrawFocusLine(BView* view, float left, float right, float y)
{
	HighColorSaver saver(view);
	view->SetHighColor(kFocusColor);
	// Rounding outwards covers fractional text edges: 10.4 to 52.2 is drawn from 10 to 53.
	view->StrokeLine(BPoint(std::floor(left), y), BPoint(std::ceil(right), y));
}

float CentredBaseline(const BView* view, BRect frame)
{
	font_height height;
	view->GetFontHeight(&height);
	float lineHeight = std::ceil(height.ascent + height.descent);
	// Adding 0.5 before the floor rounds to the nearest whole pixel. For a frame from 0 to 23,
	// ascent 11.6 and descent 3.1 give a line height of 15, then 4.5 + 11.6 = 16.1 and a baseline
	// of 16. A line taller than the frame overhangs it about equally above and below.
	return std::floor(frame.top + (frame.Height() + 1 - lineHeight) / 2 + height.ascent + 0.5f);
}

} // namespace ControlLook

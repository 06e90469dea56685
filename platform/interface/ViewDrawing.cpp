// BView's colours, drawing state and drawing calls. Everything draws through
// the painter of the window update in progress (see BWindow::PaintView);
// outside Draw there is no painter and the calls do nothing.
//
// Pixel model: integer coordinates name pixels, and a shape covers the pixels
// on its edges. Fills therefore span (right - left + 1) pixels, and strokes
// run through pixel centres (coordinate + 0.5) with a one-pixel pen, drawn
// without antialiasing so that edges land on exact pixels. Curves (ellipses,
// round corners) are antialiased.
#include <View.h>

#include <Font.h>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

enum Shape { kRect, kRoundRect, kEllipse };

QColor ToQColor(rgb_color color, drawing_mode mode)
{
	// Copy and over draw the colour as it is; only alpha mode blends.
	return QColor(color.red, color.green, color.blue, mode == B_OP_ALPHA ? color.alpha : 255);
}

// The painter's brush for a pattern: solid high or low colour, or an 8 x 8
// tile of both (the low colour left out in B_OP_OVER).
QBrush PatternBrush(const pattern& p, rgb_color high, rgb_color low, drawing_mode mode)
{
	if (p == B_SOLID_HIGH)
		return QBrush(ToQColor(high, mode));
	if (p == B_SOLID_LOW)
		return QBrush(ToQColor(low, mode));
	QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
	QColor highColor = ToQColor(high, mode);
	QColor lowColor = mode == B_OP_OVER ? QColor(0, 0, 0, 0) : ToQColor(low, mode);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++)
			tile.setPixelColor(x, y, (p.data[y] & (0x80 >> x)) != 0 ? highColor : lowColor);
	}
	return QBrush(tile);
}

QRectF FillArea(BRect rect)
{
	return QRectF(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1);
}

QRectF StrokePath(BRect rect)
{
	return QRectF(rect.left + 0.5, rect.top + 0.5, rect.Width(), rect.Height());
}

QPointF PixelCentre(BPoint point)
{
	return QPointF(point.x + 0.5, point.y + 0.5);
}

} // namespace

// Colours.

void BView::SetViewColor(rgb_color color)
{
	fViewColor = color;
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetViewColor(make_color(red, green, blue, alpha));
}

rgb_color BView::ViewColor() const
{
	return fViewColor;
}

void BView::SetHighColor(rgb_color color)
{
	fHighColor = color;
}

void BView::SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetHighColor(make_color(red, green, blue, alpha));
}

rgb_color BView::HighColor() const
{
	return fHighColor;
}

void BView::SetLowColor(rgb_color color)
{
	fLowColor = color;
}

void BView::SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetLowColor(make_color(red, green, blue, alpha));
}

rgb_color BView::LowColor() const
{
	return fLowColor;
}

// Drawing state.

void BView::SetDrawingMode(drawing_mode mode)
{
	fDrawingMode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return fDrawingMode;
}

void BView::SetPenSize(float size)
{
	fPenSize = size > 0 ? size : 0;
}

float BView::PenSize() const
{
	return fPenSize;
}

void BView::MovePenTo(BPoint point)
{
	fPenLocation = point;
}

void BView::MovePenTo(float x, float y)
{
	fPenLocation = BPoint(x, y);
}

void BView::MovePenBy(float dx, float dy)
{
	fPenLocation += BPoint(dx, dy);
}

BPoint BView::PenLocation() const
{
	return fPenLocation;
}

void BView::SetFont(const BFont* font)
{
	SetFont(font, B_FONT_ALL);
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font != nullptr)
		fFont.CopyProperties(*font, mask);
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fFont;
}

void BView::SetFontSize(float size)
{
	fFont.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	if (height != nullptr)
		fFont.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return fFont.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
	return fFont.StringWidth(string, length);
}

// Drawing.

bool BView::PreparePainter(const pattern& p, bool fill)
{
	if (fPainter == nullptr)
		return false;
	QBrush brush = PatternBrush(p, fHighColor, fLowColor, fDrawingMode);
	if (fill) {
		fPainter->setPen(Qt::NoPen);
		fPainter->setBrush(brush);
	} else {
		QPen pen(brush, fPenSize <= 1 ? 1 : fPenSize);
		pen.setCosmetic(fPenSize <= 1);
		pen.setCapStyle(Qt::SquareCap);
		pen.setJoinStyle(Qt::MiterJoin);
		fPainter->setPen(pen);
		fPainter->setBrush(Qt::NoBrush);
	}
	return true;
}

void BView::FillShape(int shape, BRect rect, float xRadius, float yRadius, const pattern& p)
{
	if (!rect.IsValid() || !PreparePainter(p, true))
		return;
	QRectF area = FillArea(rect);
	switch (shape) {
	case kRect:
		fPainter->setRenderHint(QPainter::Antialiasing, false);
		fPainter->fillRect(area, fPainter->brush());
		break;
	case kRoundRect:
		fPainter->setRenderHint(QPainter::Antialiasing, true);
		fPainter->drawRoundedRect(area, xRadius, yRadius);
		break;
	case kEllipse:
		fPainter->setRenderHint(QPainter::Antialiasing, true);
		fPainter->drawEllipse(area);
		break;
	}
	fPainter->setRenderHint(QPainter::Antialiasing, false);
}

void BView::StrokeShape(int shape, BRect rect, float xRadius, float yRadius, const pattern& p)
{
	if (!rect.IsValid() || fPainter == nullptr)
		return;
	switch (shape) {
	case kRect: {
		// Four filled edges, each exactly one pen wide, inside the rectangle.
		float pen = fPenSize < 1 ? 1 : fPenSize;
		if (rect.Width() + 1 <= 2 * pen || rect.Height() + 1 <= 2 * pen) {
			FillShape(kRect, rect, 0, 0, p);
			return;
		}
		PreparePainter(p, true);
		QBrush brush = fPainter->brush();
		QRectF area = FillArea(rect);
		fPainter->fillRect(QRectF(area.left(), area.top(), area.width(), pen), brush);
		fPainter->fillRect(QRectF(area.left(), area.bottom() - pen, area.width(), pen), brush);
		fPainter->fillRect(
		    QRectF(area.left(), area.top() + pen, pen, area.height() - 2 * pen), brush);
		fPainter->fillRect(
		    QRectF(area.right() - pen, area.top() + pen, pen, area.height() - 2 * pen), brush);
		break;
	}
	case kRoundRect:
		PreparePainter(p, false);
		fPainter->setRenderHint(QPainter::Antialiasing, true);
		fPainter->drawRoundedRect(StrokePath(rect), xRadius, yRadius);
		break;
	case kEllipse:
		PreparePainter(p, false);
		fPainter->setRenderHint(QPainter::Antialiasing, true);
		fPainter->drawEllipse(StrokePath(rect));
		break;
	}
	fPainter->setRenderHint(QPainter::Antialiasing, false);
}

void BView::FillRect(BRect rect, const pattern& fill)
{
	FillShape(kRect, rect, 0, 0, fill);
}

void BView::StrokeRect(BRect rect, const pattern& stroke)
{
	StrokeShape(kRect, rect, 0, 0, stroke);
}

void BView::FillRoundRect(BRect rect, float xRadius, float yRadius, const pattern& fill)
{
	FillShape(kRoundRect, rect, xRadius, yRadius, fill);
}

void BView::StrokeRoundRect(BRect rect, float xRadius, float yRadius, const pattern& stroke)
{
	StrokeShape(kRoundRect, rect, xRadius, yRadius, stroke);
}

void BView::FillEllipse(BRect rect, const pattern& fill)
{
	FillShape(kEllipse, rect, 0, 0, fill);
}

void BView::StrokeEllipse(BRect rect, const pattern& stroke)
{
	StrokeShape(kEllipse, rect, 0, 0, stroke);
}

void BView::StrokeLine(BPoint end, const pattern& stroke)
{
	StrokeLine(fPenLocation, end, stroke);
}

void BView::StrokeLine(BPoint start, BPoint end, const pattern& stroke)
{
	fPenLocation = end;
	if (fPainter == nullptr)
		return;
	if (start.x == end.x || start.y == end.y) {
		// Straight lines are rectangles one pen wide, so both ends are lit.
		BRect rect(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
		    std::max(start.y, end.y));
		float extra = fPenSize > 1 ? fPenSize - 1 : 0;
		if (start.y == end.y)
			rect.bottom += extra;
		else
			rect.right += extra;
		FillShape(kRect, rect, 0, 0, stroke);
		return;
	}
	PreparePainter(stroke, false);
	fPainter->setRenderHint(QPainter::Antialiasing, false);
	fPainter->drawLine(PixelCentre(start), PixelCentre(end));
}

void BView::FillPolygon(const BPoint* points, int32 count, const pattern& fill)
{
	if (points == nullptr || count < 3 || fPainter == nullptr)
		return;
	QPolygonF polygon;
	for (int32 i = 0; i < count; i++)
		polygon << PixelCentre(points[i]);
	// The outline is drawn too, so that the pixels on the edges are covered
	// as they are for a filled rectangle.
	PreparePainter(fill, false);
	fPainter->setBrush(fPainter->pen().brush());
	fPainter->setRenderHint(QPainter::Antialiasing, false);
	fPainter->drawPolygon(polygon);
}

void BView::StrokePolygon(const BPoint* points, int32 count, bool closed, const pattern& stroke)
{
	if (points == nullptr || count < 2 || fPainter == nullptr)
		return;
	QPolygonF polygon;
	for (int32 i = 0; i < count; i++)
		polygon << PixelCentre(points[i]);
	PreparePainter(stroke, false);
	fPainter->setRenderHint(QPainter::Antialiasing, false);
	if (closed)
		fPainter->drawPolygon(polygon);
	else
		fPainter->drawPolyline(polygon);
}

void BView::DrawString(const char* string)
{
	DrawString(string, string != nullptr ? int32(std::strlen(string)) : 0, fPenLocation);
}

void BView::DrawString(const char* string, BPoint where)
{
	DrawString(string, string != nullptr ? int32(std::strlen(string)) : 0, where);
}

void BView::DrawString(const char* string, int32 length)
{
	DrawString(string, length, fPenLocation);
}

void BView::DrawString(const char* string, int32 length, BPoint where)
{
	if (string == nullptr || length <= 0) {
		fPenLocation = where;
		return;
	}
	// A length past the string's end stops at its terminator.
	int32 bytes = int32(strnlen(string, size_t(length)));
	fPenLocation = BPoint(where.x + fFont.StringWidth(string, bytes), where.y);
	if (fPainter == nullptr)
		return;
	fPainter->save();
	fPainter->setFont(fFont.ToQFont());
	fPainter->setPen(ToQColor(fHighColor, fDrawingMode));
	fPainter->drawText(QPointF(where.x, where.y), QString::fromUtf8(string, bytes));
	fPainter->restore();
}

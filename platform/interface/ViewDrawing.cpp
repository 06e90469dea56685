// BView's colours, drawing state and drawing calls. Everything draws through
// the painter of the window update in progress (see BWindow::PaintView);
// outside Draw there is no painter and the calls do nothing.
//
// Pixel model: integer coordinates name pixels, and a shape covers the pixels
// on its edges. Fills therefore span (right - left + 1) pixels, and strokes
// run through pixel centres (coordinate + 0.5) with a one-pixel pen, drawn
// without antialiasing so that edges land on exact pixels.
#include <View.h>

#include <Font.h>

#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstring>

namespace {

// Views draw in copy mode: a colour replaces the pixels, its alpha ignored.
QColor ToQColor(rgb_color color)
{
	return QColor(color.red, color.green, color.blue, 255);
}

// The painter's brush for a pattern: solid high or low colour, or an 8 x 8
// tile of both.
QBrush PatternBrush(const pattern& p, rgb_color high, rgb_color low)
{
	if (p == B_SOLID_HIGH)
		return QBrush(ToQColor(high));
	if (p == B_SOLID_LOW)
		return QBrush(ToQColor(low));
	QImage tile(8, 8, QImage::Format_ARGB32_Premultiplied);
	QColor highColor = ToQColor(high);
	QColor lowColor = ToQColor(low);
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

// Drawing state.

void BView::MovePenTo(BPoint point)
{
	fPenLocation = point;
}

void BView::MovePenTo(float x, float y)
{
	fPenLocation = BPoint(x, y);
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
		OwnFont().CopyProperties(*font, mask);
}

BFont& BView::OwnFont()
{
	if (fFont == nullptr)
		fFont = std::make_unique<BFont>(*be_plain_font);
	return *fFont;
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = CurrentFont();
}

void BView::SetFontSize(float size)
{
	OwnFont().SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	if (height != nullptr)
		CurrentFont().GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return CurrentFont().StringWidth(string);
}

// Drawing.

bool BView::PreparePainter(const pattern& p, bool fill)
{
	if (fPainter == nullptr)
		return false;
	QBrush brush = PatternBrush(p, fHighColor, fLowColor);
	if (fill) {
		fPainter->setPen(Qt::NoPen);
		fPainter->setBrush(brush);
	} else {
		QPen pen(brush, 1);
		pen.setCosmetic(true);
		pen.setCapStyle(Qt::SquareCap);
		pen.setJoinStyle(Qt::MiterJoin);
		fPainter->setPen(pen);
		fPainter->setBrush(Qt::NoBrush);
	}
	return true;
}

void BView::FillRect(BRect rect, const pattern& fill)
{
	if (!rect.IsValid() || !PreparePainter(fill, true))
		return;
	fPainter->setRenderHint(QPainter::Antialiasing, false);
	fPainter->fillRect(FillArea(rect), fPainter->brush());
}

void BView::StrokeRect(BRect rect, const pattern& stroke)
{
	if (!rect.IsValid() || fPainter == nullptr)
		return;
	// Four filled edges, each one pixel wide, inside the rectangle.
	if (rect.Width() + 1 <= 2 || rect.Height() + 1 <= 2) {
		FillRect(rect, stroke);
		return;
	}
	PreparePainter(stroke, true);
	fPainter->setRenderHint(QPainter::Antialiasing, false);
	QBrush brush = fPainter->brush();
	QRectF area = FillArea(rect);
	fPainter->fillRect(QRectF(area.left(), area.top(), area.width(), 1), brush);
	fPainter->fillRect(QRectF(area.left(), area.bottom() - 1, area.width(), 1), brush);
	fPainter->fillRect(QRectF(area.left(), area.top() + 1, 1, area.height() - 2), brush);
	fPainter->fillRect(QRectF(area.right() - 1, area.top() + 1, 1, area.height() - 2), brush);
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
		// Straight lines are rectangles one pixel wide, so both ends are lit.
		const BRect line(std::min(start.x, end.x), std::min(start.y, end.y),
		    std::max(start.x, end.x), std::max(start.y, end.y));
		FillRect(line, stroke);
		return;
	}
	PreparePainter(stroke, false);
	fPainter->setRenderHint(QPainter::Antialiasing, false);
	fPainter->drawLine(PixelCentre(start), PixelCentre(end));
}

void BView::DrawString(const char* string)
{
	DrawString(string, fPenLocation);
}

void BView::DrawString(const char* string, BPoint where)
{
	const int32 bytes = string != nullptr ? int32(std::strlen(string)) : 0;
	if (bytes == 0) {
		fPenLocation = where;
		return;
	}
	fPenLocation = BPoint(where.x + CurrentFont().StringWidth(string, bytes), where.y);
	if (fPainter == nullptr)
		return;
	fPainter->save();
	fPainter->setFont(CurrentFont().ToQFont());
	fPainter->setPen(ToQColor(fHighColor));
	fPainter->drawText(QPointF(where.x, where.y), QString::fromUtf8(string, bytes));
	fPainter->restore();
}

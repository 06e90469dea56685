// AlertView: the alert's icons, text wrapping and drawing.
#include <AlertView.h>

#include <Accessibility.h>
#include <ControlLook.h>
#include <Font.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

// The caller picks the colours, so info and idea alerts share this one shape. The dot and stem are
// placed in 32nds of the box width.
void DrawInfoIcon(QPainter& painter, QRectF box, QColor top, QColor bottom)
{
	QLinearGradient fill(box.topLeft(), box.bottomLeft());
	fill.setColorAt(0, top);
	fill.setColorAt(1, bottom);
	painter.setPen(QPen(bottom.darker(130), 1));
	painter.setBrush(fill);
	// The path is drawn half a pixel in on each side because the one-pixel outline straddles it;
	// the outer half would otherwise leave the box.
	painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
	// The letter i: a dot and a stem.
	qreal unit = box.width() / 32;
	QPointF centre = box.center();
	painter.setPen(Qt::NoPen);
	painter.setBrush(Qt::white);
	painter.drawEllipse(QPointF(centre.x(), box.top() + 9 * unit), 2.6 * unit, 2.6 * unit);
	painter.drawRoundedRect(
	    QRectF(centre.x() - 2.4 * unit, box.top() + 13.5 * unit, 4.8 * unit, 12.5 * unit),
	    1.2 * unit, 1.2 * unit);
}

void DrawWarningIcon(QPainter& painter, QRectF box)
{
	qreal unit = box.width() / 32;
	QPainterPath triangle;
	triangle.moveTo(box.left() + 16 * unit, box.top() + 2 * unit);
	triangle.lineTo(box.left() + 31 * unit, box.top() + 29.5 * unit);
	triangle.lineTo(box.left() + 1 * unit, box.top() + 29.5 * unit);
	triangle.closeSubpath();
	QLinearGradient fill(box.topLeft(), box.bottomLeft());
	fill.setColorAt(0, QColor(255, 214, 72));
	fill.setColorAt(1, QColor(240, 170, 20));
	// Half the pen, 0.75 unit, lies outside the path. With round joins the left corner at 1
	// reaches out to 0.25 and stays in the box, where a mitred join would stick out.
	painter.setPen(
	    QPen(QColor(150, 96, 0), 1.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
	painter.setBrush(fill);
	painter.drawPath(triangle);
	// The exclamation mark.
	painter.setPen(Qt::NoPen);
	painter.setBrush(QColor(30, 30, 30));
	// The stem narrows from 4 units to 2 and ends at 21. The dot has radius 2 about 25 and starts
	// at 23, which leaves a gap of 2 units.
	QPainterPath stem;
	stem.moveTo(box.left() + 14 * unit, box.top() + 10 * unit);
	stem.lineTo(box.left() + 18 * unit, box.top() + 10 * unit);
	stem.lineTo(box.left() + 17 * unit, box.top() + 21 * unit);
	stem.lineTo(box.left() + 15 * unit, box.top() + 21 * unit);
	stem.closeSubpath();
	painter.drawPath(stem);
	painter.drawEllipse(QPointF(box.left() + 16 * unit, box.top() + 25 * unit), 2 * unit, 2 * unit);
}

void DrawStopIcon(QPainter& painter, QRectF box)
{
	qreal unit = box.width() / 32;
	QPolygonF octagon;
	for (int i = 0; i < 8; i++) {
		// Starting at 22.5 degrees puts flat edges, not corners, at the top, bottom and sides.
		// Corners 15.5 units from the centre plus half the pen stay within 16, half the box.
		qreal angle = (22.5 + 45 * i) * M_PI / 180;
		octagon << box.center() + QPointF(std::cos(angle), std::sin(angle)) * 15.5 * unit;
	}
	painter.setPen(QPen(QColor(130, 0, 0), 1 * unit));
	painter.setBrush(QColor(210, 30, 30));
	painter.drawPolygon(octagon);
	painter.setPen(Qt::NoPen);
	painter.setBrush(Qt::white);
	painter.drawRoundedRect(
	    QRectF(box.left() + 7 * unit, box.top() + 13.5 * unit, 18 * unit, 5 * unit), 1 * unit,
	    1 * unit);
}

} // namespace

AlertView::AlertView(BRect frame, alert_type type)
    : BView(frame, "AlertView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fType(type)
{
	// BWindow::PaintOne fills the view with this colour before it calls Draw, so Draw has no
	// background to clear.
	SetViewColor(ControlLook::kPanelColor);
}

void AlertView::SetLines(std::vector<std::string> lines, BPoint firstBaseline, float lineHeight)
{
	fLines = std::move(lines);
	fFirstBaseline = firstBaseline;
	fLineHeight = lineHeight;
}

// The update rectangle is ignored and everything is drawn; the clip region set by PaintOne
// confines the result to the damage.
void AlertView::Draw(BRect)
{
	if (QPainter* painter = Painter(); painter != nullptr && fType != B_EMPTY_ALERT) {
		QRectF box(kMargin, kMargin, kIconSide, kIconSide);
		// The icon helpers change the pen and brush and need antialiasing; the restore below
		// undoes all of it before the text is drawn.
		painter->save();
		painter->setRenderHint(QPainter::Antialiasing, true);
		switch (fType) {
		case B_INFO_ALERT:
			DrawInfoIcon(*painter, box, QColor(88, 150, 230), QColor(30, 86, 180));
			break;
		case B_IDEA_ALERT:
			DrawInfoIcon(*painter, box, QColor(120, 200, 110), QColor(40, 140, 60));
			break;
		case B_WARNING_ALERT:
			DrawWarningIcon(*painter, box);
			break;
		case B_STOP_ALERT:
			DrawStopIcon(*painter, box);
			break;
		case B_EMPTY_ALERT:
			break;
		}
		painter->restore();
	}
	SetHighColor(ControlLook::kTextColor);
	BPoint baseline = fFirstBaseline;
	for (const std::string& line : fLines) {
		DrawString(line.c_str(), baseline);
		baseline.y += fLineHeight;
	}
}

std::vector<std::string> AlertView::WrapText(
    const std::string& text, const BFont& font, float width)
{
	std::vector<std::string> lines;
	// Measures the whole line each time, so the spaces between words count towards the width.
	auto fits = [&](const std::string& line) { return font.StringWidth(line.c_str()) <= width; };
	// A word too wide for a line of its own is cut where it overflows, at
	// a character boundary; the rest carries on as the current line.
	auto cutOverlong = [&](std::string& line) {
		// At a width of four equal characters, "abcdefghij" yields the lines "abcd" and "efgh" and
		// leaves "ij" for the next word to join. A single byte is kept even if it is too wide,
		// which ends the loop.
		while (!fits(line) && line.size() > 1) {
			size_t cut = line.size() - 1;
			while (cut > 1 && !fits(line.substr(0, cut)))
				cut--;
			// Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut backs up to a lead
			// byte. In "ab€" a cut at byte 4 moves to 2, and the three bytes of the sign stay
			// together.
			while (cut > 1 && (uint8(line[cut]) & 0xc0) == 0x80)
				cut--;
			lines.push_back(line.substr(0, cut));
			line.erase(0, cut);
		}
	};
	size_t paragraphStart = 0;
	for (;;) {
		size_t paragraphEnd = text.find('\n', paragraphStart);
		std::string paragraph = text.substr(paragraphStart,
		    paragraphEnd == std::string::npos ? std::string::npos : paragraphEnd - paragraphStart);
		std::string line;
		size_t position = 0;
		// Two spaces in a row give an empty word, which adds one space to the line, so inner runs
		// of spaces survive unless the line breaks there.
		while (position < paragraph.size()) {
			size_t wordEnd = paragraph.find(' ', position);
			if (wordEnd == std::string::npos)
				wordEnd = paragraph.size();
			std::string word = paragraph.substr(position, wordEnd - position);
			std::string candidate = line;
			if (!candidate.empty())
				candidate += ' ';
			candidate += word;
			// A first word is accepted even when too wide, since there is no line to end before
			// it; cutOverlong then splits it. With room for ten equal characters, "the quick brown
			// fox" becomes "the quick" and "brown fox".
			if (fits(candidate) || line.empty()) {
				line = candidate;
			} else {
				lines.push_back(line);
				line = word;
			}
			cutOverlong(line);
			position = wordEnd + 1;
		}
		lines.push_back(line);
		if (paragraphEnd == std::string::npos)
			break;
		// After a final newline this equals the text's size, which substr accepts, giving one last
		// empty paragraph.
		paragraphStart = paragraphEnd + 1;
	}
	// Trailing blank lines go, inner ones stay. One line is kept whatever it holds, so empty text
	// returns a single empty string and not an empty list.
	while (lines.size() > 1 && lines.back().empty())
		lines.pop_back();
	return lines;
}

void AlertView::GetAccessibleDescription(AccessibleElement* element) const
{
	element->role = AccessibleRole::Pane;
	AccessibleElement message;
	message.role = AccessibleRole::StaticText;
	// This is the unwrapped message from SetMessage, while the frame's height below comes from
	// SetLines, so both have to be set for the two to agree.
	message.name = fMessage;
	message.text = fMessage;
	message.frame = BRect(fFirstBaseline.x, kMargin, Bounds().right - kMargin,
	    kMargin + fLineHeight * float(fLines.size()));
	element->children.push_back(std::move(message));
}

// BAlert: layout, the icons, the choice of a button and the blocking Go.
#include <Alert.h>

#include <Button.h>
#include <ControlLook.h>
#include <Font.h>
#include <Message.h>
#include <OS.h>
#include <View.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace {

constexpr uint32 kButtonChosen = 'alBc';
constexpr float kMargin = 12;
constexpr float kIconSide = 32;
constexpr float kButtonGap = 8;
constexpr float kUsualButtonWidth = 75;
constexpr float kContentWidth = 340;
constexpr bigtime_t kPollInterval = 10000;

// Greedy word wrap of UTF-8 text at `width` pixels of `font`; a '\n' ends a
// line, and a word wider than the width is broken between characters.
std::vector<std::string> WrapText(const std::string& text, const BFont& font, float width)
{
	std::vector<std::string> lines;
	size_t paragraphStart = 0;
	for (;;) {
		size_t paragraphEnd = text.find('\n', paragraphStart);
		std::string paragraph = text.substr(paragraphStart,
		    paragraphEnd == std::string::npos ? std::string::npos : paragraphEnd - paragraphStart);
		std::string line;
		size_t position = 0;
		while (position < paragraph.size()) {
			size_t wordEnd = paragraph.find(' ', position);
			if (wordEnd == std::string::npos)
				wordEnd = paragraph.size();
			std::string word = paragraph.substr(position, wordEnd - position);
			std::string candidate = line.empty() ? word : line + " " + word;
			if (font.StringWidth(candidate.c_str()) <= width || candidate == word) {
				line = candidate;
				// A single word too wide for a line is cut where it overflows.
				while (font.StringWidth(line.c_str()) > width && line.size() > 1) {
					size_t cut = line.size() - 1;
					while (cut > 1 && font.StringWidth(line.substr(0, cut).c_str()) > width)
						cut--;
					while (cut > 1 && (uint8(line[cut]) & 0xc0) == 0x80)
						cut--;
					lines.push_back(line.substr(0, cut));
					line = line.substr(cut);
				}
			} else {
				lines.push_back(line);
				line = word;
			}
			position = wordEnd + 1;
		}
		lines.push_back(line);
		if (paragraphEnd == std::string::npos)
			break;
		paragraphStart = paragraphEnd + 1;
	}
	while (lines.size() > 1 && lines.back().empty())
		lines.pop_back();
	return lines;
}

void DrawInfoIcon(QPainter& painter, QRectF box, QColor top, QColor bottom)
{
	QLinearGradient fill(box.topLeft(), box.bottomLeft());
	fill.setColorAt(0, top);
	fill.setColorAt(1, bottom);
	painter.setPen(QPen(bottom.darker(130), 1));
	painter.setBrush(fill);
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
	painter.setPen(
	    QPen(QColor(150, 96, 0), 1.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
	painter.setBrush(fill);
	painter.drawPath(triangle);
	// The exclamation mark.
	painter.setPen(Qt::NoPen);
	painter.setBrush(QColor(30, 30, 30));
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

// The alert's one view: the icon, the wrapped text, and the buttons as its
// children.
class AlertView final : public BView {
public:
	AlertView(BRect frame, alert_type type)
	    : BView(frame, "AlertView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fType(type)
	{
		SetViewColor(ControlLook::kPanelColor);
	}

	void SetLines(std::vector<std::string> lines, BPoint firstBaseline, float lineHeight)
	{
		fLines = std::move(lines);
		fFirstBaseline = firstBaseline;
		fLineHeight = lineHeight;
	}

	void Draw(BRect) override
	{
		if (QPainter* painter = Painter(); painter != nullptr && fType != B_EMPTY_ALERT) {
			QRectF box(kMargin, kMargin, kIconSide, kIconSide);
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

private:
	alert_type fType;
	std::vector<std::string> fLines;
	BPoint fFirstBaseline;
	float fLineHeight = 0;
};

} // namespace

struct BAlert::Reply {
	std::atomic<bool> done {false};
	std::atomic<int32> index {-1};
};

BAlert::BAlert(const char* title, const char* text, const char* button1, const char* button2,
    const char* button3, button_width width, alert_type type)
    : BWindow(BRect(0, 0, kContentWidth - 1, 99), title, B_MODAL_WINDOW,
        B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE),
      fReply(std::make_shared<Reply>()),
      fAlertType(type)
{
	BFont font(be_plain_font);
	font_height height;
	font.GetHeight(&height);
	float lineHeight = std::ceil(height.ascent + height.descent + height.leading);

	std::vector<const char*> labels;
	for (const char* label : {button1, button2, button3}) {
		if (label == nullptr)
			break;
		labels.push_back(label);
	}
	std::vector<float> widths;
	float widest = 0;
	for (const char* label : labels)
		widest = std::max(widest, std::ceil(font.StringWidth(label)) + 24);
	for (const char* label : labels) {
		float labelWidth = std::ceil(font.StringWidth(label)) + 24;
		switch (width) {
		case B_WIDTH_FROM_WIDEST:
			widths.push_back(std::max(widest, kUsualButtonWidth));
			break;
		case B_WIDTH_FROM_LABEL:
			widths.push_back(labelWidth);
			break;
		case B_WIDTH_AS_USUAL:
		default:
			widths.push_back(std::max(labelWidth, kUsualButtonWidth));
			break;
		}
	}
	float buttonsWidth = 0;
	for (float w : widths)
		buttonsWidth += w;
	buttonsWidth += kButtonGap * float(std::max<size_t>(widths.size(), 1) - 1);
	float contentWidth = std::max(kContentWidth, buttonsWidth + 2 * kMargin);

	float textLeft = type == B_EMPTY_ALERT ? kMargin : kMargin + kIconSide + kMargin;
	std::vector<std::string> lines
	    = WrapText(text != nullptr ? text : "", font, contentWidth - textLeft - kMargin);
	float textBottom = kMargin + lineHeight * float(lines.size());
	float iconBottom = type == B_EMPTY_ALERT ? 0 : kMargin + kIconSide;
	float buttonHeight = std::max(24.0f, lineHeight + 10);
	float buttonTop = std::max(textBottom, iconBottom) + kMargin + 2;
	float contentHeight = buttonTop + buttonHeight + kMargin;

	ResizeTo(contentWidth - 1, contentHeight - 1);
	auto* view = new AlertView(Bounds(), type);
	view->SetLines(
	    std::move(lines), BPoint(textLeft, kMargin + std::round(height.ascent)), lineHeight);
	AddChild(view);

	// Buttons run left to right and end at the right margin.
	float x = contentWidth - kMargin - buttonsWidth;
	for (size_t i = 0; i < labels.size(); i++) {
		auto* message = new BMessage(kButtonChosen);
		message->AddInt32("which", int32(i));
		auto* button
		    = new BButton(BRect(x, buttonTop, x + widths[i] - 1, buttonTop + buttonHeight - 1),
		        "_button_", labels[i], message);
		view->AddChild(button);
		fButtons.push_back(button);
		fShortcuts.push_back(0);
		x += widths[i] + kButtonGap;
	}
	if (!fButtons.empty())
		fButtons.back()->MakeDefault(true);
	CenterOnScreen();
}

BAlert::~BAlert()
{
	// Closed without a choice (the application quit, say): Go returns -1.
	fReply->done.store(true);
}

void BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message != nullptr && message->what == B_KEY_DOWN && handler == this && AcceptsInput()) {
		const char* bytes = nullptr;
		if (message->FindString("bytes", &bytes) == B_OK && bytes != nullptr && bytes[0] != '\0'
		    && bytes[1] == '\0') {
			for (size_t i = 0; i < fShortcuts.size(); i++) {
				if (fShortcuts[i] != 0 && fShortcuts[i] == bytes[0]) {
					_Choose(int32(i));
					return;
				}
			}
		}
	}
	BWindow::DispatchMessage(message, handler);
}

void BAlert::MessageReceived(BMessage* message)
{
	int32 which = -1;
	if (message->what == kButtonChosen && message->FindInt32("which", &which) == B_OK) {
		_Choose(which);
		return;
	}
	BWindow::MessageReceived(message);
}

void BAlert::_Choose(int32 index)
{
	if (fReply->done.load())
		return;
	fReply->index.store(index);
	fReply->done.store(true);
	Quit();
}

int32 BAlert::Go()
{
	std::shared_ptr<Reply> reply = fReply;
	Show();
	// Polling with snooze (rather than a condition variable) lets the
	// headless desktop's virtual clock run while the caller waits.
	while (!reply->done.load())
		snooze(kPollInterval);
	return reply->index.load();
}

void BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && size_t(index) < fShortcuts.size())
		fShortcuts[size_t(index)] = key;
}

char BAlert::Shortcut(int32 index) const
{
	if (index < 0 || size_t(index) >= fShortcuts.size())
		return 0;
	return fShortcuts[size_t(index)];
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || size_t(index) >= fButtons.size())
		return nullptr;
	return fButtons[size_t(index)];
}

int32 BAlert::CountButtons() const
{
	return int32(fButtons.size());
}

alert_type BAlert::AlertType() const
{
	return fAlertType;
}

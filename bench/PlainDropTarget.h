// The plain drop target the drop figures are compared with: what a small Qt
// program that shows dropped text in a 150 x 100 box does, with QPainter
// and QTextLayout, laying out only the lines the box shows.
#pragma once

#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTextLayout>

class PlainDropTarget {
public:
	void Drop(const QMimeData& mime, QPoint where)
	{
		fText = QString::fromUtf8(mime.data("text/plain;charset=utf-8"));
		fBox = QRect(where, QSize(150, 100));
	}

	void Paint(QImage* window) const
	{
		QPainter painter(window);
		painter.fillRect(window->rect(), QColor(192, 192, 192));
		painter.fillRect(fBox, Qt::white);
		painter.setPen(Qt::black);
		painter.drawRect(fBox);
		painter.setClipRect(fBox.adjusted(3, 3, -3, -3));
		QFont font;
		font.setPixelSize(10);
		qreal y = fBox.top() + 3;
		for (qsizetype start = 0; start <= fText.size() && y < fBox.bottom();) {
			qsizetype end = fText.indexOf(u'\n', start);
			if (end < 0)
				end = fText.size();
			QTextLayout layout(fText.mid(start, std::min<qsizetype>(end - start, 4096)), font);
			QTextOption option;
			option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
			layout.setTextOption(option);
			layout.beginLayout();
			for (QTextLine line = layout.createLine(); line.isValid() && y < fBox.bottom();
			     line = layout.createLine()) {
				line.setLineWidth(fBox.width() - 6);
				line.setPosition(QPointF(fBox.left() + 3, y));
				y += line.height();
			}
			layout.endLayout();
			layout.draw(&painter, QPointF(0, 0));
			start = end + 1;
		}
	}

private:
	QString fText;
	QRect fBox;
};

#include "QtDrag.h"

#include "DesktopSnapshot.h"
#include "QtInput.h"
#include "QtWindow.h"
#include "WindowTable.h"

#include <AppDefs.h>
#include <MimeTranslation.h>

#include <QCursor>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <set>

namespace {

// Outlines larger than this are drawn at this size: the pixmap only shows
// where the drag is, and a huge one would cost the drag loop its frame rate.
constexpr int kMaxOutlineSide = 1024;

QPixmap OutlinePixmap(QSize size, qreal ratio)
{
	size = size.boundedTo(QSize(kMaxOutlineSide, kMaxOutlineSide)).expandedTo(QSize(2, 2));
	QPixmap pixmap(size * ratio);
	pixmap.setDevicePixelRatio(ratio);
	pixmap.fill(Qt::transparent);
	QPainter painter(&pixmap);
	QRectF border(0.5, 0.5, size.width() - 1.0, size.height() - 1.0);
	painter.fillRect(border, QColor(255, 255, 255, 48));
	painter.setPen(QPen(QColor(0, 0, 0, 200), 1));
	painter.drawRect(border);
	return pixmap;
}

} // namespace

bool OffersKitData(const QMimeData& data)
{
	return data.hasFormat(QString::fromLatin1(kMessageMimeType)) || data.hasText() || data.hasHtml()
	    || data.hasUrls();
}

MimeBundle BundleFromMimeData(const QMimeData& data)
{
	MimeBundle bundle;
	std::set<QString> seen;
	for (const QString& format : data.formats()) {
		if (int(bundle.size()) >= kMaxDropFormats)
			break;
		if (format.isEmpty() || !seen.insert(format).second)
			continue;
		QByteArray bytes = data.data(format);
		if (bytes.size() > kMaxDropPayloadBytes)
			continue;
		bundle.push_back(MimeItem {format.toStdString(), bytes.toStdString()});
	}
	return bundle;
}

QMimeData* MimeDataFromBundle(const MimeBundle& bundle)
{
	auto* data = new QMimeData;
	for (const MimeItem& item : bundle) {
		if (item.type == "text/plain")
			data->setText(QString::fromUtf8(item.bytes.data(), qsizetype(item.bytes.size())));
	}
	// The exact bytes win over setText's re-encoding, so text that is not
	// valid UTF-8 still travels unchanged.
	for (const MimeItem& item : bundle) {
		data->setData(QString::fromStdString(item.type),
		    QByteArray(item.bytes.data(), qsizetype(item.bytes.size())));
	}
	return data;
}

void RunDrag(QObject* source, const MimeBundle& bundle, QSize outlineSize, QPoint hotSpot,
    qreal devicePixelRatio)
{
	auto* drag = new QDrag(source);
	drag->setMimeData(MimeDataFromBundle(bundle));
	QPixmap pixmap = OutlinePixmap(outlineSize, devicePixelRatio);
	drag->setPixmap(pixmap);
	QSize shown = pixmap.deviceIndependentSize().toSize();
	drag->setHotSpot(QPoint(std::clamp(hotSpot.x(), 0, shown.width() - 1),
	    std::clamp(hotSpot.y(), 0, shown.height() - 1)));
	drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
	// Qt deletes the drag once its loop has finished with it.
}

void DragFromWindow(QObject* dragSource, const WindowTable& windows, int32 token,
    const MimeBundle& bundle, BRect outline, BPoint offset)
{
	QtWindow* source = windows.Window(token);
	// The press that asked for the drag may already be over: a drag started
	// now would wait for a release that never comes.
	if (source == nullptr || QGuiApplication::mouseButtons() == Qt::NoButton)
		return;
	QSize size(int(outline.Width()) + 1, int(outline.Height()) + 1);
	RunDrag(
	    dragSource, bundle, size, QPoint(int(offset.x), int(offset.y)), source->devicePixelRatio());

	// Qt's drag loop took the release; tell the pointer snapshot and the
	// source window, which saw the press. The window may have gone meanwhile.
	QtWindow* window = windows.Window(token);
	if (window == nullptr)
		return;
	QPointF local = window->mapFromGlobal(QPointF(QCursor::pos()));
	BPoint screenWhere = window->ScreenPoint(local);
	uint32 modifiers = KitModifiers(QGuiApplication::keyboardModifiers());
	uint32 buttons = KitButtons(QGuiApplication::mouseButtons());
	window->RecordPointer(screenWhere, buttons, modifiers);
	BMessage up(B_MOUSE_UP);
	up.AddPoint("where", BPoint(float(local.x()), float(local.y())));
	up.AddPoint("screen_where", screenWhere);
	up.AddInt32("buttons", int32(buttons));
	up.AddInt32("modifiers", int32(modifiers));
	up.AddInt64("when", DesktopClock());
	window->Post(up);
}

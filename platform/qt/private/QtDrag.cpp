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
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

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

namespace {

// Keeps a QByteArray's bytes alive for the SharedText that adopted them.
class ByteArrayOwner : public SharedText::Owner {
public:
	explicit ByteArrayOwner(QByteArray bytes) : fBytes(std::move(bytes)) { }

private:
	QByteArray fBytes;
};

// Texts shorter than this are copied: the copy costs next to nothing, and
// adopting keeps the array and its owner as well as the text's own block.
constexpr qsizetype kMinAdoptedBytes = 4096;

// The bytes of `bytes` as a SharedText, kept in the array's own memory when
// it owns it; raw data (capacity 0) belongs to someone else and is copied.
// An array holding more than twice its text (Qt's X drop converts text/plain
// through a QString, whose toUtf8 leaves room for three bytes a character)
// gives the rest back first, which shrinks it in place unless it is shared
// and copies it if it is, so that a clipping never holds unused room.
SharedText TextOf(QByteArray bytes)
{
	const qsizetype size = bytes.size();
	if (size >= kMinAdoptedBytes && bytes.capacity() >= size) {
		if (bytes.capacity() > 2 * size)
			bytes.squeeze();
		if (bytes.constData()[size] == '\0') {
			const char* data = bytes.constData();
			return SharedText::Adopt(
			    data, size_t(size), std::make_unique<ByteArrayOwner>(std::move(bytes)));
		}
	}
	return SharedText(bytes.constData(), size_t(size));
}

// text/plain, with or without parameters such as a charset.
bool IsPlainText(const QString& format)
{
	static const QString kPlain = QStringLiteral("text/plain");
	return format.startsWith(kPlain, Qt::CaseInsensitive)
	    && (format.size() == kPlain.size() || format[kPlain.size()] == u';'
	        || format[kPlain.size()] == u' ');
}

// The formats the translation reads, which are looked at before any other,
// wherever they stand among many.
bool IsKitFormat(const QString& format)
{
	return format == QLatin1String(kMessageMimeType) || IsPlainText(format)
	    || format.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0
	    || format.compare(QLatin1String("text/uri-list"), Qt::CaseInsensitive) == 0;
}

// The charset parameter of a MIME type, lower case, without quotes; empty
// without one.
QString CharsetOf(const QString& format)
{
	for (const QString& parameter : format.split(u';').mid(1)) {
		QString trimmed = parameter.trimmed();
		if (trimmed.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) {
			QString charset = trimmed.mid(8).trimmed().toLower();
			charset.remove(u'"');
			return charset;
		}
	}
	return {};
}

// Plain text in a charset the translation does not read itself is decoded
// by Qt and handed on as UTF-8.
std::optional<MimeItem> DecodedPlainText(const QString& format, const QByteArray& bytes)
{
	const QString charset = CharsetOf(format);
	static const QStringList kReadByTranslation {QStringLiteral("utf-8"), QStringLiteral("utf8"),
	    QStringLiteral("us-ascii"), QStringLiteral("iso-8859-1"), QStringLiteral("iso_8859-1"),
	    QStringLiteral("latin1"), QStringLiteral("utf-16"), QStringLiteral("utf-16be"),
	    QStringLiteral("utf-16le")};
	if (charset.isEmpty() || kReadByTranslation.contains(charset))
		return std::nullopt;
	QStringDecoder decoder(charset.toLatin1().constData());
	if (!decoder.isValid())
		return std::nullopt;
	const QString text = decoder.decode(bytes);
	if (decoder.hasError())
		return std::nullopt;
	return MimeItem {"text/plain;charset=utf-8", TextOf(text.toUtf8())};
}

} // namespace

bool OffersKitData(const QMimeData& data)
{
	if (data.hasFormat(QString::fromLatin1(kMessageMimeType)) || data.hasText() || data.hasHtml()
	    || data.hasUrls())
		return true;
	const QStringList formats = data.formats();
	return std::any_of(formats.begin(), formats.end(), IsPlainText);
}

MimeBundle BundleFromMimeData(const QMimeData& data)
{
	MimeBundle bundle;
	std::set<QString> seen;
	// The formats the kit reads first, then the rest in the order offered.
	QStringList formats;
	QStringList others;
	for (const QString& format : data.formats())
		(IsKitFormat(format) ? formats : others).append(format);
	formats.append(others);
	for (const QString& format : formats) {
		if (int(bundle.size()) >= kMaxDropFormats)
			break;
		if (format.isEmpty() || !seen.insert(format).second)
			continue;
		QByteArray bytes = data.data(format);
		if (bytes.size() > kMaxDropPayloadBytes)
			continue;
		if (IsPlainText(format)) {
			if (std::optional<MimeItem> decoded = DecodedPlainText(format, bytes)) {
				bundle.push_back(std::move(*decoded));
				continue;
			}
		}
		bundle.push_back(MimeItem {format.toStdString(), TextOf(std::move(bytes))});
	}
	return bundle;
}

QMimeData* MimeDataFromBundle(const MimeBundle& bundle)
{
	auto* data = new QMimeData;
	for (const MimeItem& item : bundle) {
		if (item.type == "text/plain")
			data->setText(QString::fromUtf8(item.data.Data(), qsizetype(item.data.Length())));
	}
	// The exact bytes win over setText's re-encoding, so text that is not
	// valid UTF-8 still travels unchanged.
	for (const MimeItem& item : bundle) {
		data->setData(QString::fromStdString(item.type),
		    QByteArray(item.data.Data(), qsizetype(item.data.Length())));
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
	QSize size(pixel_int(outline.Width()) + 1, pixel_int(outline.Height()) + 1);
	RunDrag(dragSource, bundle, size, QPoint(pixel_int(offset.x), pixel_int(offset.y)),
	    source->devicePixelRatio());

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

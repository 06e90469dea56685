// A small Qt program that other end-to-end tests drag to and from: the left
// half of its window is a drag source offering text/plain and text/html, the
// whole window is a drop target. It reports on stdout, one JSON object a line:
//   {"event":"ready"}
//   {"event":"drop","formats":[..],"text":"..","html":"..","x":..,"y":..}
//   {"event":"drag-started"}
//   {"event":"drag-finished","action":"copy"|"move"|"none"}
//   {"event":"clipboard-set"}
//   {"event":"clipboard","formats":[..],"text":"..","html":".."}
//
// Usage: peer [--title T] [--geometry X,Y,W,H] [--text TEXT] [--html HTML]
//             [--padding N] [--charset CHARSET] [--text-mib N] [--offer TYPE=FILE]
//   --padding N      offers N formats of no use before anything else
//   --charset C      offers the text only as text/plain;charset=C, encoded so
//   --text-mib N     offers N MiB of text as text/plain, and nothing else
//   --offer TYPE=F   offers the bytes of file F as TYPE, and nothing else
//   --clipboard T    puts text T on the clipboard, with --clipboard-html H as
//                    its HTML, and keeps it there while the peer runs
//   --selection T    puts text T in the primary selection likewise
//   --read-clipboard clipboard|selection
//                    reports what is there and exits, showing no window
#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStringEncoder>
#include <QTimer>

#include <cstdio>

namespace {

void Report(const QJsonObject& object)
{
	QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
	std::printf("%s\n", line.constData());
	std::fflush(stdout);
}

// Reports the formats, text and HTML of a drop's or the clipboard's data.
QJsonObject Describe(const QMimeData& data)
{
	QJsonObject report;
	QJsonArray formats;
	for (const QString& format : data.formats())
		formats.append(format);
	report["formats"] = formats;
	if (data.hasText())
		report["text"] = data.text();
	if (data.hasHtml())
		report["html"] = data.html();
	return report;
}

// What a drag from the peer offers, beyond its text and HTML.
struct Offer {
	int padding = 0;
	QString charset;
	int textMiB = 0;
	QString type;
	QByteArray bytes;
};

class PeerWindow : public QRasterWindow {
public:
	PeerWindow(QString text, QString html, Offer offer)
	    : fText(std::move(text)), fHtml(std::move(html)), fOffer(std::move(offer))
	{
	}

protected:
	void paintEvent(QPaintEvent*) override
	{
		QPainter painter(this);
		painter.fillRect(QRect(0, 0, width() / 2, height()), QColor(230, 180, 90));
		painter.fillRect(
		    QRect(width() / 2, 0, width() - width() / 2, height()), QColor(120, 200, 120));
	}

	void mousePressEvent(QMouseEvent* event) override
	{
		if (event->button() != Qt::LeftButton || event->position().x() * 2 >= width())
			return;
		auto* data = new QMimeData;
		for (int i = 0; i < fOffer.padding; i++)
			data->setData(QStringLiteral("application/x-padding-%1").arg(i), QByteArray("x"));
		if (!fOffer.type.isEmpty()) {
			data->setData(fOffer.type, fOffer.bytes);
		} else if (fOffer.textMiB > 0) {
			data->setData(QStringLiteral("text/plain"),
			    QByteArray(qsizetype(fOffer.textMiB) * 1024 * 1024, 'x'));
		} else if (!fOffer.charset.isEmpty()) {
			QStringEncoder encoder(fOffer.charset.toLatin1().constData());
			data->setData(QStringLiteral("text/plain;charset=") + fOffer.charset, encoder(fText));
		} else {
			data->setText(fText);
			data->setHtml(fHtml);
		}
		auto* drag = new QDrag(this);
		drag->setMimeData(data);
		QPixmap pixmap(40, 20);
		pixmap.fill(QColor(0, 0, 0, 80));
		drag->setPixmap(pixmap);
		// Tells the script that the press was taken, so that it moves the
		// pointer only once the drag is under way.
		Report({{"event", "drag-started"}});
		Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
		const char* name = action == Qt::CopyAction ? "copy"
		    : action == Qt::MoveAction              ? "move"
		                                            : "none";
		Report({{"event", "drag-finished"}, {"action", name}});
	}

	bool event(QEvent* event) override
	{
		switch (event->type()) {
		case QEvent::DragEnter:
		case QEvent::DragMove:
			static_cast<QDragMoveEvent*>(event)->acceptProposedAction();
			return true;
		case QEvent::Drop: {
			auto* drop = static_cast<QDropEvent*>(event);
			const QMimeData* data = drop->mimeData();
			QJsonObject report = Describe(*data);
			report["event"] = "drop";
			report["x"] = int(drop->position().x());
			report["y"] = int(drop->position().y());
			drop->acceptProposedAction();
			Report(report);
			return true;
		}
		default:
			return QRasterWindow::event(event);
		}
	}

private:
	QString fText;
	QString fHtml;
	Offer fOffer;
};

} // namespace

int main(int argc, char** argv)
{
	QGuiApplication app(argc, argv);
	QString title = QStringLiteral("peer");
	QRect geometry(600, 100, 300, 200);
	QString text = QStringLiteral("peer text");
	QString html = QStringLiteral("<b>peer</b> text");
	Offer offer;
	QString clipboardText;
	QString clipboardHtml;
	QString selectionText;
	QString readMode;
	QStringList args = app.arguments();
	for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
		if (args[i] == "--padding") {
			offer.padding = args[i + 1].toInt();
		} else if (args[i] == "--charset") {
			offer.charset = args[i + 1];
		} else if (args[i] == "--text-mib") {
			offer.textMiB = args[i + 1].toInt();
		} else if (args[i] == "--offer") {
			const qsizetype equals = args[i + 1].indexOf(u'=');
			offer.type = args[i + 1].left(equals);
			QFile file(args[i + 1].mid(equals + 1));
			if (file.open(QIODevice::ReadOnly))
				offer.bytes = file.readAll();
		} else if (args[i] == "--clipboard") {
			clipboardText = args[i + 1];
		} else if (args[i] == "--clipboard-html") {
			clipboardHtml = args[i + 1];
		} else if (args[i] == "--selection") {
			selectionText = args[i + 1];
		} else if (args[i] == "--read-clipboard") {
			readMode = args[i + 1];
		} else if (args[i] == "--title") {
			title = args[i + 1];
		} else if (args[i] == "--text") {
			text = args[i + 1];
		} else if (args[i] == "--html") {
			html = args[i + 1];
		} else if (args[i] == "--geometry") {
			QStringList parts = args[i + 1].split(',');
			if (parts.size() == 4)
				geometry
				    = QRect(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
		}
	}
	QClipboard* clipboard = QGuiApplication::clipboard();
	if (!readMode.isEmpty()) {
		const QClipboard::Mode mode
		    = readMode == "selection" ? QClipboard::Selection : QClipboard::Clipboard;
		QTimer::singleShot(0, [clipboard, mode] {
			QJsonObject report;
			if (const QMimeData* data = clipboard->mimeData(mode))
				report = Describe(*data);
			report["event"] = "clipboard";
			Report(report);
			QCoreApplication::quit();
		});
		return app.exec();
	}
	if (!clipboardText.isEmpty() || !selectionText.isEmpty()) {
		QTimer::singleShot(0, [clipboard, clipboardText, clipboardHtml, selectionText] {
			if (!clipboardText.isEmpty()) {
				auto* data = new QMimeData;
				data->setText(clipboardText);
				if (!clipboardHtml.isEmpty())
					data->setHtml(clipboardHtml);
				clipboard->setMimeData(data, QClipboard::Clipboard);
			}
			if (!selectionText.isEmpty())
				clipboard->setText(selectionText, QClipboard::Selection);
			Report({{"event", "clipboard-set"}});
		});
	}
	PeerWindow window(text, html, offer);
	window.setTitle(title);
	window.setGeometry(geometry);
	window.show();
	QTimer::singleShot(0, [] { Report({{"event", "ready"}}); });
	return app.exec();
}

// A small Qt program that other end-to-end tests drag to and from: the left
// half of its window is a drag source offering text/plain and text/html, the
// whole window is a drop target. It reports on stdout, one JSON object a line:
//   {"event":"ready"}
//   {"event":"drop","formats":[..],"text":"..","html":"..","x":..,"y":..}
//   {"event":"drag-finished","action":"copy"|"move"|"none"}
//
// Usage: peer [--title T] [--geometry X,Y,W,H] [--text TEXT] [--html HTML]
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <cstdio>

namespace {

void Report(const QJsonObject& object)
{
	QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
	std::printf("%s\n", line.constData());
	std::fflush(stdout);
}

class PeerWindow : public QRasterWindow {
public:
	PeerWindow(QString text, QString html) : fText(std::move(text)), fHtml(std::move(html)) { }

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
		data->setText(fText);
		data->setHtml(fHtml);
		auto* drag = new QDrag(this);
		drag->setMimeData(data);
		QPixmap pixmap(40, 20);
		pixmap.fill(QColor(0, 0, 0, 80));
		drag->setPixmap(pixmap);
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
			QJsonObject report {{"event", "drop"}, {"x", int(drop->position().x())},
			    {"y", int(drop->position().y())}};
			QJsonArray formats;
			for (const QString& format : data->formats())
				formats.append(format);
			report["formats"] = formats;
			if (data->hasText())
				report["text"] = data->text();
			if (data->hasHtml())
				report["html"] = data->html();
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
};

} // namespace

int main(int argc, char** argv)
{
	QGuiApplication app(argc, argv);
	QString title = QStringLiteral("peer");
	QRect geometry(600, 100, 300, 200);
	QString text = QStringLiteral("peer text");
	QString html = QStringLiteral("<b>peer</b> text");
	QStringList args = app.arguments();
	for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
		if (args[i] == "--title") {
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
	PeerWindow window(text, html);
	window.setTitle(title);
	window.setGeometry(geometry);
	window.show();
	QTimer::singleShot(0, [] { Report({{"event", "ready"}}); });
	return app.exec();
}

// The floor for the start-up benchmark: the least a Qt 6 program does to put
// a window on the screen. One 200 x 300 raster window that paints itself
// once, then waits.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

namespace {

class FloorWindow : public QRasterWindow {
protected:
	void paintEvent(QPaintEvent*) override
	{
		QPainter painter(this);
		painter.fillRect(QRect(0, 0, width(), height()), QColor(192, 192, 192));
	}
};

} // namespace

int main(int argc, char** argv)
{
	QGuiApplication application(argc, argv);
	FloorWindow window;
	window.resize(200, 300);
	window.setTitle(QStringLiteral("Floor"));
	window.show();
	return application.exec();
}

// BWindow's painting: the dirty region, the backing store and the update
// pass that paints the views back to front and publishes the frame into the
// surface the desktop reads.
#include <Window.h>

#include <Desktop.h>
#include <View.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <mutex>
#include <utility>

struct BWindow::Backing {
	QImage image; // painted with the window locked, never shared while painting
	QRegion dirty; // window coordinates, whole logical pixels
	QRegion painting; // the part of the dirty region being painted
	QPainter* painter = nullptr;
	double devicePixelRatio = 1.0;
};

void BWindow::BackingDeleter::operator()(Backing* backing) const
{
	delete backing;
}

namespace {

// The whole pixels a rectangle covers, edges included.
QRect PixelRect(BRect rect)
{
	return QRect(QPoint(int(std::floor(rect.left)), int(std::floor(rect.top))),
	    QPoint(int(std::ceil(rect.right)), int(std::ceil(rect.bottom))));
}

QImage NewImage(BRect bounds, double devicePixelRatio)
{
	QImage image(int(std::lround((bounds.Width() + 1) * devicePixelRatio)),
	    int(std::lround((bounds.Height() + 1) * devicePixelRatio)),
	    QImage::Format_ARGB32_Premultiplied);
	image.setDevicePixelRatio(devicePixelRatio);
	image.fill(Qt::white);
	return image;
}

} // namespace

BWindow::Backing* BWindow::NewBacking()
{
	return new Backing;
}

void BWindow::CreateSurface()
{
	fSurface = std::make_shared<WindowSurface>();
	FollowDevicePixelRatio();
	fBacking->image = NewImage(Bounds(), fBacking->devicePixelRatio);
	std::lock_guard lock(fSurface->lock);
	fSurface->image = fBacking->image;
	fSurface->devicePixelRatio = fBacking->devicePixelRatio;
}

bool BWindow::FollowDevicePixelRatio()
{
	double ratio = 1.0;
	if (Desktop* desktop = Desktop::Current())
		ratio = desktop->DevicePixelRatio(LooperToken());
	// A ratio from the desktop is used only when it is sane.
	if (!(ratio >= 0.25 && ratio <= 16))
		ratio = 1.0;
	if (ratio == fBacking->devicePixelRatio)
		return false;
	fBacking->devicePixelRatio = ratio;
	if (fSurface != nullptr && !fBacking->image.isNull())
		fBacking->image = NewImage(Bounds(), ratio);
	return true;
}

void BWindow::SetContentSize(float width, float height)
{
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	fTopView->ResizeTo(width, height);
	if (fSurface != nullptr)
		fBacking->image = NewImage(Bounds(), fBacking->devicePixelRatio);
	InvalidateAll();
}

void BWindow::InvalidateWindowRect(BRect windowRect)
{
	QRect area = PixelRect(windowRect) & PixelRect(Bounds());
	if (area.isEmpty())
		return;
	fBacking->dirty += area;
	// A caller on another thread holds the lock; the window's thread paints
	// once it has it back.
	if (IsRunning() && !IsLoopThread())
		WakeUp();
}

void BWindow::InvalidateAll()
{
	InvalidateWindowRect(Bounds());
}

void BWindow::BatchDispatched()
{
	BLooper::BatchDispatched();
	Paint();
}

void BWindow::UpdateIfNeeded()
{
	Paint();
}

void BWindow::Paint()
{
	if (fHidden || fSurface == nullptr || fBacking->dirty.isEmpty())
		return;
	fBacking->painting = std::exchange(fBacking->dirty, QRegion()) & PixelRect(Bounds());
	QRect dirtyBounds = fBacking->painting.boundingRect();
	{
		QPainter painter(&fBacking->image);
		painter.setRenderHint(QPainter::Antialiasing, false);
		fBacking->painter = &painter;
		PaintView(fTopView, B_ORIGIN, Bounds());
		fBacking->painter = nullptr;
	}
	fBacking->painting = QRegion();

	{
		// Publishing shares the image; the next paint copies it before
		// writing, so the desktop never sees a half-painted frame.
		std::lock_guard lock(fSurface->lock);
		fSurface->image = fBacking->image;
		fSurface->devicePixelRatio = fBacking->devicePixelRatio;
		fSurface->serial++;
	}
	if (Desktop* desktop = Desktop::Current()) {
		desktop->PresentWindow(LooperToken(),
		    BRect(
		        dirtyBounds.left(), dirtyBounds.top(), dirtyBounds.right(), dirtyBounds.bottom()));
	}
	// Draw hooks may have invalidated again; paint that in the next turn.
	if (!fBacking->dirty.isEmpty() && IsRunning())
		WakeUp();
}

void BWindow::PaintView(BView* view, BPoint origin, BRect visible)
{
	if (view->fHidden)
		return;
	visible = visible & view->Bounds().OffsetByCopy(origin.x, origin.y);
	if (!visible.IsValid())
		return;
	QRegion region = fBacking->painting & PixelRect(visible);
	if (region.isEmpty())
		return;

	QPainter& painter = *fBacking->painter;
	painter.save();
	painter.setClipRegion(region);
	painter.translate(origin.x, origin.y);
	if (view->fViewColor != B_TRANSPARENT_COLOR) {
		rgb_color color = view->fViewColor;
		BRect bounds = view->Bounds();
		painter.fillRect(QRectF(0, 0, bounds.Width() + 1, bounds.Height() + 1),
		    QColor(color.red, color.green, color.blue));
	}
	if ((view->fFlags & B_WILL_DRAW) != 0) {
		QRect area = region.boundingRect();
		BRect update(area.left() - origin.x, area.top() - origin.y, area.right() - origin.x,
		    area.bottom() - origin.y);
		painter.save();
		view->fPainter = &painter;
		view->Draw(update);
		view->fPainter = nullptr;
		painter.restore();
	}
	painter.restore();

	// Children are drawn in order, so later siblings cover earlier ones.
	for (size_t i = 0; i < view->fChildren.size(); i++) {
		BView* child = view->fChildren[i];
		PaintView(child, origin + child->fFrame.LeftTop(), visible);
	}
}

// BWindow's painting: the dirty region, the backing store and the update
// pass that paints the views back to front and publishes the frame into the
// surface the desktop reads.
#include <Window.h>

#include <Desktop.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <View.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

struct BWindow::Backing {
	// A view the update reaches, in painting order, and the part of the
	// damage it paints: what no opaque view painted after it covers.
	struct Item {
		BView* view; // null once the view left the window during the update
		BPoint origin; // the view's left-top in window coordinates
		QRect visible; // window pixels, clipped by the ancestors
		bool opaque; // its view colour fills all of `visible`
		QRegion region;
	};

	QImage image; // painted with the window locked, never shared while painting
	// The frame published before `image`. Once the desktop has let go of it,
	// the next update brings it up to date by copying `changed` over from
	// `image` and paints into it, rather than copying the whole of `image`
	// away from the desktop's hands.
	QImage previous;
	QRegion changed; // device pixels in which `image` differs from `previous`
	bool restCheckPending = false;
	bool paintedSinceRestCheck = false; // since the pending rest check was sent
	QRegion dirty; // window coordinates, whole logical pixels
	QRegion painting; // the part of the dirty region being painted
	QPainter* painter = nullptr;
	double devicePixelRatio = 1.0;
	std::vector<Item> items; // the views of the update in progress

	// Makes `image` one the update may paint into without anyone else seeing
	// it, holding the frame last published.
	void TakeImageToPaint();
};

void BWindow::BackingDeleter::operator()(Backing* backing) const
{
	delete backing;
}

namespace {

// The whole pixels a rectangle covers, edges included.
QRect PixelRect(BRect rect)
{
	return QRect(QPoint(pixel_int(std::floor(rect.left)), pixel_int(std::floor(rect.top))),
	    QPoint(pixel_int(std::ceil(rect.right)), pixel_int(std::ceil(rect.bottom))));
}

// PixelRect for a rectangle already clipped to the window, whose edges fit
// in an int: the walk over the views calls it for every view that meets the
// damage, and this avoids the library's floor and ceil.
QRect ClippedPixelRect(BRect rect)
{
	auto down = [](float v) {
		const int i = int(v);
		return float(i) > v ? i - 1 : i;
	};
	auto up = [](float v) {
		const int i = int(v);
		return float(i) < v ? i + 1 : i;
	};
	return QRect(QPoint(down(rect.left), down(rect.top)), QPoint(up(rect.right), up(rect.bottom)));
}

QImage NewImage(BRect bounds, double devicePixelRatio)
{
	QImage image(pixel_int(std::round((double(bounds.Width()) + 1) * devicePixelRatio)),
	    pixel_int(std::round((double(bounds.Height()) + 1) * devicePixelRatio)),
	    QImage::Format_ARGB32_Premultiplied);
	image.setDevicePixelRatio(devicePixelRatio);
	image.fill(Qt::white);
	return image;
}

// The device pixels a region of window pixels covers at `ratio`.
QRegion DeviceRegion(const QRegion& region, double ratio, const QRect& image)
{
	if (ratio == 1.0)
		return region & image;
	QRegion device;
	for (const QRect& rect : region) {
		device += QRect(QPoint(pixel_int(std::floor(rect.left() * ratio)),
		                    pixel_int(std::floor(rect.top() * ratio))),
		              QPoint(pixel_int(std::ceil((rect.right() + 1) * ratio)) - 1,
		                  pixel_int(std::ceil((rect.bottom() + 1) * ratio)) - 1))
		    & image;
	}
	return device;
}

// Copies the pixels of `region` from one image to another of the same size
// and format, which no one else holds.
void CopyPixels(const QImage& from, QImage* to, const QRegion& region)
{
	const int depth = from.depth() / 8;
	for (const QRect& rect : region) {
		for (int y = rect.top(); y <= rect.bottom(); y++) {
			std::memcpy(to->scanLine(y) + ptrdiff_t(rect.left()) * depth,
			    from.constScanLine(y) + ptrdiff_t(rect.left()) * depth,
			    size_t(rect.width()) * size_t(depth));
		}
	}
}

} // namespace

void BWindow::Backing::TakeImageToPaint()
{
	if (image.isDetached()) {
		// Not published yet (the first frame, a new size): painted in place.
		previous = QImage();
		return;
	}
	if (!previous.isNull() && previous.isDetached() && previous.size() == image.size()
	    && previous.format() == image.format()
	    && previous.devicePixelRatio() == image.devicePixelRatio()) {
		// The desktop let go of the older frame (the reference count fell to
		// one after its last read), so its pixels are ours to write: the
		// same test by which Qt's own copy-on-write decides to write in place.
		CopyPixels(image, &previous, changed);
		std::swap(image, previous);
		return;
	}
	// The desktop still holds the older frame, or there is none: painting
	// copies the published one.
	previous = image;
}

BWindow::Backing* BWindow::NewBacking()
{
	return new Backing;
}

void BWindow::CreateSurface()
{
	fSurface = std::make_shared<WindowSurface>();
	FollowDevicePixelRatio();
	fBacking->image = NewImage(Bounds(), fBacking->devicePixelRatio);
	// The surface gets no image until the first frame is published: sharing
	// the blank one would make the first paint copy it before writing.
	std::lock_guard lock(fSurface->lock);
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
	// A board of thousands of views invalidates the same area over and over
	// while it is built; an area inside a dirty rectangle changes nothing.
	// (QRegion::contains(QRect) only tells whether the two overlap.)
	if (area.isEmpty()
	    || (fBacking->dirty.rectCount() == 1 && fBacking->dirty.boundingRect().contains(area)))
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
	PublishAccessibility();
}

void BWindow::UpdateIfNeeded()
{
	Paint();
}

void BWindow::Paint()
{
	// A Draw hook that asks for an update gets it in the next turn.
	if (fHidden || fSurface == nullptr || fBacking->dirty.isEmpty() || fBacking->painter != nullptr)
		return;
	fBacking->painting = std::exchange(fBacking->dirty, QRegion()) & PixelRect(Bounds());
	fAccessibilityStale = true;
	QRect dirtyBounds = fBacking->painting.boundingRect();
	if (!fTopView->fHidden)
		CollectPaintItems(fTopView, B_ORIGIN, Bounds());
	CullOccluded();
	fBacking->TakeImageToPaint();
	{
		QPainter painter(&fBacking->image);
		painter.setRenderHint(QPainter::Antialiasing, false);
		fBacking->painter = &painter;
		// Views back to front: each before its children, children in order,
		// so later siblings cover earlier ones. A Draw hook may add, move or
		// remove views; whatever it changes is invalidated and painted in the
		// next turn, and a view it removes is skipped here.
		for (size_t i = 0; i < fBacking->items.size(); i++)
			PaintOne(i, painter);
		fBacking->painter = nullptr;
	}
	fBacking->changed = DeviceRegion(
	    fBacking->painting, fBacking->image.devicePixelRatio(), fBacking->image.rect());
	fBacking->painting = QRegion();
	fBacking->items.clear();

	{
		// Publishing shares the image; the next paint copies it before
		// writing, so the desktop never sees a half-painted frame.
		std::lock_guard lock(fSurface->lock);
		fSurface->image = fBacking->image;
		fSurface->devicePixelRatio = fBacking->devicePixelRatio;
		fSurface->serial++;
	}
	fBacking->paintedSinceRestCheck = true;
	if (!fBacking->previous.isNull() && !fBacking->restCheckPending)
		ScheduleFrameRestCheck();
	if (Desktop* desktop = Desktop::Current()) {
		desktop->PresentWindow(LooperToken(),
		    BRect(
		        dirtyBounds.left(), dirtyBounds.top(), dirtyBounds.right(), dirtyBounds.bottom()));
	}
	// Draw hooks may have invalidated again; paint that in the next turn.
	if (!fBacking->dirty.isEmpty() && IsRunning())
		WakeUp();
}

void BWindow::ScheduleFrameRestCheck()
{
	BMessage check(kFrameRestCheck);
	fBacking->restCheckPending
	    = BMessageRunner::StartSending(BMessenger(this), &check, kFrameRestDelay, 1) == B_OK;
	fBacking->paintedSinceRestCheck = false;
}

void BWindow::CheckFrameRest()
{
	fBacking->restCheckPending = false;
	if (fBacking->previous.isNull())
		return;
	// A window that keeps updating keeps both frames; one that has not
	// updated for a whole delay is at rest, and its next update copies the
	// frame it shows, as the first update after the first frame does.
	if (!fBacking->paintedSinceRestCheck)
		fBacking->previous = QImage();
	else
		ScheduleFrameRestCheck();
}

namespace {

// The part of a child's frame (at `origin`, the parent's origin in the
// window) inside the parent's visible rectangle, when it may meet the
// damage's bounding rectangle: the test PixelRect(childVisible).intersects
// (damage), without rounding. Reads the frame alone, so that the many
// children of a large board that miss the damage cost a few comparisons.
bool ChildMayMeetDamage(const BRect& frame, BPoint origin, const BRect& visible,
    const QRect& damage, BRect* childVisible)
{
	const float left = std::max(visible.left, origin.x + frame.left);
	const float top = std::max(visible.top, origin.y + frame.top);
	const float right = std::min(visible.right, origin.x + frame.right);
	const float bottom = std::min(visible.bottom, origin.y + frame.bottom);
	if (!(left <= right && top <= bottom) || left >= float(damage.right() + 1)
	    || right <= float(damage.left() - 1) || top >= float(damage.bottom() + 1)
	    || bottom <= float(damage.top() - 1))
		return false;
	*childVisible = BRect(left, top, right, bottom);
	return true;
}

} // namespace

// The first of the view's children that may show in the damage: the ones
// below it are hidden there by opaque later siblings, which paint every
// pixel of their visible part, so they would paint nothing. Looked for
// front to back, stopping once the damage is covered, so that a board of
// many stacked clippings is walked only through its top layers.
size_t BWindow::FirstChildShown(BView* view, BPoint origin, BRect visible) const
{
	const QRect damage = fBacking->painting.boundingRect();
	QRegion uncovered = fBacking->painting & ClippedPixelRect(visible);
	for (size_t i = view->fChildren.size(); i-- > 0;) {
		if (uncovered.isEmpty())
			return i + 1;
		const BView* child = view->fChildren[i];
		BRect childVisible;
		if (!ChildMayMeetDamage(child->fFrame, origin, visible, damage, &childVisible)
		    || child->fHidden || child->fViewColor == B_TRANSPARENT_COLOR)
			continue;
		const QRect pixels = ClippedPixelRect(childVisible);
		if (uncovered.intersects(pixels))
			uncovered -= pixels;
	}
	return 0;
}

// The views whose visible part meets the damage, in painting order, less
// those hidden there by opaque views in front of them. This is the one walk
// over the tree in an update.
void BWindow::CollectPaintItems(BView* view, BPoint origin, BRect visible)
{
	const QRect pixels = ClippedPixelRect(visible);
	fBacking->items.push_back(
	    Backing::Item {view, origin, pixels, view->fViewColor != B_TRANSPARENT_COLOR, QRegion()});
	const QRect damage = fBacking->painting.boundingRect();
	for (size_t i = FirstChildShown(view, origin, visible); i < view->fChildren.size(); i++) {
		BView* child = view->fChildren[i];
		const BRect frame = child->fFrame;
		BRect childVisible;
		if (!ChildMayMeetDamage(frame, origin, visible, damage, &childVisible) || child->fHidden)
			continue;
		if (!fBacking->painting.intersects(ClippedPixelRect(childVisible)))
			continue;
		CollectPaintItems(child, origin + frame.LeftTop(), childVisible);
	}
}

// Front to back: a view paints only the damage that no opaque view painted
// after it (a later sibling, a later sibling of an ancestor, a descendant)
// covers, since that view's colour fill overwrites every pixel of its
// visible part. Once the damage is all covered, the views behind paint
// nothing, so a stack of clippings costs what its top layers cost.
void BWindow::CullOccluded()
{
	QRegion uncovered = fBacking->painting;
	for (size_t i = fBacking->items.size(); i-- > 0;) {
		Backing::Item& item = fBacking->items[i];
		if (uncovered.isEmpty())
			break;
		item.region = uncovered & item.visible;
		if (item.opaque && !item.region.isEmpty())
			uncovered -= item.visible;
	}
}

void BWindow::PaintOne(size_t index, QPainter& painter)
{
	const Backing::Item& item = fBacking->items[index];
	BView* view = item.view;
	if (view == nullptr || item.region.isEmpty())
		return;
	const BPoint origin = item.origin;
	painter.save();
	painter.setClipRegion(item.region);
	painter.translate(origin.x, origin.y);
	if (view->fViewColor != B_TRANSPARENT_COLOR) {
		rgb_color color = view->fViewColor;
		BRect bounds = view->Bounds();
		painter.fillRect(QRectF(0, 0, bounds.Width() + 1, bounds.Height() + 1),
		    QColor(color.red, color.green, color.blue));
	}
	if ((view->fFlags & B_WILL_DRAW) != 0) {
		QRect area = item.region.boundingRect();
		BRect update(area.left() - origin.x, area.top() - origin.y, area.right() - origin.x,
		    area.bottom() - origin.y);
		painter.save();
		view->fPainter = &painter;
		view->Draw(update);
		view->fPainter = nullptr;
		painter.restore();
	}
	painter.restore();
}

void BWindow::ForgetPaintItem(BView* view)
{
	for (Backing::Item& item : fBacking->items) {
		if (item.view == view)
			item.view = nullptr;
	}
}

#include "QtWindow.h"

#include "DesktopSnapshot.h"
#include "QtAccessible.h"
#include "QtDrag.h"

#include <AppDefs.h>
#include <DesktopEvents.h>
#include <Messenger.h>
#include <MimeTranslation.h>

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>

#include <cmath>
#include <utility>

namespace {

QRect ToQRect(BRect rect)
{
	return QRect(QPoint(pixel_int(std::floor(rect.left)), pixel_int(std::floor(rect.top))),
	    QPoint(pixel_int(std::ceil(rect.right)), pixel_int(std::ceil(rect.bottom))));
}

BPoint ToBPoint(QPointF point)
{
	return BPoint(float(point.x()), float(point.y()));
}

// A click counter that follows the user's double-click settings.
ClickCounter SystemClickCounter()
{
	QStyleHints* hints = QGuiApplication::styleHints();
	return ClickCounter(bigtime_t(hints->mouseDoubleClickInterval()) * 1000,
	    qreal(hints->mouseDoubleClickDistance()));
}

const QColor kEmptyColor(216, 216, 216);

} // namespace

QtWindow::QtWindow(DesktopSnapshot& snapshot, const DesktopWindowSpec& description)
    : fSnapshot(snapshot),
      fToken(description.token),
      fType(description.type),
      fResizable(description.resizable),
      fSurface(description.surface),
      fClicks(SystemClickCounter()),
      fPositionUnknown(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
{
	setTitle(QString::fromStdString(description.title));
	switch (description.type) {
	case DesktopWindowType::Modal:
	case DesktopWindowType::Alert:
		setFlags(Qt::Dialog);
		setModality(Qt::ApplicationModal);
		break;
	case DesktopWindowType::Floating:
		setFlags(Qt::Tool);
		break;
	case DesktopWindowType::ToolTip:
		// An override-redirect window on X11 and a popup on Wayland, which
		// the pointer's events pass through to the window below.
		setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
		    | Qt::WindowTransparentForInput);
		break;
	case DesktopWindowType::Titled:
		break;
	}
	SetKitFrame(description.frame);
	connect(this, &QWindow::screenChanged, this, [this] { ReportRatio(); });
	fAfterFirstFrameTimer.setSingleShot(true);
	connect(&fAfterFirstFrameTimer, &QTimer::timeout, this, [this] {
		if (std::function<void()> call = std::exchange(fAfterFirstFrame, nullptr))
			call();
	});
	if (description.accessibility != nullptr) {
		fAccessibility
		    = std::make_unique<AccessibleWindowTree>(this, fToken, description.accessibility);
		fAccessibilityTimer.setSingleShot(true);
		connect(&fAccessibilityTimer, &QTimer::timeout, this, [this] {
			if (QAccessible::isActive())
				fAccessibility->Want();
		});
	}
}

// The interfaces go before the window does.
QtWindow::~QtWindow() = default;

QAccessibleInterface* QtWindow::accessibleRoot() const
{
	return fAccessibility != nullptr ? fAccessibility->Root() : nullptr;
}

void QtWindow::AccessibilityChanged()
{
	if (fAccessibility != nullptr)
		fAccessibility->Update();
}

void QtWindow::SetKitFrame(BRect frame)
{
	QRect geometry = ToQRect(frame);
	fOrigin = BPoint(float(geometry.left()), float(geometry.top()));
	if (!fResizable) {
		setMinimumSize(geometry.size());
		setMaximumSize(geometry.size());
	}
	// A Wayland popup is placed relative to its owner, which never learns
	// where on the screen it is; Qt takes the distance between the two
	// geometries, so the owner's geometry stands for the frame the kit
	// asked for it.
	if (fType == DesktopWindowType::ToolTip && fPositionUnknown) {
		if (const auto* owner = dynamic_cast<const QtWindow*>(transientParent())) {
			const QPoint ownerAt = owner->geometry().topLeft();
			geometry.translate(ownerAt.x() - pixel_int(owner->fOrigin.x),
			    ownerAt.y() - pixel_int(owner->fOrigin.y));
		}
	}
	setGeometry(geometry);
}

BPoint QtWindow::ScreenPoint(QPointF local) const
{
	return fOrigin + ToBPoint(local);
}

void QtWindow::Present(BRect dirty)
{
	if (fAwaitingFrame) {
		// The first frame is drawn at once rather than when Qt's update
		// timer fires.
		fAwaitingFrame = false;
		update();
		QEvent request(QEvent::UpdateRequest);
		QCoreApplication::sendEvent(this, &request);
		return;
	}
	update(ToQRect(dirty));
}

bool QtWindow::AwaitFrame()
{
	// Until the kit's first frame arrives the window stays undrawn rather
	// than showing an empty frame; Present draws it then.
	if (!fSurface)
		return false;
	std::lock_guard<std::mutex> guard(fSurface->lock);
	if (fSurface->serial != 0)
		return false;
	fAwaitingFrame = true;
	return true;
}

void QtWindow::BeginTracking(BRect screenRect, RectTrackingMode mode, BPoint pointerAtStart)
{
	BRect start = screenRect;
	start.OffsetBy(-fOrigin.x, -fOrigin.y);
	fTracking = Tracking {start, mode, pointerAtStart, start};
	update();
}

void QtWindow::EndTracking()
{
	if (!fTracking)
		return;
	fTracking.reset();
	update();
}

void QtWindow::UpdateTracking(BPoint screenPointer)
{
	if (!fTracking)
		return;
	BPoint moved = screenPointer - fTracking->pointerAtStart;
	BRect shown = fTracking->start;
	if (fTracking->mode == RectTrackingMode::Corner) {
		shown.right += moved.x;
		shown.bottom += moved.y;
	} else {
		shown.OffsetBy(moved.x, moved.y);
	}
	fTracking->shown = shown;
	update();
}

void QtWindow::Post(BMessage& message) const
{
	BMessenger::ForTokens(fToken, -1).SendMessage(&message);
}

void QtWindow::RecordPointer(BPoint screenWhere, uint32 buttons, uint32 modifiers) const
{
	std::lock_guard<std::mutex> guard(fSnapshot.lock);
	fSnapshot.pointer.where = screenWhere;
	fSnapshot.pointer.buttons = buttons;
	fSnapshot.pointer.modifiers = modifiers;
}

void QtWindow::ReportRatio()
{
	double ratio = devicePixelRatio();
	if (ratio == fReportedRatio)
		return;
	bool changed = fReportedRatio != 0;
	fReportedRatio = ratio;
	{
		std::lock_guard<std::mutex> guard(fSnapshot.lock);
		fSnapshot.windowRatios[fToken] = ratio;
	}
	if (changed) {
		BMessage redraw(kDesktopRedraw);
		Post(redraw);
	}
}

void QtWindow::paintEvent(QPaintEvent* event)
{
	QRect area = event->rect();
	// The frame is shared, not copied: the kit copies a published frame
	// before it paints into it again.
	QImage frame;
	QRect deviceArea;
	qreal ratio = 1.0;
	if (fSurface) {
		std::lock_guard<std::mutex> guard(fSurface->lock);
		ratio = fSurface->devicePixelRatio > 0 ? fSurface->devicePixelRatio : 1.0;
		deviceArea = QRect(
		    QPoint(int(std::floor(area.left() * ratio)), int(std::floor(area.top() * ratio))),
		    QPoint(int(std::ceil((area.right() + 1) * ratio)) - 1,
		        int(std::ceil((area.bottom() + 1) * ratio)) - 1));
		deviceArea &= fSurface->image.rect();
		if (fSurface->serial != 0 && !deviceArea.isEmpty())
			frame = fSurface->image;
	}

	QPainter painter(this);
	if (frame.isNull()) {
		painter.fillRect(area, kEmptyColor);
	} else {
		const QRectF target(QPointF(deviceArea.left() / ratio, deviceArea.top() / ratio),
		    QSizeF(deviceArea.width() / ratio, deviceArea.height() / ratio));
		// Only what the frame leaves uncovered (a window grown past the
		// kit's last frame) shows the empty colour.
		const QRegion uncovered = QRegion(area).subtracted(target.toAlignedRect());
		for (const QRect& rect : uncovered)
			painter.fillRect(rect, kEmptyColor);
		painter.drawImage(target, frame, QRectF(deviceArea));
		// After this paint event, which hands the frame to the display
		// server.
		if (fAfterFirstFrame)
			fAfterFirstFrameTimer.start(0);
		// A screen reader already listening gets the tree from the first
		// frame on. Asking whether one listens sets up Qt's accessibility
		// bridge (a session bus connection), which would delay the first
		// frame, so it is asked once that frame is on its way.
		if (fAccessibility != nullptr && !fAccessibilityAsked) {
			fAccessibilityAsked = true;
			fAccessibilityTimer.start(0);
		}
	}
	if (fTracking) {
		// Through the centres of the edge pixels, so the outline covers the
		// rectangle's edges as the kit's own strokes do.
		QRect shown = ToQRect(fTracking->shown);
		QRectF outline(QPointF(shown.left() + 0.5, shown.top() + 0.5),
		    QPointF(shown.right() + 0.5, shown.bottom() + 0.5));
		painter.setPen(QPen(Qt::white, 1));
		painter.drawRect(outline);
		painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
		painter.drawRect(outline);
	}
}

bool QtWindow::event(QEvent* event)
{
	switch (event->type()) {
	case QEvent::Expose:
		// The desktop keeps the last frame, so only the first exposure (and
		// any after the window was hidden) asks the kit to paint.
		if (isExposed() && !fWasExposed) {
			ReportRatio();
			BMessage redraw(kDesktopRedraw);
			Post(redraw);
		}
		fWasExposed = isExposed();
		if (isExposed() && AwaitFrame())
			return true;
		break;
	case QEvent::Paint:
		// Qt paints on exposure through its own paint event, too.
		if (AwaitFrame())
			return true;
		break;
	case QEvent::WindowActivate:
		// A window that a modal window blocks hands the activation on to it,
		// so that the keyboard reaches the dialog that waits for it: a
		// Wayland compositor may activate (and raise) the window clicked on,
		// modal dialog or not.
		if (QWindow* modal = QGuiApplication::modalWindow();
		    modal != nullptr && modal != this && modal->isVisible()) {
			QMetaObject::invokeMethod(modal, "requestActivate", Qt::QueuedConnection);
		}
		[[fallthrough]];
	case QEvent::WindowDeactivate: {
		BMessage activated(B_WINDOW_ACTIVATED);
		activated.AddBool("active", event->type() == QEvent::WindowActivate);
		Post(activated);
		break;
	}
	case QEvent::Leave:
		// While a button is held the window keeps the pointer's events, and
		// the view that took the press follows it.
		if (QGuiApplication::mouseButtons() == Qt::NoButton) {
			BMessage exited(kDesktopPointerExited);
			if (!fPositionUnknown)
				exited.AddPoint("screen_where", ToBPoint(QCursor::pos()));
			Post(exited);
		}
		break;
	case QEvent::DragEnter:
	case QEvent::DragMove: {
		auto* drag = static_cast<QDragMoveEvent*>(event);
		if (drag->mimeData() != nullptr && OffersKitData(*drag->mimeData())) {
			drag->setDropAction(Qt::CopyAction);
			drag->accept();
		} else {
			drag->ignore();
		}
		return true;
	}
	case QEvent::Drop: {
		auto* drop = static_cast<QDropEvent*>(event);
		if (drop->mimeData() == nullptr)
			return true;
		// A drop whose data did not arrive (too large for the transfer, or
		// past the payload cap) is still a drop: with nothing in it, the
		// receiver refuses it audibly, as it refuses any drop without text.
		std::optional<BMessage> message = MimeToMessage(BundleFromMimeData(*drop->mimeData()));
		if (!message)
			message.emplace(B_SIMPLE_DATA);
		restrict_drop_what(&*message);
		message->SetDropped(ScreenPoint(drop->position()), BPoint(0, 0));
		Post(*message);
		drop->setDropAction(Qt::CopyAction);
		drop->accept();
		return true;
	}
	default:
		break;
	}
	return QRasterWindow::event(event);
}

void QtWindow::PostPointer(uint32 what, QMouseEvent* event, int32 clicks)
{
	BPoint screenWhere = ScreenPoint(event->position());
	uint32 buttons = KitButtons(event->buttons());
	uint32 modifiers = KitModifiers(event->modifiers());
	RecordPointer(screenWhere, buttons, modifiers);
	UpdateTracking(screenWhere);

	BMessage message(what);
	message.AddPoint("where", ToBPoint(event->position()));
	message.AddPoint("screen_where", screenWhere);
	message.AddInt32("buttons", int32(buttons));
	message.AddInt32("modifiers", int32(modifiers));
	if (what == B_MOUSE_DOWN)
		message.AddInt32("clicks", clicks);
	message.AddInt64("when", DesktopClock());
	Post(message);
}

void QtWindow::mousePressEvent(QMouseEvent* event)
{
	bigtime_t now = DesktopClock();
	int32 clicks = fClicks.Press(KitButtons(event->button()), event->position(), now);
	PostPointer(B_MOUSE_DOWN, event, clicks);
}

void QtWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
	// Qt sends this after the second press, which was already posted with its
	// click count.
	event->accept();
}

void QtWindow::mouseReleaseEvent(QMouseEvent* event)
{
	PostPointer(B_MOUSE_UP, event, 0);
}

void QtWindow::mouseMoveEvent(QMouseEvent* event)
{
	PostPointer(B_MOUSE_MOVED, event, 0);
}

void QtWindow::PostKey(uint32 what, QKeyEvent* event)
{
	std::string bytes = KitKeyBytes(event->key(), event->text(), event->modifiers());
	uint32 modifiers = KitModifiers(event->modifiers());
	{
		std::lock_guard<std::mutex> guard(fSnapshot.lock);
		fSnapshot.pointer.modifiers = modifiers;
	}
	if (bytes.empty())
		return;
	BMessage message(what);
	message.AddString("bytes", bytes);
	message.AddInt32("key", int32(event->nativeScanCode()));
	message.AddInt32("modifiers", int32(modifiers));
	message.AddInt64("when", DesktopClock());
	Post(message);
}

void QtWindow::keyPressEvent(QKeyEvent* event)
{
	PostKey(B_KEY_DOWN, event);
}

void QtWindow::keyReleaseEvent(QKeyEvent* event)
{
	if (!event->isAutoRepeat())
		PostKey(B_KEY_UP, event);
}

void QtWindow::moveEvent(QMoveEvent* event)
{
	// A Wayland client is never told where its window is (Qt reports the
	// origin): the kit keeps the frame it asked for.
	if (fPositionUnknown) {
		QRasterWindow::moveEvent(event);
		return;
	}
	fOrigin = BPoint(float(event->pos().x()), float(event->pos().y()));
	BMessage moved(B_WINDOW_MOVED);
	moved.AddPoint("where", BPoint(float(event->pos().x()), float(event->pos().y())));
	Post(moved);
	QRasterWindow::moveEvent(event);
}

void QtWindow::resizeEvent(QResizeEvent* event)
{
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddFloat("width", float(event->size().width() - 1));
	resized.AddFloat("height", float(event->size().height() - 1));
	Post(resized);
	ReportRatio();
	QRasterWindow::resizeEvent(event);
}

void QtWindow::closeEvent(QCloseEvent* event)
{
	// The kit decides: its QuitRequested may refuse, and it closes the window
	// itself when it agrees.
	event->ignore();
	BMessage quit(B_QUIT_REQUESTED);
	Post(quit);
}

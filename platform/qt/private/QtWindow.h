// QtWindow: the Qt window that shows one kit window.
//
// Model: lives on Qt's thread; made, changed and destroyed there at the
// desktop's request. Its paint event only copies the kit's published surface
// out under the surface's lock and blits it (plus the rectangle-tracking
// outline while one is shown); its input handlers update the pointer
// snapshot, translate the event into a kit message and post it to the
// window's looper by token, never waiting. A message for a looper that is gone
// is dropped by the messenger.
#pragma once

#include "QtInput.h"

#include <Desktop.h>

#include <QRasterWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class AccessibleWindowTree;
struct DesktopSnapshot;
class BMessage;

class QtWindow : public QRasterWindow {
public:
	QtWindow(DesktopSnapshot& snapshot, const DesktopWindowSpec& description);
	~QtWindow() override;

	int32 Token() const { return fToken; }
	DesktopWindowType Type() const { return fType; }

	// Geometry from a kit frame (content area, screen coordinates).
	void SetKitFrame(BRect frame);
	// The surface holds new pixels in `dirty` (window coordinates).
	void Present(BRect dirty);
	// Called once, on Qt's thread, after the first of the kit's frames has
	// gone to the display server.
	void AfterFirstFrame(std::function<void()> call) { fAfterFirstFrame = std::move(call); }

	// The outline follows the pointer from `pointerAtStart` on: its corner
	// (Corner mode) or the whole rectangle (Rect mode).
	void BeginTracking(BRect screenRect, RectTrackingMode mode, BPoint pointerAtStart);
	void EndTracking();

	// A point of the window in screen coordinates, from the window's origin
	// as last known: reported by the window system, or on Wayland, where
	// clients never learn their position, the one the kit asked for.
	BPoint ScreenPoint(QPointF local) const;

	// Accessibility: the window's interface for Qt's bridge, which asks the
	// kit window for its tree the first time; the kit published a new tree.
	QAccessibleInterface* accessibleRoot() const override;
	void AccessibilityChanged();

	// Posts a message to the kit window.
	void Post(BMessage& message) const;
	// Records the pointer in the snapshot (screen coordinates).
	void RecordPointer(BPoint screenWhere, uint32 buttons, uint32 modifiers) const;

protected:
	bool event(QEvent* event) override;
	void paintEvent(QPaintEvent* event) override;
	void mousePressEvent(QMouseEvent* event) override;
	void mouseReleaseEvent(QMouseEvent* event) override;
	void mouseMoveEvent(QMouseEvent* event) override;
	void mouseDoubleClickEvent(QMouseEvent* event) override;
	void keyPressEvent(QKeyEvent* event) override;
	void keyReleaseEvent(QKeyEvent* event) override;
	void moveEvent(QMoveEvent* event) override;
	void resizeEvent(QResizeEvent* event) override;
	void closeEvent(QCloseEvent* event) override;

private:
	void PostPointer(uint32 what, QMouseEvent* event, int32 clicks);
	void PostKey(uint32 what, QKeyEvent* event);
	void UpdateTracking(BPoint screenPointer);
	void ReportRatio();
	// True, and remembers to draw the first frame when it comes, when the
	// kit has published no frame yet.
	bool AwaitFrame();

	struct Tracking {
		BRect start; // window coordinates
		RectTrackingMode mode;
		BPoint pointerAtStart; // screen coordinates
		BRect shown; // window coordinates
	};

	DesktopSnapshot& fSnapshot;
	int32 fToken;
	DesktopWindowType fType;
	bool fResizable;
	std::shared_ptr<WindowSurface> fSurface;
	ClickCounter fClicks;
	std::optional<Tracking> fTracking;
	bool fWasExposed = false;
	bool fAwaitingFrame = false; // exposed before the first frame arrived
	std::function<void()> fAfterFirstFrame;
	QTimer fAfterFirstFrameTimer; // runs it once the paint event is over
	double fReportedRatio = 0;
	bool fPositionUnknown;
	BPoint fOrigin; // screen coordinates of the content's left-top
	std::unique_ptr<AccessibleWindowTree> fAccessibility;
	// Asks, once, whether a screen reader listens.
	bool fAccessibilityAsked = false;
	QTimer fAccessibilityTimer;
};

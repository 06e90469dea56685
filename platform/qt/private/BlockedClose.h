// The window manager's close of a window that a modal window blocks.
//
// Model: Qt drops a close request for a window blocked by a modal window, so
// closing the main window while a dialog is open would do nothing. This
// native event filter, installed on Qt's thread, sees the X11 close request
// (WM_DELETE_WINDOW) of such a window before Qt drops it and hands the
// window to `onClose` there. Elsewhere (no X11) it does nothing.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

class QWindow;

class BlockedClose : public QAbstractNativeEventFilter {
public:
	explicit BlockedClose(std::function<void(QWindow*)> onClose);

	bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
	std::function<void(QWindow*)> fOnClose;
	uint32_t fProtocolsAtom = 0;
	uint32_t fDeleteAtom = 0;
	bool fAtomsAsked = false;
};

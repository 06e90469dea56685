/*
 * Rings the X11 bell over Qt's xcb connection, or writes BEL to standard error.
 */
#include "SystemBeep.h"

#include <QGuiApplication>

#include <unistd.h>

#if CLIPFEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

void SystemBeep()
{
#if CLIPFEN_HAVE_XCB && QT_CONFIG(xcb)
	if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
		if (xcb_connection_t* connection = x11->connection()) {
			xcb_bell(connection, 0);
			// xcb buffers requests; the flush sends the bell now.
			xcb_flush(connection);
			return;
		}
	}
#endif
	ssize_t ignored = write(STDERR_FILENO, "\a", 1);
	(void)ignored;
}

#include "BlockedClose.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>

#if CLIPFEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

#if CLIPFEN_HAVE_XCB && QT_CONFIG(xcb)
namespace {

// What the filter needs of an event. Qt's event-reading thread made it and
// handed it over through Qt's own queue, whose locking ThreadSanitizer does
// not see (Qt is not built with it); the fields are read here, outside its
// instrumentation, so that the handover is not reported as a race.
struct ClientMessage {
	uint8_t responseType = 0;
	uint8_t format = 0;
	xcb_window_t window = 0;
	xcb_atom_t type = 0;
	uint32_t first = 0;
};

__attribute__((no_sanitize("thread"))) ClientMessage ReadEvent(const void* message)
{
	const auto* event = static_cast<const xcb_client_message_event_t*>(message);
	ClientMessage read;
	read.responseType = event->response_type;
	if ((read.responseType & 0x7f) != XCB_CLIENT_MESSAGE)
		return read;
	read.format = event->format;
	read.window = event->window;
	read.type = event->type;
	read.first = event->data.data32[0];
	return read;
}

} // namespace
#endif

BlockedClose::BlockedClose(std::function<void(QWindow*)> onClose) : fOnClose(std::move(onClose))
{
}

bool BlockedClose::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#if CLIPFEN_HAVE_XCB && QT_CONFIG(xcb)
	if (eventType != "xcb_generic_event_t" || message == nullptr)
		return false;
	const ClientMessage client = ReadEvent(message);
	if ((client.responseType & 0x7f) != XCB_CLIENT_MESSAGE)
		return false;
	QWindow* modal = QGuiApplication::modalWindow();
	if (modal == nullptr || client.format != 32)
		return false;
	if (!fAtomsAsked) {
		// Asked once, when the first client message comes while a modal
		// window is shown, so that starting costs no round trip.
		fAtomsAsked = true;
		auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
		xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
		if (connection == nullptr)
			return false;
		auto atom = [connection](const char* name) -> uint32_t {
			xcb_intern_atom_cookie_t cookie = xcb_intern_atom(
			    connection, 1, uint16_t(std::char_traits<char>::length(name)), name);
			xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
			uint32_t value = reply != nullptr ? reply->atom : 0;
			std::free(reply);
			return value;
		};
		fProtocolsAtom = atom("WM_PROTOCOLS");
		fDeleteAtom = atom("WM_DELETE_WINDOW");
	}
	if (fProtocolsAtom == 0 || client.type != fProtocolsAtom || client.first != fDeleteAtom)
		return false;
	for (QWindow* window : QGuiApplication::topLevelWindows()) {
		if (window->handle() == nullptr || window->winId() != WId(client.window))
			continue;
		// The modal window's own close goes through Qt as usual.
		if (window == modal)
			return false;
		fOnClose(window);
		return true;
	}
#else
	(void)eventType;
	(void)message;
#endif
	return false;
}

// Prints "bell" on stdout for each bell the X server rings (XKB bell
// notifications, whoever rang it), and "ready" once it listens.
//
// Usage: bellwatch   (on $DISPLAY; runs until killed)
#include <X11/XKBlib.h>

#include <cstdio>

int main()
{
	int major = XkbMajorVersion;
	int minor = XkbMinorVersion;
	int reason = 0;
	Display* display = XkbOpenDisplay(nullptr, nullptr, nullptr, &major, &minor, &reason);
	if (display == nullptr) {
		std::fprintf(stderr, "bellwatch: no display with XKB (%d)\n", reason);
		return 1;
	}
	int xkbEvent = 0;
	int xkbError = 0;
	if (!XkbQueryExtension(display, nullptr, &xkbEvent, &xkbError, &major, &minor)
	    || !XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask)) {
		std::fprintf(stderr, "bellwatch: XKB bell events unavailable\n");
		return 1;
	}
	XSync(display, False);
	std::printf("ready\n");
	std::fflush(stdout);
	for (;;) {
		XEvent event;
		XNextEvent(display, &event);
		if (event.type == xkbEvent
		    && reinterpret_cast<XkbAnyEvent*>(&event)->xkb_type == XkbBellNotify) {
			std::printf("bell\n");
			std::fflush(stdout);
		}
	}
}

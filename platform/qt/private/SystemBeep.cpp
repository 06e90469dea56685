#include "SystemBeep.h"

#include <QGuiApplication>

#include <cstdint>
#include <dlfcn.h>
#include <unistd.h>

#if CLIPFEN_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

// The desktop's event sounds through libcanberra, loaded at the first beep
// so that a machine without it (or without a sound theme) starts as fast and
// still beeps. Its entry points, as libcanberra declares them.
struct EventSound {
	using Create = int (*)(void** context);
	using ChangeProps = int (*)(void* context, ...);
	using Play = int (*)(void* context, uint32_t id, ...);

	bool loaded = false;
	void* context = nullptr;
	Play play = nullptr;

	void Load()
	{
		loaded = true;
		void* library = dlopen("libcanberra.so.0", RTLD_NOW | RTLD_LOCAL);
		if (library == nullptr)
			return;
		auto create = reinterpret_cast<Create>(dlsym(library, "ca_context_create"));
		auto changeProps = reinterpret_cast<ChangeProps>(dlsym(library, "ca_context_change_props"));
		auto playSound = reinterpret_cast<Play>(dlsym(library, "ca_context_play"));
		void* made = nullptr;
		if (create == nullptr || playSound == nullptr || create(&made) != 0 || made == nullptr) {
			dlclose(library);
			return;
		}
		if (changeProps != nullptr) {
			changeProps(made, "application.name", "Clipfen", "application.id", "clipfen",
			    static_cast<const char*>(nullptr));
		}
		context = made;
		play = playSound;
	}

	// False when there is no such sound here (no library, no sound theme
	// holding "bell", no sound server or device).
	bool Bell()
	{
		if (!loaded)
			Load();
		if (play == nullptr)
			return false;
		return play(context, 0, "event.id", "bell", "event.description", "Drop refused",
		           static_cast<const char*>(nullptr))
		    == 0;
	}
};

} // namespace

void SystemBeep()
{
	// Qt's thread only, so the sound needs no lock.
	static EventSound sound;
	if (sound.Bell())
		return;
#if CLIPFEN_HAVE_XCB && QT_CONFIG(xcb)
	if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
		if (xcb_connection_t* connection = x11->connection()) {
			xcb_bell(connection, 0);
			xcb_flush(connection);
			return;
		}
	}
#endif
	ssize_t ignored = write(STDERR_FILENO, "\a", 1);
	(void)ignored;
}

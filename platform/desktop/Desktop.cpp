#include <Desktop.h>

#include <atomic>

namespace {
std::atomic<Desktop*> gCurrentDesktop {nullptr};
}

Desktop::~Desktop() = default;

Desktop* Desktop::Current()
{
	return gCurrentDesktop.load(std::memory_order_acquire);
}

void Desktop::Install(Desktop* desktop)
{
	gCurrentDesktop.store(desktop, std::memory_order_release);
	DesktopHook::Install(desktop);
}

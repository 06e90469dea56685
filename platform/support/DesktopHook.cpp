/*
 * Keeps the process-wide hook pointer, without owning it.
 */
#include <DesktopHook.h>

#include <atomic>

namespace {
std::atomic<DesktopHook*> gCurrentHook {nullptr};
}

DesktopHook::~DesktopHook() = default;

DesktopHook* DesktopHook::Current()
{
	return gCurrentHook.load(std::memory_order_acquire);
}

void DesktopHook::Install(DesktopHook* hook)
{
	// Pairs with the acquire load in Current, so a thread that sees the hook also sees its
	// construction.
	gCurrentHook.store(hook, std::memory_order_release);
}

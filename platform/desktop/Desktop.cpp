/*
 * Holds the process's current desktop and the clipboard fallbacks for desktops without one.
 */
#include <Desktop.h>

#include <AppDefs.h>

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
	// Pairs with the acquire load in Current(): a thread that sees the pointer also sees the
	// writes made before it was installed.
	gCurrentDesktop.store(desktop, std::memory_order_release);
	DesktopHook::Install(desktop);
}

void restrict_drop_what(BMessage* message)
{
	if (message->what != B_SIMPLE_DATA)
		message->what = B_MIME_TYPE;
}

void Desktop::SetClipboardData(ClipboardKind, const BMessage&)
{
}

void Desktop::RequestClipboardData(ClipboardKind, const BMessenger& target, const BMessage& reply)
{
	// `reply` is const, so the pointer position goes on a copy.
	BMessage answer(reply);
	answer.AddPoint(kClipboardPointerField, Pointer().where);
	target.SendMessage(&answer);
}

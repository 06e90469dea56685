// DesktopHook: what the kit's bottom layers (support, application) take from
// the process's desktop: its clock, waiting on that clock, the beep, timers,
// the desktop's own event loop and the single-instance claim. Through it they
// reach the desktop without including the desktop layer above them.
//
// Model: Desktop derives from this class and installing a desktop
// (Desktop::Install) installs it as the hook, once, at start, before the
// application object is made; uninstalling the desktop removes it. Without a
// hook, time and waiting use the monotonic system clock, there is no beep
// and there are no timers (BMessageRunner fails with B_NO_INIT).
#pragma once

#include <SupportDefs.h>

#include <functional>
#include <string>

class DesktopHook {
public:
	static DesktopHook* Current();
	// Installs the process's hook (nullptr uninstalls). The hook must
	// outlive every thread that may call it.
	static void Install(DesktopHook* hook);

	// Clock: microseconds; Sleep waits on this clock.
	virtual bigtime_t Now() = 0;
	virtual void Sleep(bigtime_t microseconds) = 0;

	// The system beep.
	virtual void Beep() = 0;

	// Timers: runs `callback` once, `delay` microseconds from now on this
	// clock, on a thread of the desktop's choosing. The callback must not
	// block: it only posts messages.
	virtual void PostDelayed(bigtime_t delay, std::function<void()> callback) = 0;

	// The desktop's own event loop. A desktop with one (Qt) runs it on the
	// thread that called BApplication::Run; RunMainLoop returns after
	// QuitMainLoop (which any thread may call).
	virtual bool HasMainLoop() const { return false; }
	virtual void RunMainLoop() { }
	virtual void QuitMainLoop() { }

	// Called by the BApplication constructor for an exclusive-launch
	// signature. Returns false when another instance already runs (and was
	// brought to the front); the constructor then ends the process at once
	// with status 0, before any program code runs.
	virtual bool ClaimSingleInstance(const std::string& signature) { return true; }

protected:
	virtual ~DesktopHook();
};

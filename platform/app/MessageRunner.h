// BMessageRunner: sends a message to a target after a delay, a number of
// times.
//
// Model: the delay runs on the installed desktop's clock (virtual time on the
// headless desktop), through DesktopHook::PostDelayed; the message is delivered
// through a messenger, so a target that is gone by then gets nothing. The kit
// keeps no runner object: StartSending sends a copy of the message `count`
// times, `interval` apart, and stops by itself.
#pragma once

#include <Messenger.h>

class BMessageRunner {
public:
	BMessageRunner() = delete;

	// Sends `count` times (at least once); B_BAD_VALUE for no message, a
	// count below 1, a negative interval or an invalid target, B_NO_INIT
	// without a desktop.
	static status_t StartSending(
	    BMessenger target, const BMessage* message, bigtime_t interval, int32 count);
};

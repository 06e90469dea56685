// BMessageRunner: sends a message to a target after a delay, a number of
// times (count) or until the runner is deleted (count -1).
//
// Model: the delay runs on the installed desktop's clock (virtual time on the
// headless desktop), through DesktopHook::PostDelayed; the message is delivered
// through a messenger, so a target that is gone by then gets nothing. Deleting
// a runner stops further sends; StartSending makes a runner nobody deletes,
// for one-shot or bounded sends.
#pragma once

#include <Messenger.h>

#include <atomic>
#include <memory>

class BMessageRunner {
public:
	BMessageRunner(
	    BMessenger target, const BMessage* message, bigtime_t interval, int32 count = -1);
	~BMessageRunner();

	BMessageRunner(const BMessageRunner&) = delete;
	BMessageRunner& operator=(const BMessageRunner&) = delete;

	status_t InitCheck() const;

	// Sends `count` times (at least once) without a runner object to delete.
	static status_t StartSending(
	    BMessenger target, const BMessage* message, bigtime_t interval, int32 count);

	struct State;

private:
	std::shared_ptr<State> fState;
	status_t fInitStatus;
};

/*
 * Sends a message to a target at intervals by having the desktop hook run a delayed callback that
 * sends once and then schedules the next. The callbacks share ownership of the state, so it
 * outlives the runner, whose destructor only sets the cancelled flag.
 */
#include <MessageRunner.h>

#include <DesktopHook.h>

struct BMessageRunner::State {
	BMessenger target;
	BMessage message;
	bigtime_t interval = 0;
	std::atomic<int32> remaining {-1};
	std::atomic<bool> cancelled {false};
};

namespace {

void ScheduleNext(const std::shared_ptr<BMessageRunner::State>& state)
{
	DesktopHook* hook = DesktopHook::Current();
	if (hook == nullptr)
		return;
	hook->PostDelayed(state->interval, [state] {
		if (state->cancelled.load())
			return;
		state->target.SendMessage(&state->message, static_cast<BHandler*>(nullptr), 0);
		int32 remaining = state->remaining.load();
		// A count of 3 goes to 2, 1 and 0, and the third send schedules no more; -1 is never
		// decremented, so it repeats until cancelled.
		if (remaining > 0)
			remaining = --state->remaining;
		if (remaining != 0)
			ScheduleNext(state);
	});
}

status_t Start(const std::shared_ptr<BMessageRunner::State>& state)
{
	if (DesktopHook::Current() == nullptr)
		return B_NO_INIT;
	if (!state->target.IsValid())
		return B_BAD_VALUE;
	if (state->interval < 0 || state->remaining.load() == 0)
		return B_BAD_VALUE;
	ScheduleNext(state);
	return B_OK;
}

} // namespace

BMessageRunner::BMessageRunner(
    BMessenger target, const BMessage* message, bigtime_t interval, int32 count)
    : fState(std::make_shared<State>()), fInitStatus(B_OK)
{
	fState->target = target;
	if (message != nullptr)
		fState->message = *message;
	fState->interval = interval;
	fState->remaining = count < 0 ? -1 : count;
	fInitStatus = message == nullptr ? B_BAD_VALUE : Start(fState);
}

BMessageRunner::~BMessageRunner()
{
	fState->cancelled = true;
}

status_t BMessageRunner::InitCheck() const
{
	return fInitStatus;
}

status_t BMessageRunner::StartSending(
    BMessenger target, const BMessage* message, bigtime_t interval, int32 count)
{
	// No runner object exists to cancel this, so an endless count is refused.
	if (message == nullptr || count < 1)
		return B_BAD_VALUE;
	auto state = std::make_shared<State>();
	state->target = target;
	state->message = *message;
	state->interval = interval;
	state->remaining = count;
	return Start(state);
}

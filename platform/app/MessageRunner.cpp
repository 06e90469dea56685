#include <MessageRunner.h>

#include <DesktopHook.h>

#include <atomic>
#include <memory>

namespace {

struct RunnerState {
	BMessenger target;
	BMessage message;
	bigtime_t interval = 0;
	std::atomic<int32> remaining {0};
};

void ScheduleNext(const std::shared_ptr<RunnerState>& state)
{
	DesktopHook* hook = DesktopHook::Current();
	if (hook == nullptr)
		return;
	hook->PostDelayed(state->interval, [state] {
		state->target.SendMessage(&state->message, static_cast<BHandler*>(nullptr), 0);
		if (--state->remaining > 0)
			ScheduleNext(state);
	});
}

} // namespace

status_t BMessageRunner::StartSending(
    BMessenger target, const BMessage* message, bigtime_t interval, int32 count)
{
	if (message == nullptr || count < 1)
		return B_BAD_VALUE;
	if (DesktopHook::Current() == nullptr)
		return B_NO_INIT;
	if (!target.IsValid() || interval < 0)
		return B_BAD_VALUE;
	auto state = std::make_shared<RunnerState>();
	state->target = target;
	state->message = *message;
	state->interval = interval;
	state->remaining = count;
	ScheduleNext(state);
	return B_OK;
}

// HeadlessDesktop: the virtual clock, the drivers that move it, and the
// pointer and keyboard.
//
// A driver (Play, AdvanceTime, Click, WaitForIdle) is the only one to move
// the clock while it runs: a thread that sleeps meanwhile registers its
// wake-up time and waits. The driver waits until every busy looper is asleep
// (BLooper's busy count is no larger than the number of sleepers), then takes
// the earliest event: the next scripted step, a timer (PostDelayed) or the
// earliest wake-up; at equal times in that order. Without a driver a sleeping
// thread moves the clock itself, running the steps and timers that fall due,
// and returns at once; a sleeper left waiting when the last driver ends goes
// on by itself after kUndrivenGrace of real time.
#include "HeadlessDesktop.h"

#include <AppDefs.h>
#include <DesktopEvents.h>
#include <Looper.h>

#include <chrono>
#include <cmath>

namespace {

constexpr auto kUndrivenGrace = std::chrono::milliseconds(50);
constexpr auto kQuietPoll = std::chrono::microseconds(100);
// Two presses this close in time and place make a double click.
constexpr bigtime_t kDoubleClickTime = 500000;
constexpr float kDoubleClickDistance = 4;

// A time `delay` after `time`; a negative delay is none, and a huge one (an
// infinite timeout) stops at the end of time instead of overflowing.
bigtime_t Later(bigtime_t time, bigtime_t delay)
{
	if (delay <= 0)
		return time;
	return delay > INT64_MAX - time ? INT64_MAX : time + delay;
}

} // namespace

class HeadlessDesktop::Driving {
public:
	explicit Driving(HeadlessDesktop& desktop) : fDesktop(desktop), fExclusive(desktop.fDriveMutex)
	{
		std::lock_guard<std::mutex> lock(fDesktop.fMutex);
		fDesktop.fDrivers++;
		fDesktop.fDriverThread = std::this_thread::get_id();
	}
	~Driving()
	{
		std::lock_guard<std::mutex> lock(fDesktop.fMutex);
		fDesktop.fDrivers--;
		fDesktop.fDriverThread = std::thread::id();
		fDesktop.fSleepersChanged.notify_all();
	}
	Driving(const Driving&) = delete;
	Driving& operator=(const Driving&) = delete;

private:
	HeadlessDesktop& fDesktop;
	std::lock_guard<std::mutex> fExclusive;
};

// #pragma mark - clock

bigtime_t HeadlessDesktop::Now()
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fNow;
}

void HeadlessDesktop::Sleep(bigtime_t microseconds)
{
	std::unique_lock<std::mutex> lock(fMutex);
	bigtime_t wake = Later(fNow, microseconds);
	// The driver itself (a timer callback that sleeps, say) cannot wait for
	// itself: it sleeps undriven.
	if (fDrivers > 0 && fDriverThread != std::this_thread::get_id()) {
		std::thread::id self = std::this_thread::get_id();
		Sleeper& sleeper = fSleepers[self];
		sleeper = Sleeper {wake, false};
		fSleepersChanged.notify_all();
		while (!sleeper.released) {
			if (fSleepersChanged.wait_for(lock, kUndrivenGrace) == std::cv_status::timeout
			    && fDrivers == 0)
				break;
		}
		bool released = sleeper.released;
		fSleepers.erase(self);
		if (released)
			return;
	}
	lock.unlock();
	ApplyDueSteps(wake);
	std::this_thread::yield();
}

int32 HeadlessDesktop::SleepingLocked() const
{
	int32 sleeping = 0;
	for (const auto& [thread, sleeper] : fSleepers) {
		if (!sleeper.released)
			sleeping++;
	}
	return sleeping;
}

std::optional<bigtime_t> HeadlessDesktop::EarliestWakeLocked() const
{
	std::optional<bigtime_t> earliest;
	for (const auto& [thread, sleeper] : fSleepers) {
		if (!sleeper.released && (!earliest || sleeper.wake < *earliest))
			earliest = sleeper.wake;
	}
	return earliest;
}

void HeadlessDesktop::ReleaseSleepersLocked(bigtime_t upTo)
{
	for (auto& [thread, sleeper] : fSleepers) {
		if (sleeper.wake <= upTo)
			sleeper.released = true;
	}
	fSleepersChanged.notify_all();
}

status_t HeadlessDesktop::WaitQuiet()
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(kRealTimeout);
	std::unique_lock<std::mutex> lock(fMutex);
	// A sleeping looper counts as busy (it is inside a handler), so the loopers
	// are at rest when no more of them are busy than are asleep.
	while (BLooper::CountBusyLoopers() > SleepingLocked()) {
		if (std::chrono::steady_clock::now() >= deadline)
			return B_TIMED_OUT;
		fSleepersChanged.wait_for(lock, kQuietPoll);
	}
	return B_OK;
}

bool HeadlessDesktop::TakeEventLocked(
    bigtime_t limit, bool wakeSleepers, std::vector<Post>& posts, std::function<void()>& callback)
{
	std::optional<bigtime_t> step;
	if (!fSteps.empty())
		step = fSteps.front().due;
	std::optional<bigtime_t> timer;
	if (!fTimers.empty())
		timer = fTimers.begin()->first;
	std::optional<bigtime_t> wake;
	if (wakeSleepers)
		wake = EarliestWakeLocked();
	auto first = [limit](std::optional<bigtime_t> a, std::optional<bigtime_t> b) {
		return a && *a <= limit && (!b || *a <= *b);
	};

	if (first(step, timer) && first(step, wake)) {
		bool withNext = true;
		while (withNext && !fSteps.empty()) {
			TimedStep next = std::move(fSteps.front());
			fSteps.pop_front();
			fNow = std::max(fNow, next.due);
			ApplyStepLocked(next.step, posts);
			withNext = next.step.withNext;
		}
		return true;
	}
	if (first(timer, wake)) {
		fNow = std::max(fNow, *timer);
		callback = std::move(fTimers.begin()->second);
		fTimers.erase(fTimers.begin());
		return true;
	}
	if (wake && *wake <= limit) {
		fNow = std::max(fNow, *wake);
		ReleaseSleepersLocked(fNow);
		return true;
	}
	return false;
}

bool HeadlessDesktop::RunNextEvent(bigtime_t limit, bool wakeSleepers)
{
	std::function<void()> callback;
	bool took = false;
	{
		std::lock_guard<std::mutex> applyLock(fApplyMutex);
		std::vector<Post> posts;
		{
			std::lock_guard<std::mutex> lock(fMutex);
			took = TakeEventLocked(limit, wakeSleepers, posts, callback);
			if (!took)
				fNow = std::max(fNow, limit);
		}
		Send(posts);
	}
	// A timer runs with nothing locked: it may post, schedule another timer,
	// or even sleep.
	if (callback)
		callback();
	return took;
}

status_t HeadlessDesktop::DriveTo(bigtime_t target)
{
	do {
		if (WaitQuiet() != B_OK)
			return B_TIMED_OUT;
	} while (RunNextEvent(target, true));
	return B_OK;
}

status_t HeadlessDesktop::Settle(bigtime_t limit)
{
	while (true) {
		if (WaitQuiet() != B_OK)
			return B_TIMED_OUT;
		std::optional<bigtime_t> wake;
		{
			std::lock_guard<std::mutex> lock(fMutex);
			wake = EarliestWakeLocked();
		}
		if (!wake || *wake > limit)
			return B_OK;
		if (DriveTo(*wake) != B_OK)
			return B_TIMED_OUT;
	}
}

void HeadlessDesktop::PostDelayed(bigtime_t delay, std::function<void()> callback)
{
	std::lock_guard<std::mutex> lock(fMutex);
	fTimers.emplace(Later(fNow, delay), std::move(callback));
}

status_t HeadlessDesktop::Play()
{
	PointerScript script = std::move(fScript);
	fScript.Clear();
	return Play(script);
}

status_t HeadlessDesktop::Play(const PointerScript& script)
{
	Driving driving(*this);
	bigtime_t end = 0;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		bigtime_t due = fNow;
		for (const PointerScript::Step& step : script.Steps()) {
			if (step.kind == PointerScript::StepKind::Wait)
				due = Later(due, step.duration);
			else
				fSteps.push_back({step, due});
		}
		end = due;
	}
	status_t status = DriveTo(end);
	if (status != B_OK) {
		std::lock_guard<std::mutex> lock(fMutex);
		fSteps.clear();
		return status;
	}
	return Settle(end + kSettleTime);
}

status_t HeadlessDesktop::Click(BPoint screenPoint, uint32 buttons)
{
	return Play(PointerScript().Click(screenPoint, buttons));
}

status_t HeadlessDesktop::AdvanceTime(bigtime_t microseconds)
{
	Driving driving(*this);
	bigtime_t target = 0;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		target = Later(fNow, microseconds);
	}
	return DriveTo(target);
}

status_t HeadlessDesktop::WaitForIdle()
{
	Driving driving(*this);
	return DriveTo(Now());
}

void HeadlessDesktop::ApplyDueSteps(bigtime_t upTo)
{
	while (RunNextEvent(upTo, false)) { }
}

void HeadlessDesktop::Apply(const std::vector<PointerScript::Step>& steps)
{
	std::lock_guard<std::mutex> applyLock(fApplyMutex);
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		for (const PointerScript::Step& step : steps)
			ApplyStepLocked(step, posts);
	}
	Send(posts);
}

// #pragma mark - pointer and keyboard

PointerState HeadlessDesktop::Pointer()
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fPointer;
}

void HeadlessDesktop::MoveTo(BPoint screenPoint)
{
	Apply(PointerScript().MoveTo(screenPoint).Steps());
}

void HeadlessDesktop::Press(uint32 buttons)
{
	Apply(PointerScript().Press(buttons).Steps());
}

void HeadlessDesktop::Release(uint32 buttons)
{
	Apply(PointerScript().Release(buttons).Steps());
}

void HeadlessDesktop::TypeText(const std::string& utf8)
{
	Apply(PointerScript().Type(utf8).Steps());
}

void HeadlessDesktop::Key(const std::string& bytes, uint32 modifiers)
{
	Apply(PointerScript().Key(bytes, modifiers).Steps());
}

BMessage HeadlessDesktop::PointerMessageLocked(uint32 what, int32 token) const
{
	BMessage message(what);
	BPoint origin = fWindows.at(token).description.frame.LeftTop();
	message.AddPoint("where", fPointer.where - origin);
	message.AddPoint("screen_where", fPointer.where);
	message.AddInt32("buttons", int32(fPointer.buttons));
	message.AddInt32("modifiers", int32(fPointer.modifiers));
	message.AddInt64("when", fNow);
	return message;
}

void HeadlessDesktop::AddKeyPostsLocked(
    const std::string& bytes, uint32 modifiers, std::vector<Post>& posts)
{
	int32 target = KeyTargetLocked();
	if (target < 0 || bytes.empty())
		return;
	for (uint32 what : {uint32(B_KEY_DOWN), uint32(B_KEY_UP)}) {
		BMessage message(what);
		message.AddString("bytes", bytes);
		message.AddInt32("key", int32(static_cast<unsigned char>(bytes[0])));
		message.AddInt32("modifiers", int32(modifiers | fPointer.modifiers));
		message.AddInt64("when", fNow);
		posts.push_back({target, std::move(message)});
	}
}

void HeadlessDesktop::ApplyStepLocked(const PointerScript::Step& step, std::vector<Post>& posts)
{
	using Kind = PointerScript::StepKind;
	// While buttons are held, the window that took the press gets the moves
	// and the release, wherever the pointer is.
	auto pointerTarget = [&] {
		if (fPointer.buttons != 0 && fCapture >= 0)
			return fWindows.count(fCapture) != 0 ? fCapture : -1;
		return WindowAtLocked(fPointer.where);
	};

	switch (step.kind) {
	case Kind::Move: {
		int32 left = fPointer.buttons == 0 ? WindowAtLocked(fPointer.where) : -1;
		fPointer.where = step.where;
		int32 target = pointerTarget();
		if (left >= 0 && left != target) {
			BMessage exited(kDesktopPointerExited);
			exited.AddPoint("screen_where", fPointer.where);
			posts.push_back({left, std::move(exited)});
		}
		if (target >= 0 && AcceptsInputLocked(target))
			posts.push_back({target, PointerMessageLocked(B_MOUSE_MOVED, target)});
		break;
	}
	case Kind::Press: {
		uint32 before = fPointer.buttons;
		uint32 after = before | step.buttons;
		if (after == before)
			break;
		if (before == 0) {
			fPressSerial++;
			fCapture = WindowAtLocked(fPointer.where);
			if (fCapture >= 0 && !AcceptsInputLocked(fCapture))
				fCapture = -1;
			BPoint distance = fPointer.where - fLastDownPoint;
			bool repeated = fLastDownTime >= 0 && fNow - fLastDownTime <= kDoubleClickTime
			    && std::fabs(distance.x) <= kDoubleClickDistance
			    && std::fabs(distance.y) <= kDoubleClickDistance && after == fLastDownButtons;
			fClicks = repeated ? fClicks + 1 : 1;
			fLastDownTime = fNow;
			fLastDownPoint = fPointer.where;
			fLastDownButtons = after;
		}
		fPointer.buttons = after;
		int32 target = fCapture;
		if (target < 0)
			break;
		if (before == 0)
			ActivateLocked(target, posts);
		BMessage down = PointerMessageLocked(B_MOUSE_DOWN, target);
		down.AddInt32("clicks", fClicks);
		posts.push_back({target, std::move(down)});
		break;
	}
	case Kind::Release: {
		uint32 before = fPointer.buttons;
		uint32 after = before & ~(step.buttons != 0 ? step.buttons : before);
		if (after == before)
			break;
		int32 target = pointerTarget();
		fPointer.buttons = after;
		if (target >= 0 && AcceptsInputLocked(target))
			posts.push_back({target, PointerMessageLocked(B_MOUSE_UP, target)});
		if (after != 0)
			break;
		fCapture = -1;
		if (fDropOnRelease && fLastDragPress && *fLastDragPress == fPressSerial)
			DropLastDragLocked(fPointer.where, posts);
		break;
	}
	case Kind::Key:
		AddKeyPostsLocked(step.bytes, step.modifiers, posts);
		break;
	case Kind::Modifiers:
		fPointer.modifiers = step.modifiers;
		break;
	case Kind::Wait:
		fNow = Later(fNow, step.duration);
		break;
	}
}

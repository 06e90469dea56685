#include <Application.h>

#include <DesktopHook.h>
#include <MessageDelivery.h>
#include <OS.h>
#include <Resources.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

// While a window is busy, asking it to quit waits in steps of this length
// (real microseconds) and gives up only when the window is gone.
constexpr bigtime_t kWindowLockStep = 50000;
// The wait for windows that agreed to quit to be gone, in steps of this length.
constexpr bigtime_t kWindowGoneStep = 2000;

bool IsValidSignature(const char* signature)
{
	constexpr char kPrefix[] = "application/";
	constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;
	return signature != nullptr && strncasecmp(signature, kPrefix, kPrefixLength) == 0
	    && signature[kPrefixLength] != '\0';
}

// Locks a looper by token, waiting as long as it takes; null once it is gone.
// It polls with snooze rather than waiting on the lock, so that on the
// headless desktop this thread counts as asleep while the window it waits
// for is (a window showing an alert from its destructor, say) and virtual
// time goes on.
BLooper* LockUntilGone(int32 token)
{
	BLooper* looper = nullptr;
	while (BLooper::LockLooperForToken(token, 0, &looper) == B_TIMED_OUT)
		snooze(kWindowLockStep);
	return looper;
}

} // namespace

BApplication::BApplication(const char* signature)
    : BLooper("application"), fSignature(signature != nullptr ? signature : "")
{
	if (!IsValidSignature(signature))
		fInitStatus = B_BAD_VALUE;
	fResources = find_app_resources(fSignature.c_str());
	if (fResources != nullptr && (fResources->app_flags & B_LAUNCH_MASK) == B_EXCLUSIVE_LAUNCH) {
		DesktopHook* hook = DesktopHook::Current();
		// Another instance runs and was brought to the front: end before any
		// program code runs (and so before it can touch the settings).
		if (hook != nullptr && !hook->ClaimSingleInstance(fSignature))
			std::_Exit(0);
	}
	be_app = this;
	be_app_messenger = BMessenger(this);
}

BApplication::~BApplication()
{
	if (be_app == this) {
		be_app = nullptr;
		be_app_messenger = BMessenger();
	}
}

status_t BApplication::InitCheck() const
{
	return fInitStatus;
}

thread_id BApplication::Run()
{
	auto ready = std::make_unique<BMessage>(B_READY_TO_RUN);
	ready->DeliveryInfo().targetToken = Token();
	EnqueueFirst(std::move(ready));

	DesktopHook* hook = DesktopHook::Current();
	if (hook != nullptr && hook->HasMainLoop()) {
		std::thread loop([this, hook] {
			RunLoopOnCallingThread();
			CloseRemainingWindows();
			hook->QuitMainLoop();
		});
		hook->RunMainLoop();
		loop.join();
	} else {
		RunLoopOnCallingThread();
		CloseRemainingWindows();
	}
	// The windows' threads end after their windows are gone; they are
	// joined, so that nothing of theirs, Qt's thread data included, is still
	// being torn down once Run returns and the process may exit.
	JoinEndedThreads();
	// Whatever came in after the quit is dropped (its synchronous senders
	// get B_NO_REPLY).
	DiscardQueued();
	return Thread();
}

void BApplication::Quit()
{
	StopLoop();
}

bool BApplication::QuitRequested()
{
	// Windows that agreed may still be going when the round ends, and one may
	// show a window as it goes (a notice from a destructor). So the round
	// goes on until every window it asked is gone, asking each window that
	// appears meanwhile; a notice refuses until it is answered and so keeps
	// the application running, where one quit unasked would be lost.
	std::vector<int32> asked;
	for (;;) {
		const std::vector<int32> tokens = WindowTokens();
		std::vector<int32> fresh;
		for (int32 token : tokens) {
			if (std::find(asked.begin(), asked.end(), token) == asked.end())
				fresh.push_back(token);
		}
		if (tokens.empty())
			return true;
		if (fresh.empty()) {
			snooze(kWindowGoneStep);
			continue;
		}
		for (int32 token : fresh) {
			asked.push_back(token);
			BLooper* window = LockUntilGone(token);
			if (window == nullptr)
				continue;
			if (window->IsQuitting()) {
				window->Unlock();
				continue;
			}
			bool agreed = window->QuitRequested();
			// A window may quit itself from its QuitRequested; then it is gone.
			if (!BLooper::LooperForTokenExists(token))
				continue;
			if (!agreed) {
				window->Unlock();
				return false;
			}
			window->Quit();
		}
	}
}

void BApplication::CloseRemainingWindows()
{
	for (int32 token : WindowTokens()) {
		BLooper* window = LockUntilGone(token);
		if (window == nullptr)
			continue;
		if (window->IsQuitting())
			window->Unlock();
		else
			window->Quit();
	}
	std::unique_lock<std::mutex> lock(fWindowsMutex);
	fWindowsGone.wait(lock, [this] { return fWindows.empty(); });
}

void BApplication::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_READY_TO_RUN && handler == this) {
		ReadyToRun();
		return;
	}
	bool systemQuit = false;
	if (message->what == B_QUIT_REQUESTED && handler == this
	    && message->FindBool(kSystemQuitField, &systemQuit) == B_OK && systemQuit) {
		fShuttingDown.store(true);
		BLooper::DispatchMessage(message, handler);
		// Still running: a window refused.
		if (!IsQuitting())
			fShuttingDown.store(false);
		return;
	}
	BLooper::DispatchMessage(message, handler);
}

void BApplication::ReadyToRun()
{
}

void BApplication::ArgvReceived(int32, char**)
{
}

const char* BApplication::Signature() const
{
	return fSignature.c_str();
}

const app_resources* BApplication::AppResources() const
{
	return fResources;
}

int32 BApplication::CountWindows() const
{
	std::lock_guard<std::mutex> lock(fWindowsMutex);
	return int32(fWindows.size());
}

BLooper* BApplication::WindowAt(int32 index) const
{
	std::lock_guard<std::mutex> lock(fWindowsMutex);
	if (index < 0 || size_t(index) >= fWindows.size())
		return nullptr;
	return fWindows[size_t(index)].window;
}

void BApplication::RegisterWindow(BLooper* window)
{
	if (window == nullptr)
		return;
	std::lock_guard<std::mutex> lock(fWindowsMutex);
	fWindows.push_back({window, window->LooperToken()});
}

void BApplication::UnregisterWindow(BLooper* window)
{
	{
		std::lock_guard<std::mutex> lock(fWindowsMutex);
		auto found = std::find_if(fWindows.begin(), fWindows.end(),
		    [window](const WindowEntry& entry) { return entry.window == window; });
		if (found == fWindows.end())
			return;
		fWindows.erase(found);
		// Notified under the lock: once Run sees the list empty, the
		// application may be deleted at once.
		fWindowsGone.notify_all();
	}
}

std::vector<int32> BApplication::WindowTokens() const
{
	std::lock_guard<std::mutex> lock(fWindowsMutex);
	std::vector<int32> tokens;
	tokens.reserve(fWindows.size());
	for (const WindowEntry& entry : fWindows)
		tokens.push_back(entry.token);
	return tokens;
}

#include <Looper.h>

#include <AppDefs.h>
#include <MessageDelivery.h>
#include <Messenger.h>
#include <OS.h>
#include <TokenRegistry.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>

namespace {

// The process's count of busy running loopers (see WaitForAllIdle). A leaf
// lock: nothing else is locked while it is held. Never destroyed, like the
// token tables, since a detached loop thread may still update it at exit.
struct BusyLoopers {
	std::mutex mutex;
	std::condition_variable idle;
	int32 count = 0;
};

BusyLoopers& Busy()
{
	static auto* busy = new BusyLoopers;
	return *busy;
}

// Loop threads that deleted their own looper and are ending. Never destroyed,
// like the token tables: a thread may be added while the process exits.
struct EndedThreads {
	std::mutex mutex;
	std::vector<std::thread> threads;
};

void DetachEndedAtExit();

EndedThreads& Ended()
{
	static auto* ended = [] {
		auto* threads = new EndedThreads;
		std::atexit(DetachEndedAtExit);
		return threads;
	}();
	return *ended;
}

// Whatever nobody joined by the time the process exits is let go, as a
// thread that was never joined would be.
void DetachEndedAtExit()
{
	std::lock_guard<std::mutex> lock(Ended().mutex);
	for (std::thread& thread : Ended().threads)
		thread.detach();
	Ended().threads.clear();
}

// Leaves the calling thread's own std::thread to be joined by another.
void LeaveEndingThread(std::thread thread)
{
	std::lock_guard<std::mutex> lock(Ended().mutex);
	Ended().threads.push_back(std::move(thread));
}

// Joins the threads left before the caller's own, so that the list stays
// short. Called by an ending thread that holds no lock any more: the threads
// it waits for are past their loopers too and wait only for threads left
// before them, never for it.
void JoinEarlierEnded()
{
	std::vector<std::thread> earlier;
	{
		std::lock_guard<std::mutex> lock(Ended().mutex);
		std::vector<std::thread>& threads = Ended().threads;
		auto own = std::find_if(threads.begin(), threads.end(), [](const std::thread& thread) {
			return thread.get_id() == std::this_thread::get_id();
		});
		if (own == threads.end())
			return; // already taken, by someone joining every thread left
		earlier.assign(std::make_move_iterator(threads.begin()), std::make_move_iterator(own));
		threads.erase(threads.begin(), own);
	}
	for (std::thread& thread : earlier)
		thread.join();
}

thread_id ThreadIdOf(std::thread::id id)
{
	return static_cast<thread_id>(std::hash<std::thread::id>()(id) & 0x7fffffff);
}

} // namespace

BLooper::BLooper(const char* name)
    : BHandler(name),
      fLock(std::make_shared<BLocker>(name)),
      fLooperToken(TokenRegistry::NewToken())
{
	fHandlers.push_back(this);
	SetLooper(this);
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	TokenRegistry::AddLooper(fLooperToken, this);
}

BLooper::~BLooper()
{
	Unregister();
	if (fThread.joinable()) {
		// Deleted without Quit while its thread runs: stop the thread first.
		if (fThread.get_id() == std::this_thread::get_id()) {
			LeaveEndingThread(std::move(fThread));
		} else {
			{
				std::lock_guard<std::mutex> queueLock(fQueueMutex);
				fQuitting = true;
				fQueueCondition.notify_all();
			}
			int32 held = fLock->CountLocks();
			for (int32 i = 0; i < held; i++)
				fLock->Unlock();
			fThread.join();
			for (int32 i = 0; i < held; i++)
				fLock->Lock();
		}
	}
	DiscardQueued();
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		fQuitting = true;
		fRunning = false;
		UpdateBusyLocked();
	}
	for (BHandler* handler : fHandlers) {
		handler->SetLooper(nullptr);
		if (handler != this && handler->NextHandler() == this)
			handler->SetNextHandler(nullptr);
	}
	fHandlers.clear();
}

thread_id BLooper::Run()
{
	std::lock_guard<std::mutex> queueLock(fQueueMutex);
	if (fQuitting)
		return B_BAD_PORT_ID;
	if (fRunning)
		return B_ALREADY_RUNNING;
	fRunning = true;
	UpdateBusyLocked();
	// The new thread first waits for the queue mutex, so fThread is assigned
	// before the loop can run (and, quitting, detach it).
	fThread = std::thread([this] {
		{
			std::lock_guard<std::mutex> started(fQueueMutex);
		}
		Loop();
	});
	fLoopThreadId.store(fThread.get_id());
	fThreadId.store(ThreadIdOf(fThread.get_id()));
	return fThreadId.load();
}

status_t BLooper::RunLoopOnCallingThread()
{
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		if (fQuitting)
			return B_BAD_PORT_ID;
		if (fRunning)
			return B_ALREADY_RUNNING;
		fRunning = true;
		UpdateBusyLocked();
	}
	fLoopThreadId.store(std::this_thread::get_id());
	fThreadId.store(ThreadIdOf(std::this_thread::get_id()));
	if (Loop())
		return B_OK; // deleted itself; touch nothing
	fLoopThreadId.store(std::thread::id());
	return B_OK;
}

bool BLooper::Loop()
{
	std::shared_ptr<BLocker> lock = fLock;
	for (;;) {
		{
			std::unique_lock<std::mutex> queueLock(fQueueMutex);
			fDispatching = false;
			UpdateBusyLocked();
			fQueueCondition.wait(
			    queueLock, [this] { return fQuitting || !fQueue.empty() || fWakeUp; });
			if (fQuitting)
				break;
			while (!fQueue.empty()) {
				fBatch.push_back(std::move(fQueue.front()));
				fQueue.pop_front();
			}
			fWakeUp = false;
			fDispatching = true;
		}
		for (;;) {
			std::unique_ptr<BMessage> message;
			{
				std::lock_guard<std::mutex> queueLock(fQueueMutex);
				if (fQuitting || fBatch.empty())
					break;
				message = std::move(fBatch.front());
				fBatch.pop_front();
			}
			lock->Lock();
			if (fQuitting) {
				// Quit from another thread while this one waited for the lock.
				lock->Unlock();
				break;
			}
			DispatchOne(std::move(message));
			if (fSelfDelete) {
				DestroyFromLoopThread();
				return true;
			}
			lock->Unlock();
		}
		if (fQuitting)
			break;
		lock->Lock();
		if (!fQuitting)
			BatchDispatched();
		if (fSelfDelete) {
			DestroyFromLoopThread();
			return true;
		}
		lock->Unlock();
	}
	// Quit from another thread (which deletes the looper) or a stopped
	// application loop.
	std::lock_guard<std::mutex> queueLock(fQueueMutex);
	fDispatching = false;
	fRunning = false;
	UpdateBusyLocked();
	return false;
}

void BLooper::DispatchOne(std::unique_ptr<BMessage> message)
{
	int32 target = -1;
	if (const BMessage::Delivery* delivery = message->DeliveryInfoIfAny())
		target = delivery->targetToken;
	BHandler* handler = nullptr;
	if (target < 0) {
		handler = fPreferred != nullptr ? fPreferred : this;
	} else {
		// The looper is locked, so a handler of this looper cannot be deleted
		// while it is dispatched to.
		handler = BHandler::FromToken(target);
		if (handler == nullptr || handler->Looper() != this)
			return;
	}
	fCurrentMessage = message.get();
	fCurrentOwned = std::move(message);
	DispatchMessage(fCurrentMessage, handler);
	// Quit on the loop thread only marks the looper; it is deleted after
	// this returns, so the looper is still whole here.
	fCurrentMessage = nullptr; // NOLINT(clang-analyzer-cplusplus.NewDelete)
	fCurrentOwned.reset();
}

void BLooper::DestroyFromLoopThread()
{
	// Called on the loop thread with the looper locked.
	std::shared_ptr<BLocker> lock = fLock;
	Unregister();
	DiscardQueued();
	// Left before the looper is deleted, so that whoever waits for the
	// looper to be gone finds its thread to join.
	if (fThread.joinable())
		LeaveEndingThread(std::move(fThread));
	delete this;
	while (lock->IsLocked())
		lock->Unlock();
	JoinEarlierEnded();
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (message->what == B_QUIT_REQUESTED && handler == this) {
		if (QuitRequested())
			Quit();
		return;
	}
	handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

bool BLooper::QuitRequested()
{
	return true;
}

void BLooper::Quit()
{
	if (IsLoopThread()) {
		{
			std::lock_guard<std::mutex> queueLock(fQueueMutex);
			fQuitting = true;
			fSelfDelete = true;
			fQueueCondition.notify_all();
		}
		return;
	}
	std::shared_ptr<BLocker> lock = fLock;
	if (!lock->IsLocked())
		lock->Lock(); // the caller should hold it; take it if not
	bool running = false;
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		if (fQuitting) {
			// Someone else is already ending this looper.
			while (lock->IsLocked())
				lock->Unlock();
			return;
		}
		fQuitting = true;
		running = fRunning;
		fQueueCondition.notify_all();
	}
	// From here on no token lookup finds the looper, so nobody new can lock it.
	Unregister();
	if (running && fThread.joinable()) {
		int32 held = lock->CountLocks();
		for (int32 i = 0; i < held; i++)
			lock->Unlock();
		fThread.join();
		lock->Lock();
	}
	DiscardQueued();
	delete this;
	while (lock->IsLocked())
		lock->Unlock();
}

bool BLooper::StopLoop()
{
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		if (fQuitting)
			return false;
		fQuitting = true;
		fQueueCondition.notify_all();
	}
	return true;
}

void BLooper::Unregister()
{
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	TokenRegistry::RemoveLooper(fLooperToken);
}

void BLooper::DiscardQueued()
{
	std::deque<std::unique_ptr<BMessage>> queue;
	std::deque<std::unique_ptr<BMessage>> batch;
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		queue.swap(fQueue);
		batch.swap(fBatch);
		UpdateBusyLocked();
	}
	// Deleting them answers their synchronous senders with B_NO_REPLY.
}

status_t BLooper::EnqueueMessage(std::unique_ptr<BMessage> message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		if (fQuitting)
			return B_BAD_PORT_ID;
		fQueue.push_back(std::move(message));
		UpdateBusyLocked();
		fQueueCondition.notify_one();
	}
	return B_OK;
}

status_t BLooper::EnqueueMessages(std::vector<std::unique_ptr<BMessage>> messages)
{
	for (const auto& message : messages) {
		if (message == nullptr)
			return B_BAD_VALUE;
	}
	std::lock_guard<std::mutex> queueLock(fQueueMutex);
	if (fQuitting)
		return B_BAD_PORT_ID;
	for (auto& message : messages)
		fQueue.push_back(std::move(message));
	UpdateBusyLocked();
	fQueueCondition.notify_one();
	return B_OK;
}

void BLooper::EnqueueFirst(std::unique_ptr<BMessage> message)
{
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		if (fQuitting)
			return;
		fQueue.push_front(std::move(message));
		UpdateBusyLocked();
		fQueueCondition.notify_one();
	}
}

bool BLooper::HasQueuedMessages() const
{
	std::lock_guard<std::mutex> queueLock(fQueueMutex);
	return !fQueue.empty();
}

void BLooper::WakeUp()
{
	{
		std::lock_guard<std::mutex> queueLock(fQueueMutex);
		if (fQuitting)
			return;
		fWakeUp = true;
		UpdateBusyLocked();
		fQueueCondition.notify_one();
	}
}

std::vector<std::unique_ptr<BMessage>> BLooper::TakeQueuedMessages(
    const std::function<bool(const BMessage&)>& match)
{
	return TakeQueuedMessagesUntil([&match](const BMessage& message) {
		return match(message) ? QueuedChoice::Take : QueuedChoice::Leave;
	});
}

std::vector<std::unique_ptr<BMessage>> BLooper::TakeQueuedMessagesUntil(
    const std::function<QueuedChoice(const BMessage&)>& choose)
{
	std::vector<std::unique_ptr<BMessage>> taken;
	std::lock_guard<std::mutex> queueLock(fQueueMutex);
	bool stop = false;
	for (auto* queue : {&fBatch, &fQueue}) {
		for (auto it = queue->begin(); it != queue->end() && !stop;) {
			QueuedChoice choice = choose(**it);
			stop = choice == QueuedChoice::TakeAndStop || choice == QueuedChoice::Stop;
			if (choice == QueuedChoice::Take || choice == QueuedChoice::TakeAndStop) {
				taken.push_back(std::move(*it));
				it = queue->erase(it);
			} else {
				++it;
			}
		}
	}
	UpdateBusyLocked();
	return taken;
}

bool BLooper::HasPendingWorkLocked() const
{
	return !fQueue.empty() || !fBatch.empty() || fWakeUp;
}

void BLooper::UpdateBusyLocked()
{
	bool busy = fRunning && (fDispatching || HasPendingWorkLocked());
	if (busy == fBusy)
		return;
	fBusy = busy;
	BusyLoopers& loopers = Busy();
	std::lock_guard<std::mutex> lock(loopers.mutex);
	loopers.count += busy ? 1 : -1;
	if (loopers.count == 0)
		loopers.idle.notify_all();
}

status_t BLooper::WaitForAllIdle(bigtime_t realTimeoutMicros)
{
	BusyLoopers& loopers = Busy();
	std::unique_lock<std::mutex> lock(loopers.mutex);
	auto idle = [&loopers] { return loopers.count == 0; };
	if (realTimeoutMicros == B_INFINITE_TIMEOUT) {
		loopers.idle.wait(lock, idle);
		return B_OK;
	}
	auto timeout = std::chrono::microseconds(std::max<bigtime_t>(realTimeoutMicros, 0));
	return loopers.idle.wait_for(lock, timeout, idle) ? B_OK : B_TIMED_OUT;
}

void BLooper::WorkHandedOff()
{
	BusyLoopers& loopers = Busy();
	std::lock_guard<std::mutex> lock(loopers.mutex);
	loopers.count++;
}

void BLooper::WorkDone()
{
	BusyLoopers& loopers = Busy();
	std::lock_guard<std::mutex> lock(loopers.mutex);
	if (--loopers.count == 0)
		loopers.idle.notify_all();
}

int32 BLooper::CountBusyLoopers()
{
	BusyLoopers& loopers = Busy();
	std::lock_guard<std::mutex> lock(loopers.mutex);
	return loopers.count;
}

void BLooper::JoinEndedThreads()
{
	std::vector<std::thread> ended;
	{
		std::lock_guard<std::mutex> lock(Ended().mutex);
		ended.swap(Ended().threads);
	}
	for (std::thread& thread : ended)
		thread.join();
}

void BLooper::BatchDispatched()
{
}

status_t BLooper::PostMessage(uint32 command)
{
	BMessage message(command);
	return PostMessage(&message, nullptr, nullptr);
}

status_t BLooper::PostMessage(BMessage* message)
{
	return PostMessage(message, nullptr, nullptr);
}

status_t BLooper::PostMessage(uint32 command, BHandler* handler, BHandler* replyTo)
{
	BMessage message(command);
	return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (handler != nullptr && handler->Looper() != this)
		return B_MISMATCHED_VALUES;
	auto copy = std::make_unique<BMessage>(*message);
	BMessage::Delivery& delivery = copy->DeliveryInfo();
	delivery.targetToken = handler != nullptr ? handler->Token() : -1;
	if (replyTo != nullptr && replyTo->Looper() != nullptr) {
		BMessenger replyAddress(replyTo);
		delivery.replyLooperToken = replyAddress.LooperToken();
		delivery.replyHandlerToken = replyAddress.HandlerToken();
	}
	return EnqueueMessage(std::move(copy));
}

BMessage* BLooper::CurrentMessage() const
{
	return fCurrentMessage;
}

BMessage* BLooper::DetachCurrentMessage()
{
	fCurrentMessage = nullptr;
	return fCurrentOwned.release();
}

bool BLooper::Lock()
{
	return fLock->Lock();
}

void BLooper::Unlock()
{
	fLock->Unlock();
}

bool BLooper::IsLocked() const
{
	return fLock->IsLocked();
}

thread_id BLooper::Thread() const
{
	return fThreadId.load();
}

bool BLooper::IsRunning() const
{
	std::lock_guard<std::mutex> queueLock(fQueueMutex);
	return fRunning;
}

bool BLooper::IsLoopThread() const
{
	return fLoopThreadId.load() == std::this_thread::get_id();
}

void BLooper::AddHandler(BHandler* handler)
{
	if (handler == nullptr || handler->Looper() != nullptr)
		return;
	fHandlers.push_back(handler);
	handler->SetLooper(this);
	if (handler->NextHandler() == nullptr)
		handler->SetNextHandler(this);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
	if (handler == nullptr || handler == this)
		return false;
	// Searched from the end: handlers added last are usually removed first.
	auto found = std::find(fHandlers.rbegin(), fHandlers.rend(), handler);
	if (found == fHandlers.rend())
		return false;
	fHandlers.erase(std::next(found).base());
	handler->SetLooper(nullptr);
	if (handler->NextHandler() == this)
		handler->SetNextHandler(nullptr);
	if (fPreferred == handler)
		fPreferred = nullptr;
	return true;
}

void BLooper::SetPreferredHandler(BHandler* handler)
{
	fPreferred = handler != nullptr && handler->Looper() == this ? handler : nullptr;
}

BLooper* BLooper::LockLooperForToken(int32 token, bigtime_t timeout)
{
	BLooper* looper = nullptr;
	return LockLooperForToken(token, timeout, &looper) == B_OK ? looper : nullptr;
}

status_t BLooper::LockLooperForToken(int32 token, bigtime_t timeout, BLooper** looper)
{
	*looper = nullptr;
	std::shared_ptr<BLocker> lock;
	{
		std::lock_guard<std::mutex> registryLock(TokenRegistry::Mutex());
		BLooper* found = TokenRegistry::Looper(token);
		if (found == nullptr)
			return B_BAD_PORT_ID;
		lock = found->fLock;
	}
	// Wait for the lock outside the registry; the shared lock outlives the
	// looper, so this is safe even if the looper is deleted meanwhile.
	if (lock->LockWithTimeout(timeout) != B_OK)
		return B_TIMED_OUT;
	std::lock_guard<std::mutex> registryLock(TokenRegistry::Mutex());
	BLooper* found = TokenRegistry::Looper(token);
	if (found == nullptr || found->fLock != lock) {
		lock->Unlock();
		return B_BAD_PORT_ID;
	}
	*looper = found;
	return B_OK;
}

bool BLooper::LooperForTokenExists(int32 token)
{
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	return TokenRegistry::Looper(token) != nullptr;
}

// BLooper: a thread with its own message queue.
//
// Model: Run() starts the looper's thread. The thread takes every queued
// message out in one batch (the queue mutex is held only to move the batch
// out and to pop from it), then dispatches each message with the looper
// locked (Lock() is a recursive lock) to its target handler, or to the
// preferred handler (by default the looper itself). After each batch it calls
// BatchDispatched(), still locked. Messages from one sender arrive in the
// order sent. A message whose target handler has been deleted, or has moved to
// another looper, is dropped. A message is deleted after its dispatch unless
// the handler detached it; a synchronous sender whose message is deleted
// without a reply receives B_NO_REPLY.
//
// B_QUIT_REQUESTED to the looper calls QuitRequested() and, on true, Quit().
// Quit() on the looper's own thread ends the loop after the current message;
// the thread then deletes the looper (so destructors run on that thread).
// Quit() from another thread must be called with the looper locked: it makes
// the loop end, releases the caller's locks, waits for the thread and deletes
// the looper on the calling thread. A looper that never ran is deleted at
// once. Messages still queued at quit are deleted. Once quitting, the looper
// accepts no more messages (B_BAD_PORT_ID).
//
// Lifetime: each looper has a token; LockLooperForToken and messengers reach a
// looper only through it, so a looper that is gone is never touched. Its lock
// lives in a shared block that outlives it: a thread that waited for the lock
// while the looper was deleted gets it, sees the looper gone and lets go. Only
// Lock() on a raw pointer needs the caller to know the looper still exists.
//
// Idle tracking (for the headless desktop): a running looper is busy while its
// queue holds messages, a wake-up is pending, or it is dispatching (sleeping
// inside a handler counts as dispatching). WaitForAllIdle waits until no
// running looper is busy.
#pragma once

#include <Handler.h>
#include <Locker.h>
#include <Message.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BLooper : public BHandler {
public:
	explicit BLooper(const char* name = nullptr);
	~BLooper() override;

	// Starts the thread; returns its id, or B_ALREADY_RUNNING (or B_BAD_PORT_ID
	// once quitting).
	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();

	// Posting copies the message: the caller keeps its own.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	// The message being dispatched, or null between messages. Detaching hands
	// it to the caller (who deletes it); CurrentMessage is null afterwards.
	BMessage* CurrentMessage() const;
	BMessage* DetachCurrentMessage();

	bool Lock();
	void Unlock();
	bool IsLocked() const; // by the calling thread

	thread_id Thread() const;
	bool IsRunning() const;
	bool IsLoopThread() const; // true on the looper's own thread

	// Handlers; call with the looper locked. The looper is handler 0. A handler
	// added without a next handler gets the looper as its next handler.
	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	void SetPreferredHandler(BHandler* handler);

	// Kit-private.
	int32 LooperToken() const { return fLooperToken; }
	// Queues a message already addressed (its delivery target set); the queue
	// takes ownership. Fails with B_BAD_PORT_ID once the looper is quitting.
	status_t EnqueueMessage(std::unique_ptr<BMessage> message);
	// The looper for a token, or null if it is gone (or the time ran out);
	// when found it is returned locked (the caller unlocks it). The timeout is
	// in real microseconds.
	static BLooper* LockLooperForToken(int32 token, bigtime_t timeout = B_INFINITE_TIMEOUT);
	// The same, with B_BAD_PORT_ID (gone) or B_TIMED_OUT told apart.
	static status_t LockLooperForToken(int32 token, bigtime_t timeout, BLooper** looper);
	static bool LooperForTokenExists(int32 token);
	// True once Quit (or BApplication's quit) has begun: the looper takes no
	// more messages and must not be asked to quit again.
	bool IsQuitting() const { return fQuitting.load(); }

	// Kit-private idle signal. Waits until every running looper has an empty
	// queue and is blocked waiting for messages; B_TIMED_OUT after the given
	// real time (B_INFINITE_TIMEOUT waits for ever).
	static status_t WaitForAllIdle(bigtime_t realTimeoutMicros);
	static int32 CountBusyLoopers();
	// Kit extension: work a looper handed to a thread that is not a looper
	// counts as one busy looper from WorkHandedOff until WorkDone, so that
	// waiting for idle loopers also waits for it. The thread must not sleep
	// (snooze) meanwhile.
	static void WorkHandedOff();
	static void WorkDone();

	// Kit-private. A loop thread that deletes its own looper cannot join
	// itself; it is left here and joined later, so that it has wholly ended,
	// its thread-local data destroyed, before whoever waits for it goes on.
	// JoinEndedThreads joins every thread left so far (never call it on one
	// of them).
	static void JoinEndedThreads();

	// Takes queued messages that match off the queue, in order, including the
	// not yet dispatched rest of the current batch (used by windows to drain
	// pending mouse moves). Any thread may call it.
	std::vector<std::unique_ptr<BMessage>> TakeQueuedMessages(
	    const std::function<bool(const BMessage&)>& match);
	// The same, going through the queued messages in order until `choose`
	// says to stop: each is left, taken, or taken as the last one.
	enum class QueuedChoice : uint8 { Leave, Take, TakeAndStop, Stop };
	std::vector<std::unique_ptr<BMessage>> TakeQueuedMessagesUntil(
	    const std::function<QueuedChoice(const BMessage&)>& choose);
	// Queues several messages already addressed as one: the looper's thread
	// finds all of them queued, or none. Fails as EnqueueMessage does.
	status_t EnqueueMessages(std::vector<std::unique_ptr<BMessage>> messages);

protected:
	// Called on the looper's thread, with the looper locked, after each batch
	// of messages has been dispatched and before the thread waits again.
	virtual void BatchDispatched();
	// Runs the loop on the calling thread until the looper quits; used by
	// BApplication::Run. Returns without deleting the looper. Returns
	// B_ALREADY_RUNNING if the loop already runs.
	status_t RunLoopOnCallingThread();
	// Wakes the loop so that BatchDispatched runs soon.
	void WakeUp();
	// Queues a message ahead of everything queued (BApplication's
	// B_READY_TO_RUN).
	void EnqueueFirst(std::unique_ptr<BMessage> message);
	// Whether any message waits in the queue (not counting the batch being
	// dispatched).
	bool HasQueuedMessages() const;
	// Ends the loop after the current message without deleting the looper
	// (BApplication's Quit). Returns false if it was already quitting.
	bool StopLoop();
	// Deletes every queued message.
	void DiscardQueued();

private:
	// Returns true when the looper deleted itself (Quit on its own thread).
	bool Loop();
	void DestroyFromLoopThread();
	void DispatchOne(std::unique_ptr<BMessage> message);
	void Unregister();
	// With the queue mutex held.
	void UpdateBusyLocked();
	bool HasPendingWorkLocked() const;

	std::shared_ptr<BLocker> fLock;
	mutable std::mutex fQueueMutex;
	std::condition_variable fQueueCondition;
	// Guarded by fQueueMutex.
	std::deque<std::unique_ptr<BMessage>> fQueue;
	std::deque<std::unique_ptr<BMessage>> fBatch; // taken out, not yet dispatched
	bool fWakeUp = false;
	bool fRunning = false;
	bool fSelfDelete = false; // Quit was called on the loop thread
	bool fDispatching = false; // the loop thread holds a batch
	bool fBusy = false; // counted in the process's busy loopers
	// Written under fQueueMutex, read anywhere.
	std::atomic<bool> fQuitting {false};
	std::atomic<std::thread::id> fLoopThreadId {};
	std::atomic<thread_id> fThreadId {-1};
	std::thread fThread;
	// Guarded by the looper lock.
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;
	std::unique_ptr<BMessage> fCurrentOwned;
	int32 fLooperToken;
};

// BLooper: a thread with its own message queue.
//
// Model: Run() starts the looper's thread, which takes the queued messages out
// in batches (the queue is locked only to move the batch out) and dispatches
// each with the looper locked, to its target handler, or to the preferred
// handler (by default the looper itself). Messages from one sender arrive in
// the order sent. A message whose target handler has been deleted is dropped.
// B_QUIT_REQUESTED calls QuitRequested() and, on true, Quit(). Quit() called on
// the looper's own thread ends the loop and deletes the looper; called from
// another thread (with the looper locked) it stops the thread, waits for it,
// and deletes the looper. Each looper has a token so messengers can tell when
// it is gone.
#pragma once

#include <Handler.h>
#include <Locker.h>
#include <Message.h>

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

	// Starts the thread; returns its id, or an error if already running.
	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();

	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;

	// The message being dispatched, or null between messages.
	BMessage* CurrentMessage() const;
	BMessage* DetachCurrentMessage();

	bool Lock();
	void Unlock();
	status_t LockWithTimeout(bigtime_t timeout);
	bool IsLocked() const;

	thread_id Thread() const;
	bool IsRunning() const;
	bool IsLoopThread() const; // true on the looper's own thread

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const;
	void SetPreferredHandler(BHandler* handler);

	// Kit-private.
	int32 LooperToken() const { return fLooperToken; }
	// Queues a message already addressed (its delivery target set); the queue
	// takes ownership. Fails with B_BAD_PORT_ID once the looper is quitting.
	status_t EnqueueMessage(std::unique_ptr<BMessage> message);
	// The looper for a token, or null if it is gone; when found it is returned
	// locked (the caller unlocks it).
	static BLooper* LockLooperForToken(int32 token, bigtime_t timeout = B_INFINITE_TIMEOUT);
	static bool LooperForTokenExists(int32 token);

protected:
	// Takes queued messages that match off the queue, in order (used by
	// windows to drain pending mouse moves).
	std::vector<std::unique_ptr<BMessage>> TakeQueuedMessages(
		const std::function<bool(const BMessage&)>& match);
	// Called on the looper's thread, with the looper locked, after each batch
	// of messages has been dispatched and before the thread waits again.
	virtual void BatchDispatched();
	// Runs the loop on the calling thread (used by BApplication::Run).
	void RunLoopOnCallingThread();
	// Wakes the loop so that BatchDispatched runs soon.
	void WakeUp();

private:
	void Loop();
	void DispatchOne(std::unique_ptr<BMessage> message);

	BLocker fLock;
	mutable std::mutex fQueueMutex;
	std::condition_variable fQueueCondition;
	std::deque<std::unique_ptr<BMessage>> fQueue;
	bool fWakeUp = false;
	bool fQuitting = false;
	bool fRunning = false;
	std::thread fThread;
	std::thread::id fLoopThreadId;
	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;
	std::unique_ptr<BMessage> fCurrentOwned;
	int32 fLooperToken;
};

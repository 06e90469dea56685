// BHandler: an object that receives messages inside a looper.
//
// Model: a handler belongs to at most one looper and runs only on that
// looper's thread, with the looper locked. Every handler has a process-wide
// token; messengers name handlers by token, so a message for a handler that
// has been deleted is dropped, never delivered to freed memory. A handler is
// entered in the process-wide table of tokens only when its token is first
// handed out: a board makes thousands of views that no messenger ever names,
// and registering each would cost a lock and a table entry. A handler that
// does not handle a message passes it to its next handler (for a view, its
// parent; for a looper's handlers, the looper).
#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
	explicit BHandler(const char* name = nullptr);
	virtual ~BHandler();

	BHandler(const BHandler&) = delete;
	BHandler& operator=(const BHandler&) = delete;

	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	const char* Name() const;

	void SetNextHandler(BHandler* handler);
	BHandler* NextHandler() const;

	// Locks the handler's looper, if it has one and it still exists; false if
	// the handler left that looper meanwhile.
	bool LockLooper();
	void UnlockLooper();

	// Kit-private. Handing out the token makes FromToken find the handler.
	int32 Token() const
	{
		if (!fRegistered.load(std::memory_order_acquire))
			Register();
		return fToken;
	}
	void SetLooper(BLooper* looper);
	// The handler for a token, or null if it is gone. The caller must hold
	// the handler's looper lock (or otherwise know it stays alive) to use it.
	static BHandler* FromToken(int32 token);

private:
	void Register() const;

	std::string fName;
	// Read by messengers on other threads; written with the looper locked.
	std::atomic<BLooper*> fLooper {nullptr};
	std::atomic<int32> fOwnerToken {-1}; // the looper's token, -1 without one
	BHandler* fNextHandler = nullptr;
	int32 fToken;
	mutable std::atomic<bool> fRegistered {false};
};

/*
 * Each handler gets a token at construction but enters the shared registry only on the first
 * Token() call, and leaves it on destruction. Unhandled messages climb the next-handler chain,
 * whose end answers a waiting sender. SetLooper stores the looper's pointer and token together,
 * and LockLooper needs both.
 */
#include <Handler.h>

#include <Looper.h>
#include <Message.h>
#include <TokenRegistry.h>

BHandler::BHandler(const char* name)
    : fName(name != nullptr ? name : ""), fToken(TokenRegistry::NewToken())
{
}

BHandler::~BHandler()
{
	// A handler deleted while still in a looper leaves it first (the caller
	// holds that looper's lock, as for any change to its handlers).
	if (BLooper* looper = fLooper.load())
		looper->RemoveHandler(this);
	if (fRegistered.load(std::memory_order_acquire)) {
		std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
		TokenRegistry::RemoveHandler(fToken);
	}
}

void BHandler::Register() const
{
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	// Two threads may both find the flag unset in Token(); the second to get the mutex stops here.
	if (fRegistered.load(std::memory_order_relaxed))
		return;
	TokenRegistry::AddHandler(fToken, const_cast<BHandler*>(this));
	// Set after the entry exists, so a thread reading true hands out a token FromToken can find.
	fRegistered.store(true, std::memory_order_release);
}

void BHandler::MessageReceived(BMessage* message)
{
	if (fNextHandler != nullptr) {
		fNextHandler->MessageReceived(message);
		return;
	}
	// Nobody handled it; a sender waiting for an answer learns so at once.
	if (message != nullptr && message->IsSourceWaiting())
		message->SendReply(B_MESSAGE_NOT_UNDERSTOOD);
}

BLooper* BHandler::Looper() const
{
	return fLooper.load();
}

const char* BHandler::Name() const
{
	return fName.c_str();
}

void BHandler::SetNextHandler(BHandler* handler)
{
	fNextHandler = handler;
}

BHandler* BHandler::NextHandler() const
{
	return fNextHandler;
}

bool BHandler::LockLooper()
{
	int32 token = fOwnerToken.load();
	if (token < 0)
		return false;
	BLooper* looper = nullptr;
	// Goes by token because the looper may be deleted during the wait; the lookup then fails
	// without touching it.
	if (BLooper::LockLooperForToken(token, B_INFINITE_TIMEOUT, &looper) != B_OK)
		return false;
	// The handler may have changed loopers during the wait, leaving the wrong one locked.
	if (fLooper.load() != looper) {
		looper->Unlock();
		return false;
	}
	return true;
}

void BHandler::UnlockLooper()
{
	if (BLooper* looper = fLooper.load())
		looper->Unlock();
}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper.store(looper);
	fOwnerToken.store(looper != nullptr ? looper->LooperToken() : -1);
}

BHandler* BHandler::FromToken(int32 token)
{
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	return TokenRegistry::Handler(token);
}

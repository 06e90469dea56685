/*
 * Turns a pair of tokens into a live looper and handler and queues copies of messages there. Sends
 * copy the message, fill in the copy's delivery record and end in DeliverMessage, which stamps the
 * target token, then finds the looper and queues under a single hold of TokenRegistry::Mutex().
 * The synchronous form also attaches a reply slot and waits on its state once that lock is
 * released. The mutex is not recursive, so no path may start a delivery while holding it.
 */
#include <Messenger.h>

#include <Handler.h>
#include <Looper.h>
#include <MessageDelivery.h>
#include <ReplySlot.h>
#include <TokenRegistry.h>

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
	status_t status = B_OK;
	if (handler != nullptr) {
		BLooper* owner = handler->Looper();
		// A handler outside a looper has no address, and one paired with another looper is
		// refused; both tokens then stay -1, so later sends return B_BAD_PORT_ID.
		if (owner == nullptr || (looper != nullptr && looper != owner)) {
			status = B_MISMATCHED_VALUES;
		} else {
			fLooperToken = owner->LooperToken();
			fHandlerToken = handler->Token();
		}
	} else if (looper != nullptr) {
		fLooperToken = looper->LooperToken();
	} else {
		status = B_BAD_VALUE;
	}
	if (result != nullptr)
		*result = status;
}

BMessenger BMessenger::ForTokens(int32 looperToken, int32 handlerToken)
{
	BMessenger messenger;
	messenger.fLooperToken = looperToken;
	messenger.fHandlerToken = handlerToken;
	return messenger;
}

bool BMessenger::IsValid() const
{
	// Looks up the looper alone: with the handler deleted but its looper alive this still returns
	// true, and it is the send that reports B_BAD_HANDLER.
	return BLooper::LooperForTokenExists(fLooperToken);
}

BHandler* BMessenger::Target(BLooper** looper) const
{
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	BLooper* target = TokenRegistry::Looper(fLooperToken);
	// Stored before the handler is examined, so a caller gets the looper even when null comes back
	// because the target is the preferred handler (-1).
	if (looper != nullptr)
		*looper = target;
	if (target == nullptr || fHandlerToken < 0)
		return nullptr;
	BHandler* handler = TokenRegistry::Handler(fHandlerToken);
	return handler != nullptr && handler->Looper() == target ? handler : nullptr;
}

bool BMessenger::LockTarget() const
{
	BLooper* looper = nullptr;
	return BLooper::LockLooperForToken(fLooperToken, B_INFINITE_TIMEOUT, &looper) == B_OK;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
	BMessage message(command);
	return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo, bigtime_t) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	BMessenger replyAddress;
	if (replyTo != nullptr && replyTo->Looper() != nullptr)
		replyAddress = BMessenger(replyTo);
	auto copy = std::make_unique<BMessage>(*message);
	BMessage::Delivery& delivery = copy->DeliveryInfo();
	delivery.replyLooperToken = replyAddress.fLooperToken;
	delivery.replyHandlerToken = replyAddress.fHandlerToken;
	return DeliverMessage(std::move(copy));
}

status_t BMessenger::SendMessage(uint32 command, BMessage* reply) const
{
	BMessage message(command);
	return SendMessage(&message, reply);
}

status_t BMessenger::SendMessage(
    BMessage* message, BMessage* reply, bigtime_t, bigtime_t replyTimeout) const
{
	if (message == nullptr || reply == nullptr)
		return B_BAD_VALUE;
	{
		// The lock covers this check alone and must be gone before DeliverMessage takes the same
		// mutex. A missing looper is left for DeliverMessage to report.
		std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
		BLooper* target = TokenRegistry::Looper(fLooperToken);
		if (target != nullptr && target->IsLoopThread())
			return B_MESSAGE_TO_SELF;
	}
	// Kept here as well as passed to the slot, so the wait below does not depend on how long the
	// queued copy lives.
	auto state = std::make_shared<ReplyState>();
	auto copy = std::make_unique<BMessage>(*message);
	copy->DeliveryInfo().replySlot = std::make_shared<ReplySlot>(state);
	status_t status = DeliverMessage(std::move(copy));
	if (status != B_OK)
		return status;
	std::unique_ptr<BMessage> answer;
	status = state->Wait(replyTimeout, &answer);
	if (status != B_OK)
		return status;
	// Assignment carries no delivery state; restore what makes it a reply.
	std::shared_ptr<const BMessage> previous;
	int32 replyLooper = -1;
	int32 replyHandler = -1;
	// Saved first because the assignment below would lose them; an answer without delivery data
	// leaves -1 tokens and no previous message.
	if (const BMessage::Delivery* delivery = answer->DeliveryInfoIfAny()) {
		previous = delivery->previous;
		replyLooper = delivery->replyLooperToken;
		replyHandler = delivery->replyHandlerToken;
	}
	*reply = *answer;
	BMessage::Delivery& delivery = reply->DeliveryInfo();
	delivery.targetToken = -1;
	delivery.replyLooperToken = replyLooper;
	delivery.replyHandlerToken = replyHandler;
	delivery.replySlot.reset();
	delivery.replySent = false;
	delivery.isReply = true;
	delivery.previous = std::move(previous);
	return B_OK;
}

namespace {

// The looper that messages for these tokens are queued on. Called with the
// registry's lock held, which keeps the looper alive while they are queued.
status_t QueueFor(int32 looperToken, int32 handlerToken, BLooper** looper)
{
	*looper = TokenRegistry::Looper(looperToken);
	if (*looper == nullptr)
		return B_BAD_PORT_ID;
	if (handlerToken >= 0) {
		BHandler* handler = TokenRegistry::Handler(handlerToken);
		if (handler == nullptr || handler->Looper() != *looper)
			return B_BAD_HANDLER;
	}
	return B_OK;
}

} // namespace

status_t BMessenger::DeliverMessage(std::unique_ptr<BMessage> message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	if (fLooperToken < 0)
		return B_BAD_PORT_ID;
	message->DeliveryInfo().targetToken = fHandlerToken;
	// Held until the message is queued, so EnqueueMessage must not take this mutex itself.
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	BLooper* looper = nullptr;
	const status_t status = QueueFor(fLooperToken, fHandlerToken, &looper);
	return status == B_OK ? looper->EnqueueMessage(std::move(message)) : status;
}

status_t BMessenger::DeliverMessages(std::vector<std::unique_ptr<BMessage>> messages) const
{
	if (fLooperToken < 0)
		return B_BAD_PORT_ID;
	// The whole batch is checked before the queue is touched, so one null entry means that nothing
	// is delivered.
	for (auto& message : messages) {
		if (message == nullptr)
			return B_BAD_VALUE;
		message->DeliveryInfo().targetToken = fHandlerToken;
	}
	std::lock_guard<std::mutex> lock(TokenRegistry::Mutex());
	BLooper* looper = nullptr;
	const status_t status = QueueFor(fLooperToken, fHandlerToken, &looper);
	return status == B_OK ? looper->EnqueueMessages(std::move(messages)) : status;
}

bool BMessenger::operator==(const BMessenger& other) const
{
	// Compares addresses, not the handlers they reach: (5, -1) differs from (5, 8) even if 8 is
	// the preferred handler of looper 5.
	return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken;
}

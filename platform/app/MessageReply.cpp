// The reply half of BMessage: answering a message's sender, and messenger
// fields.
#include <Message.h>

#include <Application.h>
#include <MessageDelivery.h>
#include <Messenger.h>
#include <ReplySlot.h>

#include <chrono>

// Accepts one answer per state; the first call settles it, and later ones get B_DUPLICATE_REPLY.
status_t ReplyState::Answer(std::unique_ptr<BMessage> message)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (hasReply)
			return B_DUPLICATE_REPLY;
		// Set before the abandoned test, so an answer that comes too late still uses up the slot;
		// its message is destroyed on return.
		hasReply = true;
		if (abandoned)
			return B_TIMED_OUT;
		reply = std::move(message);
	}
	// Notified after the lock is released, so the woken waiter need not block on the mutex again.
	answered.notify_all();
	return B_OK;
}

status_t ReplyState::Wait(bigtime_t timeout, std::unique_ptr<BMessage>* message)
{
	std::unique_lock<std::mutex> lock(mutex);
	auto ready = [this] { return hasReply; };
	// Waited for separately, because wait_for adds the timeout to the current time and a huge
	// value could overflow.
	if (timeout == B_INFINITE_TIMEOUT) {
		answered.wait(lock, ready);
	} else if (!answered.wait_for(
	               lock, std::chrono::microseconds(timeout < 0 ? 0 : timeout), ready)) {
		// Set while the lock is held, so an answer either arrives before the timeout or sees that
		// nobody waits for it.
		abandoned = true;
		return B_TIMED_OUT;
	}
	*message = std::move(reply);
	return B_OK;
}

bool ReplyState::IsAnswered()
{
	std::lock_guard<std::mutex> lock(mutex);
	return hasReply;
}

// Dropping the slot unanswered sends B_NO_REPLY, which wakes a sender that would otherwise wait
// on.
ReplySlot::~ReplySlot()
{
	if (!state->IsAnswered())
		state->Answer(std::make_unique<BMessage>(B_NO_REPLY));
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

// Picks one route, in this order: the waiting sender's slot, the return address, then the
// application. Only a message with delivery state can be answered.
status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t)
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	const Delivery* delivery = DeliveryInfoIfAny();
	if (delivery == nullptr)
		return B_BAD_REPLY;
	if (delivery->replySent)
		return B_DUPLICATE_REPLY;
	bool toSender = delivery->replySlot != nullptr;
	bool toAddress = delivery->replyLooperToken >= 0;
	// Without a return address the reply goes to the application, as the
	// platform does.
	if (!toSender && !toAddress && be_app == nullptr)
		return B_BAD_REPLY;

	auto answer = std::make_unique<BMessage>(*reply);
	Delivery& answerDelivery = answer->DeliveryInfo();
	answerDelivery.isReply = true;
	// The answer carries its own copy of this message, so Previous() works after the original is
	// gone.
	answerDelivery.previous = std::make_shared<const BMessage>(*this);
	if (replyTo != nullptr && replyTo->Looper() != nullptr) {
		BMessenger back(replyTo);
		answerDelivery.replyLooperToken = back.LooperToken();
		answerDelivery.replyHandlerToken = back.HandlerToken();
	}

	status_t status;
	if (toSender)
		status = delivery->replySlot->state->Answer(std::move(answer));
	else if (toAddress)
		status = BMessenger::ForTokens(delivery->replyLooperToken, delivery->replyHandlerToken)
		             .DeliverMessage(std::move(answer));
	else
		status = be_app_messenger.DeliverMessage(std::move(answer));
	// A slot is spent whatever Answer returned, but a failed delivery to a looper or the
	// application may be tried again.
	if (status == B_OK || toSender)
		DeliveryInfo().replySent = true;
	return status;
}

// True only for a sender blocked on a slot; a return address alone does not count.
bool BMessage::IsSourceWaiting() const
{
	const Delivery* delivery = DeliveryInfoIfAny();
	return delivery != nullptr && delivery->replySlot != nullptr && !delivery->replySent
	    && !delivery->replySlot->state->IsAnswered();
}

BMessenger BMessage::ReturnAddress() const
{
	const Delivery* delivery = DeliveryInfoIfAny();
	if (delivery == nullptr || delivery->replyLooperToken < 0)
		return BMessenger();
	return BMessenger::ForTokens(delivery->replyLooperToken, delivery->replyHandlerToken);
}

bool BMessage::IsReply() const
{
	const Delivery* delivery = DeliveryInfoIfAny();
	return delivery != nullptr && delivery->isReply;
}

const BMessage* BMessage::Previous() const
{
	const Delivery* delivery = DeliveryInfoIfAny();
	return delivery != nullptr ? delivery->previous.get() : nullptr;
}

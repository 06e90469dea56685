// BMessenger: an address of a handler (or of a looper's preferred handler),
// held by token, never by pointer. Sending to a target that is gone fails with
// B_BAD_PORT_ID (looper gone) or B_BAD_HANDLER (handler gone, or no longer in
// that looper) and touches nothing. Messengers are plain values and may be
// copied and used from any thread. Sending copies the message.
//
// A synchronous send waits (in real time) for the reply. Sent from the target
// looper's own thread it would wait for itself, so it fails at once with
// B_MESSAGE_TO_SELF. Sending synchronously while holding the target looper's
// lock likewise cannot be answered before the reply time-out. The delivery
// time-out is not used: queues are unbounded.
#pragma once

#include <Message.h>
#include <SupportDefs.h>

#include <memory>
#include <vector>

class BHandler;
class BLooper;

class BMessenger {
public:
	BMessenger();
	// A messenger for the handler (in its looper), or for the looper's
	// preferred handler when handler is null. With neither, the messenger is
	// invalid and *result is B_BAD_VALUE.
	explicit BMessenger(
	    const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
	BMessenger(const BMessenger& other) = default;
	BMessenger& operator=(const BMessenger& other) = default;
	~BMessenger() = default;

	bool IsValid() const; // the target still exists
	BHandler* Target(BLooper** looper) const;
	bool LockTarget() const;

	status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
	status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
	    bigtime_t timeout = B_INFINITE_TIMEOUT) const;
	// Waits for the reply (B_NO_REPLY when the target dropped the message
	// without replying).
	status_t SendMessage(uint32 command, BMessage* reply) const;
	status_t SendMessage(BMessage* message, BMessage* reply,
	    bigtime_t deliveryTimeout = B_INFINITE_TIMEOUT,
	    bigtime_t replyTimeout = B_INFINITE_TIMEOUT) const;

	bool operator==(const BMessenger& other) const;
	bool operator!=(const BMessenger& other) const { return !(*this == other); }

	// Kit-private.
	int32 LooperToken() const { return fLooperToken; }
	int32 HandlerToken() const { return fHandlerToken; }
	static BMessenger ForTokens(int32 looperToken, int32 handlerToken);
	// Addresses the message (already a copy whose delivery may carry a reply
	// address or slot) to the target and queues it.
	status_t DeliverMessage(std::unique_ptr<BMessage> message) const;
	// The same for several messages, queued as one (BLooper::EnqueueMessages).
	status_t DeliverMessages(std::vector<std::unique_ptr<BMessage>> messages) const;

private:
	int32 fLooperToken = -1;
	int32 fHandlerToken = -1; // -1: the looper's preferred handler
};

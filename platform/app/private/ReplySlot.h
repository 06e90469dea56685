// Kit-private: how a synchronous sender waits for its reply.
//
// The sender keeps a ReplyState and waits on it. The message it sent carries
// a ReplySlot (in its delivery), the one handle through which the receiver
// answers. Copies of a message do not carry the slot, so when the message is
// deleted (after its dispatch, when discarded at quit, or later by whoever
// detached it) the slot goes with it and, if nobody replied, answers the
// sender with B_NO_REPLY.
#pragma once

#include <Message.h>

#include <condition_variable>
#include <memory>
#include <mutex>

struct ReplyState {
	std::mutex mutex;
	std::condition_variable answered;
	bool hasReply = false;
	bool abandoned = false; // the sender stopped waiting
	std::unique_ptr<BMessage> reply;

	// B_OK, B_DUPLICATE_REPLY after an earlier answer, or B_TIMED_OUT when the
	// sender no longer waits.
	status_t Answer(std::unique_ptr<BMessage> message);
	// Waits up to the given real time; B_OK with the reply taken, or
	// B_TIMED_OUT (the state is then abandoned).
	status_t Wait(bigtime_t timeout, std::unique_ptr<BMessage>* reply);
	bool IsAnswered();
};

struct ReplySlot {
	explicit ReplySlot(std::shared_ptr<ReplyState> state) : state(std::move(state)) { }
	~ReplySlot();
	ReplySlot(const ReplySlot&) = delete;
	ReplySlot& operator=(const ReplySlot&) = delete;

	std::shared_ptr<ReplyState> state;
};

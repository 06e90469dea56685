// Kit-private: what a message carries about its delivery (target, reply
// address, drop state). Loopers, messengers and desktops fill it in; the
// program reads it only through BMessage's public operations.
//
// Copying a message copies its drop state only: a copy is a new message, with
// no target and nobody waiting for its reply.
#pragma once

#include <Message.h>

#include <memory>

// A synchronous sender waits on a slot for the one reply to its message.
struct ReplySlot;

struct BMessage::Delivery {
	bool dropped = false;
	BPoint dropPoint;
	BPoint dropOffset;

	// The handler the message is for; -1 means the looper's preferred handler.
	int32 targetToken = -1;

	// Where a reply goes: a looper and handler by token, or a waiting sender.
	int32 replyLooperToken = -1;
	int32 replyHandlerToken = -1;
	std::shared_ptr<ReplySlot> replySlot;

	bool isReply = false;
	bool replySent = false;
	std::shared_ptr<const BMessage> previous;
};

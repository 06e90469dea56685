// BClipboard: the desktop's clipboard, or its primary selection, holding data
// in the formats other programs exchange.
//
// Model: every call returns at once and may be made from any thread. Commit
// puts a message on it as a drag of the message offers it to other programs;
// RequestData has the desktop read it on its own thread and then send the
// reply to the target (kClipboardDataField and kClipboardPointerField,
// Desktop.h), so a looper never waits for another program to hand its data
// over. Without a desktop both do nothing and return B_NO_INIT.
#pragma once

#include <Desktop.h>
#include <Message.h>
#include <Messenger.h>

class BClipboard {
public:
	explicit BClipboard(ClipboardKind kind = ClipboardKind::Clipboard) : fKind(kind) { }

	status_t Commit(const BMessage& data) const;
	status_t RequestData(const BMessenger& target, const BMessage& reply) const;

private:
	ClipboardKind fKind;
};

// HeadlessDesktop: captured drags, drops, and posting to windows.
#include "HeadlessDesktop.h"

#include <Messenger.h>
#include <MimeTranslation.h>

// Only records the drag and returns; the drop comes later, from the release step in
// ApplyStepLocked or from DropDrag.
void HeadlessDesktop::StartDrag(int32 token, const BMessage& message, BRect outline, BPoint offset)
{
	std::lock_guard<std::mutex> lock(fMutex);
	HeadlessDrag drag;
	drag.message = message;
	drag.outline = outline;
	drag.offset = offset;
	drag.sourceToken = token;
	fDrags.push_back(std::move(drag));
	// The press serial ties the drag to the press now held, so only the release ending that press
	// drops it. With no button down there is no such release, and the drag waits for DropDrag.
	if (fPointer.buttons != 0)
		fLastDragPress = fPressSerial;
	else
		fLastDragPress.reset();
}

std::vector<HeadlessDrag> HeadlessDesktop::Drags()
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fDrags;
}

std::optional<HeadlessDrag> HeadlessDesktop::LastDrag()
{
	std::lock_guard<std::mutex> lock(fMutex);
	if (fDrags.empty())
		return std::nullopt;
	return fDrags.back();
}

void HeadlessDesktop::SetDropOnRelease(bool drop)
{
	std::lock_guard<std::mutex> lock(fMutex);
	// Read at the release, so a change made in mid-drag still applies to that drag.
	fDropOnRelease = drop;
}

// Needs fMutex held, and therefore only queues the message in posts; the caller sends it after
// unlocking.
void HeadlessDesktop::DropLocked(
    BMessage message, BPoint screenPoint, BPoint offset, std::vector<Post>& posts, bool* delivered)
{
	int32 target = WindowAtLocked(screenPoint);
	if (target < 0 || !AcceptsInputLocked(target)) {
		*delivered = false;
		return;
	}
	restrict_drop_what(&message);
	message.SetDropped(screenPoint, offset);
	posts.push_back({target, std::move(message)});
	*delivered = true;
}

// With fMutex held: drops the last drag as another program would receive it
// from us, so that the message is what survives the MIME round trip.
bool HeadlessDesktop::DropLastDragLocked(BPoint screenPoint, std::vector<Post>& posts)
{
	if (fDrags.empty())
		return false;
	HeadlessDrag& drag = fDrags.back();
	// If nothing survives the conversion, the drag stays undropped and its press serial is kept.
	std::optional<BMessage> received = MimeToMessage(MessageToMime(drag.message));
	if (!received)
		return false;
	bool delivered = false;
	DropLocked(std::move(*received), screenPoint, drag.offset, posts, &delivered);
	// Set even when no window took the drop, so a release over empty space still records its
	// point. Clearing the press serial keeps a later release from dropping the same drag again.
	drag.dropped = true;
	drag.dropPoint = screenPoint;
	fLastDragPress.reset();
	return delivered;
}

bool HeadlessDesktop::DropDrag(BPoint screenPoint)
{
	std::lock_guard<std::mutex> applyLock(fApplyMutex);
	std::vector<Post> posts;
	bool delivered = false;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		delivered = DropLastDragLocked(screenPoint, posts);
	}
	// fMutex is already released here, but fApplyMutex is still held, so another thread's step
	// cannot post in between.
	Send(posts);
	return delivered;
}

bool HeadlessDesktop::DropMime(const MimeBundle& bundle, BPoint screenPoint)
{
	// Translation needs no desktop state, so it runs before either lock is taken.
	std::optional<BMessage> message = MimeToMessage(bundle);
	if (!message)
		return false;
	std::lock_guard<std::mutex> applyLock(fApplyMutex);
	std::vector<Post> posts;
	bool delivered = false;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		DropLocked(std::move(*message), screenPoint, BPoint(0, 0), posts, &delivered);
	}
	Send(posts);
	return delivered;
}

void HeadlessDesktop::Send(std::vector<Post>& posts)
{
	// Moved, not copied, into the window's queue: a drop may be huge. The
	// messages of one step for one window are queued as one, so that its
	// thread finds a press and its release side by side when they came at
	// once.
	for (size_t first = 0; first < posts.size();) {
		// Only neighbours with the same token are joined, which keeps the order across windows:
		// tokens 3, 3, 5, 3 make three deliveries, of two, one and one messages.
		size_t end = first;
		std::vector<std::unique_ptr<BMessage>> messages;
		while (end < posts.size() && posts[end].token == posts[first].token) {
			messages.push_back(std::make_unique<BMessage>(std::move(posts[end].message)));
			end++;
		}
		BMessenger::ForTokens(posts[first].token, -1).DeliverMessages(std::move(messages));
		first = end;
	}
	posts.clear();
}

void HeadlessDesktop::SetClipboardMime(ClipboardKind kind, MimeBundle bundle)
{
	std::lock_guard<std::mutex> lock(fMutex);
	(kind == ClipboardKind::Selection ? fSelection : fClipboard) = std::move(bundle);
}

MimeBundle HeadlessDesktop::ClipboardMime(ClipboardKind kind)
{
	std::lock_guard<std::mutex> lock(fMutex);
	return kind == ClipboardKind::Selection ? fSelection : fClipboard;
}

void HeadlessDesktop::SetClipboardData(ClipboardKind kind, const BMessage& message)
{
	SetClipboardMime(kind, MessageToMime(message));
}

void HeadlessDesktop::RequestClipboardData(
    ClipboardKind kind, const BMessenger& target, const BMessage& reply)
{
	// Works on a copy, with fMutex free again, because Pointer() below locks that mutex itself.
	MimeBundle bundle = ClipboardMime(kind);
	BMessage answer(reply);
	// A bundle that gives no message still gets an answer, just without the data field.
	if (std::optional<BMessage> data = MimeToMessage(bundle)) {
		restrict_drop_what(&*data);
		answer.AddMessage(kClipboardDataField, &*data);
	}
	answer.AddPoint(kClipboardPointerField, Pointer().where);
	target.SendMessage(&answer);
}

void HeadlessDesktop::SetClipboardText(const std::string& text)
{
	// Replaces the whole bundle, so other types set earlier are gone; the primary selection is
	// untouched.
	SetClipboardMime(ClipboardKind::Clipboard, {{kPlainTextField, text}});
}

std::string HeadlessDesktop::ClipboardText()
{
	// The first plain text item wins; without one the result is an empty string, the same as for
	// empty text.
	for (const MimeItem& item : ClipboardMime(ClipboardKind::Clipboard)) {
		if (item.type == kPlainTextField)
			return std::string(item.Bytes());
	}
	return {};
}

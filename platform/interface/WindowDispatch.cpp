// BWindow's message dispatch: the desktop's pointer, key, window and drop
// messages, and keyboard navigation.
#include <Window.h>

#include <Application.h>
#include <Desktop.h>
#include <DesktopEvents.h>
#include <Message.h>
#include <View.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

void ForEachView(BView* view, const std::function<void(BView*)>& function)
{
	function(view);
	for (int32 i = 0; i < view->CountChildren(); i++)
		ForEachView(view->ChildAt(i), function);
}

} // namespace

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Only messages for the window itself are routed here; a message posted
	// to one of its views goes to that view.
	if (message == nullptr || handler != this) {
		BLooper::DispatchMessage(message, handler);
		return;
	}
	if (message->WasDropped()) {
		if (AcceptsInput())
			DispatchDrop(message);
		return;
	}
	switch (message->what) {
	case B_MOUSE_DOWN:
	case B_MOUSE_UP:
	case B_MOUSE_MOVED:
		if (AcceptsInput())
			DispatchPointer(message);
		return;
	case B_KEY_DOWN:
	case B_KEY_UP:
		if (AcceptsInput())
			DispatchKey(message);
		return;
	case B_WINDOW_RESIZED:
		HandleResized(message);
		return;
	case B_WINDOW_MOVED: {
		BPoint where;
		if (message->FindPoint("where", &where) == B_OK && where != fFrame.LeftTop()) {
			fFrame.OffsetTo(where);
			FrameMoved(where);
		}
		return;
	}
	case B_WINDOW_ACTIVATED: {
		bool active = false;
		if (message->FindBool("active", &active) != B_OK || active == fActive)
			return;
		fActive = active;
		WindowActivated(active);
		ForEachView(fTopView, [active](BView* view) { view->WindowActivated(active); });
		return;
	}
	case kDesktopRedraw: {
		// The window may have moved to a screen of another pixel density.
		BRect frame;
		bool densityChanged = FollowDevicePixelRatio();
		if (!densityChanged && message->FindRect("frame", &frame) == B_OK)
			InvalidateWindowRect(frame);
		else
			InvalidateAll();
		return;
	}
	case kDesktopPointerExited:
		DispatchPointerExited(message);
		return;
	case kPaintFirstFrame:
		Paint();
		return;
	case kFrameRestCheck:
		CheckFrameRest();
		return;
	case kDesktopAccessibilityRequest:
		fAccessibilityStale = true;
		return;
	case kDesktopAccessibleAction:
		PerformAccessibleAction(*message);
		return;
	case B_PULSE:
		ForEachView(fTopView, [](BView* view) {
			if ((view->Flags() & B_PULSE_NEEDED) != 0)
				view->Pulse();
		});
		return;
	default:
		BLooper::DispatchMessage(message, handler);
		return;
	}
}

BView* BWindow::ViewAt(BPoint where) const
{
	if (!Bounds().Contains(where))
		return nullptr;
	// The deepest view whose frame holds the point, later children first, as
	// they are drawn in front of earlier ones.
	BView* view = fTopView;
	BPoint local = where;
	for (;;) {
		BView* hit = nullptr;
		for (auto it = view->fChildren.rbegin(); it != view->fChildren.rend(); ++it) {
			if (!(*it)->fHidden && (*it)->fFrame.Contains(local)) {
				hit = *it;
				break;
			}
		}
		if (hit == nullptr)
			return view;
		local -= hit->fFrame.LeftTop();
		view = hit;
	}
}

void BWindow::DispatchPointer(BMessage* message)
{
	BPoint where;
	if (message->FindPoint("where", &where) != B_OK)
		return;
	int32 buttons = 0;
	message->FindInt32("buttons", &buttons);
	RecordMouseEvent(*message);

	switch (message->what) {
	case B_MOUSE_DOWN: {
		BView* view = ViewAt(where);
		if (view == nullptr)
			return;
		fMouseView = view;
		fMouseEvents.inMouseDown = true;
		fMouseEvents.pressUnread = true;
		view->MouseDown(where - view->WindowOffset());
		fMouseEvents.inMouseDown = false;
		fMouseEvents.pressUnread = false;
		fMouseEvents.releaseUnread = false;
		// A release that a read took from the queue still reaches the view
		// that took the press, as it would have without the read.
		if (std::unique_ptr<BMessage> release = std::move(fMouseEvents.release))
			DispatchPointer(release.get());
		return;
	}
	case B_MOUSE_UP: {
		BView* view = fMouseView != nullptr ? fMouseView : ViewAt(where);
		fMouseView = nullptr;
		if (view != nullptr)
			view->MouseUp(where - view->WindowOffset());
		return;
	}
	case B_MOUSE_MOVED: {
		if (buttons == 0)
			fMouseView = nullptr;
		if (fMouseView != nullptr) {
			// While a button is held the view that took the press follows the
			// pointer, inside its visible area or not.
			uint32 transit
			    = fMouseView->VisibleWindowRect().Contains(where) ? B_INSIDE_VIEW : B_OUTSIDE_VIEW;
			fMouseView->MouseMoved(where - fMouseView->WindowOffset(), transit, nullptr);
			return;
		}
		BView* view = ViewAt(where);
		BView* previous = fMouseOverView;
		fMouseOverView = view;
		if (previous != nullptr && previous != view)
			previous->MouseMoved(where - previous->WindowOffset(), B_EXITED_VIEW, nullptr);
		// The exit hook may have removed the view; it is detached then.
		if (view != nullptr && view->fWindow == this) {
			view->MouseMoved(where - view->WindowOffset(),
			    previous == view ? B_INSIDE_VIEW : B_ENTERED_VIEW, nullptr);
		}
		UpdateCursor();
		return;
	}
	}
}

void BWindow::DispatchPointerExited(BMessage* message)
{
	// A view that took a press follows the pointer until the release.
	if (fMouseView != nullptr)
		return;
	BView* previous = std::exchange(fMouseOverView, nullptr);
	BPoint screenWhere;
	if (message->FindPoint("screen_where", &screenWhere) != B_OK)
		screenWhere = fFrame.LeftTop() - BPoint(1, 1);
	if (previous != nullptr && previous->fWindow == this) {
		BPoint where = screenWhere - fFrame.LeftTop() - previous->WindowOffset();
		previous->MouseMoved(where, B_EXITED_VIEW, nullptr);
	}
	UpdateCursor();
}

void BWindow::DispatchKey(BMessage* message)
{
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes == nullptr || bytes[0] == '\0')
		return;
	int32 numBytes = int32(std::strlen(bytes));
	int32 modifiers = 0;
	message->FindInt32("modifiers", &modifiers);

	if (message->what == B_KEY_UP) {
		if (fFocus != nullptr)
			fFocus->KeyUp(bytes, numBytes);
		return;
	}
	if (RunShortcut(bytes, numBytes, uint32(modifiers)))
		return;
	if (numBytes == 1 && bytes[0] == B_TAB
	    && (uint32(modifiers) & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)) == 0
	    && Navigate((uint32(modifiers) & B_SHIFT_KEY) == 0))
		return;
	if (numBytes == 1 && bytes[0] == B_ENTER && fDefaultButton != nullptr
	    && !fDefaultButton->IsHidden()) {
		fDefaultButton->KeyDown(bytes, numBytes);
		return;
	}
	if (fFocus != nullptr)
		fFocus->KeyDown(bytes, numBytes);
}

namespace {

// Control comes with Command on the desktops, so it is not told apart.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_OPTION_KEY;

uint32 ShortcutKey(uint32 key)
{
	return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

} // namespace

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	std::unique_ptr<BMessage> owned(message);
	if (owned == nullptr)
		return;
	key = ShortcutKey(key);
	modifiers &= kShortcutModifiers;
	for (Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == key && shortcut.modifiers == modifiers) {
			shortcut.message = std::move(owned);
			return;
		}
	}
	fShortcuts.push_back({key, modifiers, std::move(owned)});
}

bool BWindow::RunShortcut(const char* bytes, int32 numBytes, uint32 modifiers)
{
	if (numBytes != 1)
		return false;
	uint32 key = ShortcutKey(static_cast<unsigned char>(bytes[0]));
	for (const Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == key && shortcut.modifiers == (modifiers & kShortcutModifiers)) {
			BMessage copy(*shortcut.message);
			PostMessage(&copy, this);
			return true;
		}
	}
	return false;
}

void BWindow::UpdateCursor()
{
	BCursorID wanted = fMouseOverView != nullptr && fMouseOverView->fWindow == this
	    ? fMouseOverView->fCursor
	    : B_CURSOR_ID_SYSTEM_DEFAULT;
	if (wanted == fShownCursor)
		return;
	fShownCursor = wanted;
	if (Desktop* desktop = Desktop::Current()) {
		desktop->SetWindowCursor(LooperToken(),
		    wanted == B_CURSOR_ID_RESIZE_NORTH_WEST_SOUTH_EAST ? DesktopCursor::ResizeDiagonal
		                                                       : DesktopCursor::Default);
	}
}

bool BWindow::Navigate(bool forward)
{
	std::vector<BView*> navigable;
	ForEachView(fTopView, [&navigable](BView* view) {
		if ((view->Flags() & B_NAVIGABLE) != 0 && !view->IsHidden())
			navigable.push_back(view);
	});
	if (navigable.empty())
		return false;
	size_t count = navigable.size();
	size_t next = forward ? 0 : count - 1;
	for (size_t i = 0; i < count; i++) {
		if (navigable[i] == fFocus) {
			next = forward ? (i + 1) % count : (i + count - 1) % count;
			break;
		}
	}
	navigable[next]->MakeFocus(true);
	return true;
}

void BWindow::DispatchDrop(BMessage* message)
{
	BPoint where = message->DropPoint() - fFrame.LeftTop();
	BView* view = ViewAt(where);
	if (view == nullptr)
		view = fTopView;
	// An unhandled drop goes on to the view's parents and then the window.
	view->MessageReceived(message);
}

void BWindow::HandleResized(BMessage* message)
{
	float width = 0;
	float height = 0;
	if (message->FindFloat("width", &width) != B_OK || message->FindFloat("height", &height) != B_OK
	    || !(width >= 0) || !(height >= 0))
		return;
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	SetContentSize(width, height);
	FrameResized(width, height);
}

void BWindow::ViewDetached(BView* view)
{
	if (fFocus == view)
		fFocus = nullptr;
	if (fDefaultButton == view)
		fDefaultButton = nullptr;
	if (fMouseView == view)
		fMouseView = nullptr;
	if (fMouseOverView == view)
		fMouseOverView = nullptr;
	ForgetPaintItem(view);
}

void BWindow::RecordMouseEvent(const BMessage& message)
{
	BPoint screenWhere;
	if (message.FindPoint("screen_where", &screenWhere) != B_OK) {
		BPoint where;
		if (message.FindPoint("where", &where) != B_OK)
			return;
		screenWhere = where + fFrame.LeftTop();
	}
	int32 buttons = 0;
	message.FindInt32("buttons", &buttons);
	fMouseEvents.where = screenWhere;
	fMouseEvents.buttons = uint32(buttons);
}

bool BWindow::ReadQueuedMouse(BPoint* screenWhere, uint32* buttons)
{
	MouseEvents& events = fMouseEvents;
	if (!events.inMouseDown) {
		// Elsewhere the pending moves are dropped and the live pointer read.
		TakeQueuedMessages([](const BMessage& message) { return message.what == B_MOUSE_MOVED; });
		return false;
	}
	// The desktop's live pointer may be ahead of the queue: a press and its
	// release that came together have both happened there before the press
	// is handled. So the reads inside a mouse-down follow the window's own
	// events: the first reports the press itself, the next ones its buttons
	// until the release after it has been taken from the queue (the moves
	// before it on the way), and the read after that one the release. A
	// later press stays queued for dispatch.
	auto report = [&](uint32 held) {
		*screenWhere = events.where;
		*buttons = held;
		events.pressUnread = false;
		return true;
	};
	// The application asks its windows to quit: a loop that follows the
	// pointer ends, so that the round can lock this window.
	if (be_app != nullptr && be_app->IsShuttingDown()) {
		events.releaseUnread = false;
		return report(0);
	}
	if (events.pressUnread)
		return report(events.buttons);
	if (events.releaseUnread) {
		events.releaseUnread = false;
		return report(events.buttons);
	}
	bool queued = false;
	std::vector<std::unique_ptr<BMessage>> taken
	    = TakeQueuedMessagesUntil([&queued](const BMessage& message) {
		      if (message.WasDropped())
			      return QueuedChoice::Leave;
		      switch (message.what) {
		      case B_MOUSE_MOVED:
			      queued = true;
			      return QueuedChoice::Take;
		      case B_MOUSE_UP:
			      queued = true;
			      return QueuedChoice::TakeAndStop;
		      case B_MOUSE_DOWN:
			      queued = true;
			      return QueuedChoice::Stop;
		      default:
			      return QueuedChoice::Leave;
		      }
	      });
	uint32 held = events.buttons;
	for (std::unique_ptr<BMessage>& message : taken) {
		held = events.buttons;
		RecordMouseEvent(*message);
		if (message->what == B_MOUSE_UP)
			events.release = std::move(message);
	}
	// Without a mouse event queued the live pointer is as new as anything
	// the window knows.
	if (!queued)
		return false;
	if (events.release != nullptr && held != events.buttons) {
		// Where it happened, with the buttons still held; the next read
		// reports the release.
		events.releaseUnread = true;
		return report(held);
	}
	return report(events.buttons);
}

// HeadlessDesktop: the window table, stacking, activation and modality, and
// what a user does to a window's frame.
#include "HeadlessDesktop.h"

#include <AppDefs.h>

#include <algorithm>

bool HeadlessDesktop::IsModal(const WindowRecord& window)
{
	return window.description.type == DesktopWindowType::Modal
	    || window.description.type == DesktopWindowType::Alert;
}

// With fMutex held: the shown windows, from the first in line for input to the last. Modal and
// alert windows come first, then floating ones, then the rest. If fStack holds, bottom to top,
// normal 1, modal 2 and normal 3, the result is 2, 3, 1.
std::vector<int32> HeadlessDesktop::InputOrderLocked() const
{
	auto layer = [](const WindowRecord& window) {
		if (IsModal(window))
			return 2;
		return window.description.type == DesktopWindowType::Floating ? 1 : 0;
	};
	// A tooltip takes no input: what is over it reaches the window below.
	std::vector<int32> order;
	// fStack runs from bottom to top, so it is walked backwards to put the front-most window
	// first.
	for (auto it = fStack.rbegin(); it != fStack.rend(); ++it) {
		auto window = fWindows.find(*it);
		if (window != fWindows.end() && window->second.shown
		    && window->second.description.type != DesktopWindowType::ToolTip)
			order.push_back(*it);
	}
	// The sort has to be stable: windows of the same layer keep the front-to-back order collected
	// above.
	std::stable_sort(order.begin(), order.end(),
	    [&](int32 a, int32 b) { return layer(fWindows.at(a)) > layer(fWindows.at(b)); });
	return order;
}

// The first hit in input order wins, so a modal window is found before a normal one stacked over
// it. Returns -1 when the point is over no window. Whether the window found may take input is a
// separate question, answered by AcceptsInputLocked.
int32 HeadlessDesktop::WindowAtLocked(BPoint screenPoint) const
{
	for (int32 token : InputOrderLocked()) {
		if (fWindows.at(token).description.frame.Contains(screenPoint))
			return token;
	}
	return -1;
}

// With several modal windows shown, the one raised last is returned; -1 means none is shown.
int32 HeadlessDesktop::ModalTokenLocked() const
{
	for (int32 token : InputOrderLocked()) {
		if (IsModal(fWindows.at(token)))
			return token;
	}
	return -1;
}

// While a modal window is shown it is the one window that accepts input; a second modal behind it
// is shut out too.
bool HeadlessDesktop::AcceptsInputLocked(int32 token) const
{
	if (fWindows.find(token) == fWindows.end())
		return false;
	int32 modal = ModalTokenLocked();
	return modal < 0 || modal == token;
}

// A shown modal window gets the keys even if fActive names another window. Returns -1 when there
// is no modal and the active window is hidden or gone.
int32 HeadlessDesktop::KeyTargetLocked() const
{
	int32 modal = ModalTokenLocked();
	if (modal >= 0)
		return modal;
	auto active = fWindows.find(fActive);
	return active != fWindows.end() && active->second.shown ? fActive : -1;
}

// With fMutex held: raises the window and moves the activation to it. The messages are only
// collected in posts; the caller hands them to Send after unlocking. A window that is already
// active is still raised, but gets no second message.
void HeadlessDesktop::ActivateLocked(int32 token, std::vector<Post>& posts)
{
	auto stacked = std::find(fStack.begin(), fStack.end(), token);
	if (stacked != fStack.end()) {
		fStack.erase(stacked);
		fStack.push_back(token);
	}
	if (token == fActive)
		return;
	// The window that was active may have left the table, or fActive may be -1; then nobody is
	// told.
	if (fWindows.count(fActive) != 0) {
		BMessage deactivated(B_WINDOW_ACTIVATED);
		deactivated.AddBool("active", false);
		posts.push_back({fActive, std::move(deactivated)});
	}
	fActive = token;
	if (token >= 0) {
		BMessage activated(B_WINDOW_ACTIVATED);
		activated.AddBool("active", true);
		posts.push_back({token, std::move(activated)});
	}
}

void HeadlessDesktop::CreateWindow(const DesktopWindowSpec& description)
{
	std::lock_guard<std::mutex> lock(fMutex);
	WindowRecord& window = fWindows[description.token];
	// A token that is already in the table starts over with a default record, so nothing of its
	// earlier state is carried along.
	window = WindowRecord {};
	window.description = description;
	// Each token stands in fStack at most once, and only while fWindows has it: Windows() looks
	// every entry up with at(), which throws for a missing token.
	fStack.erase(std::remove(fStack.begin(), fStack.end(), description.token), fStack.end());
	fStack.push_back(description.token);
}

void HeadlessDesktop::ShowWindow(int32 token)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return;
		// Set before the modal lookup, which skips hidden windows: a modal window being shown must
		// find itself there to be activated.
		window->second.shown = true;
		int32 modal = ModalTokenLocked();
		// A tooltip is never activated; nor is a window shown while a modal
		// window keeps the activation. Both are raised.
		const bool activates = window->second.description.type != DesktopWindowType::ToolTip
		    && (modal < 0 || modal == token);
		if (activates) {
			ActivateLocked(token, posts);
		} else {
			fStack.erase(std::remove(fStack.begin(), fStack.end(), token), fStack.end());
			fStack.push_back(token);
		}
	}
	// The block above has ended, so fMutex is free while the messages are delivered.
	Send(posts);
}

// With fMutex held: forget input state that refers to a window that is no
// longer shown, and pass activation on to the front-most shown window.
void HeadlessDesktop::WindowGoneLocked(int32 token, std::vector<Post>& posts)
{
	if (fCapture == token)
		fCapture = -1;
	if (fActive != token)
		return;
	// The caller has already hidden or erased the window, so it cannot turn up in this order and
	// be chosen again.
	std::vector<int32> order = InputOrderLocked();
	// Cleared first, so that ActivateLocked posts no deactivation to the window that is going
	// away. If no shown window is left, fActive stays -1.
	fActive = -1;
	if (!order.empty())
		ActivateLocked(order.front(), posts);
}

void HeadlessDesktop::HideWindow(int32 token)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return;
		// The record and its place in fStack stay, so ShowWindow can bring the window back. The
		// flag must change before WindowGoneLocked looks for a successor.
		window->second.shown = false;
		window->second.tracking.reset();
		WindowGoneLocked(token, posts);
	}
	Send(posts);
}

void HeadlessDesktop::DestroyWindow(int32 token)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		if (fWindows.erase(token) == 0)
			return;
		fStack.erase(std::remove(fStack.begin(), fStack.end(), token), fStack.end());
		WindowGoneLocked(token, posts);
	}
	Send(posts);
}

void HeadlessDesktop::SetWindowCursor(int32 token, DesktopCursor cursor)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.cursor = cursor;
}

// Only the stored frame changes; unlike the ...ByUser calls, this posts no message to the window.
void HeadlessDesktop::SetWindowFrame(int32 token, BRect frame)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.description.frame = frame;
}

// Nothing is drawn: the call is counted, and the count is read back through Windows().
void HeadlessDesktop::PresentWindow(int32 token, BRect dirty)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.presents++;
}

// Copies made under the lock, bottom to top and with hidden windows included; they do not follow
// later changes.
std::vector<HeadlessWindowInfo> HeadlessDesktop::Windows()
{
	std::lock_guard<std::mutex> lock(fMutex);
	std::vector<HeadlessWindowInfo> windows;
	for (int32 token : fStack) {
		const WindowRecord& record = fWindows.at(token);
		HeadlessWindowInfo info;
		info.token = token;
		info.frame = record.description.frame;
		info.title = record.description.title;
		info.type = record.description.type;
		info.resizable = record.description.resizable;
		info.shown = record.shown;
		info.modal = IsModal(record);
		info.active = token == fActive;
		info.presents = record.presents;
		info.cursor = record.cursor;
		windows.push_back(std::move(info));
	}
	return windows;
}

// When several windows share the title, the front-most shown one wins; if all of them are hidden,
// the front-most hidden one is returned.
std::optional<HeadlessWindowInfo> HeadlessDesktop::FindWindow(const std::string& title)
{
	std::vector<HeadlessWindowInfo> windows = Windows();
	std::optional<HeadlessWindowInfo> found;
	for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
		if (it->title == title && (!found || (it->shown && !found->shown)))
			found = *it;
	}
	return found;
}

// Goes by fStack from the top, not by input layers, and never returns a hidden window.
std::optional<HeadlessWindowInfo> HeadlessDesktop::FindWindow(DesktopWindowType type)
{
	std::vector<HeadlessWindowInfo> windows = Windows();
	for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
		if (it->type == type && it->shown)
			return *it;
	}
	return std::nullopt;
}

// Empty both for an unknown token and for a window with no tracking under way.
std::optional<HeadlessRectTracking> HeadlessDesktop::RectTracking(int32 token)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window == fWindows.end())
		return std::nullopt;
	return window->second.tracking;
}

void HeadlessDesktop::BeginRectTracking(int32 token, BRect rect, RectTrackingMode mode)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.tracking = HeadlessRectTracking {rect, mode};
}

void HeadlessDesktop::EndRectTracking(int32 token)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.tracking.reset();
}

// The left top corner stays in place. A BRect's width is right minus left, so a frame with left 10
// given width 199 gets right 209 and covers 200 pixels.
status_t HeadlessDesktop::ResizeWindowByUser(int32 token, float width, float height)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end() || width < 0 || height < 0)
			return B_BAD_VALUE;
		if (!window->second.description.resizable)
			return B_NOT_ALLOWED;
		BRect& frame = window->second.description.frame;
		frame.right = frame.left + width;
		frame.bottom = frame.top + height;
		BMessage resized(B_WINDOW_RESIZED);
		resized.AddFloat("width", width);
		resized.AddFloat("height", height);
		resized.AddInt64("when", fNow);
		posts.push_back({token, std::move(resized)});
	}
	Send(posts);
	return B_OK;
}

// OffsetTo keeps the size, and a window that is not resizable can be moved as well.
status_t HeadlessDesktop::MoveWindowByUser(int32 token, BPoint leftTop)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return B_BAD_VALUE;
		window->second.description.frame.OffsetTo(leftTop);
		BMessage moved(B_WINDOW_MOVED);
		moved.AddPoint("where", leftTop);
		moved.AddInt64("when", fNow);
		posts.push_back({token, std::move(moved)});
	}
	Send(posts);
	return B_OK;
}

// This only asks: the window stays in the table until DestroyWindow is called for it, and its
// QuitRequested may refuse. B_OK means that the request was sent, not that the window closed.
status_t HeadlessDesktop::CloseWindowByUser(int32 token)
{
	{
		std::lock_guard<std::mutex> lock(fMutex);
		if (fWindows.count(token) == 0)
			return B_BAD_VALUE;
	}
	std::vector<Post> posts;
	posts.push_back({token, BMessage(B_QUIT_REQUESTED)});
	Send(posts);
	return B_OK;
}

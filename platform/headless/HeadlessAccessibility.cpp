// HeadlessDesktop: the windows' accessibility trees and actions, as a
// screen reader would ask for and do them.
#include "HeadlessDesktop.h"

#include <DesktopEvents.h>

status_t HeadlessDesktop::WantAccessibility(int32 token)
{
	std::shared_ptr<WindowAccessibility> accessibility;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto found = fWindows.find(token);
		if (found == fWindows.end() || found->second.description.accessibility == nullptr)
			return B_BAD_VALUE;
		// The shared pointer keeps the accessibility object alive once fMutex is released, even if
		// the window's entry goes away meanwhile.
		accessibility = found->second.description.accessibility;
	}
	// Set before the request is posted, so the flag is already up when the window handles the
	// message.
	accessibility->wanted.store(true);
	std::vector<Post> posts;
	posts.push_back({token, BMessage(kDesktopAccessibilityRequest)});
	Send(posts);
	return B_OK;
}

std::shared_ptr<const AccessibleTree> HeadlessDesktop::AccessibilityTree(int32 token)
{
	std::shared_ptr<WindowAccessibility> accessibility;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto found = fWindows.find(token);
		if (found == fWindows.end() || found->second.description.accessibility == nullptr)
			return nullptr;
		accessibility = found->second.description.accessibility;
	}
	// Reads the tree outside fMutex, through the reference taken above; a null result can also
	// mean an unknown token.
	return published_tree(*accessibility);
}

status_t HeadlessDesktop::PerformAccessibleAction(
    int32 token, int64 element, const std::string& action)
{
	{
		std::lock_guard<std::mutex> lock(fMutex);
		// Only the window is checked here, not the element or action. B_OK therefore means the
		// request was handed to Send, not that the action was done.
		if (fWindows.count(token) == 0)
			return B_BAD_VALUE;
	}
	BMessage message(kDesktopAccessibleAction);
	message.AddInt64("element", element);
	message.AddString("action", action);
	std::vector<Post> posts;
	posts.push_back({token, std::move(message)});
	Send(posts);
	return B_OK;
}

void HeadlessDesktop::AccessibilityChanged(int32)
{
	// Counts changes across all windows, ignoring the token; the atomic add needs no fMutex.
	fAccessibilityChanges.fetch_add(1);
}

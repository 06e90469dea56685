/*
 * Forwards both calls to the current Desktop with the stored kind; B_OK means the desktop was
 * asked, not that the work is finished.
 */
#include "Clipboard.h"

status_t BClipboard::Commit(const BMessage& data) const
{
	Desktop* desktop = Desktop::Current();
	if (desktop == nullptr)
		return B_NO_INIT;
	desktop->SetClipboardData(fKind, data);
	return B_OK;
}

status_t BClipboard::RequestData(const BMessenger& target, const BMessage& reply) const
{
	Desktop* desktop = Desktop::Current();
	if (desktop == nullptr)
		return B_NO_INIT;
	desktop->RequestClipboardData(fKind, target, reply);
	return B_OK;
}

/*
 * Translates system error numbers into the kit's status codes, and status codes into fixed English
 * text. The two switches are independent: a failing call's errno goes through the first, and the
 * resulting status can go through the second for display. Both accept any integer and fall back to
 * a general answer for values they do not list.
 */
#include <Errors.h>

#include <cerrno>

// Takes the error as an argument and does not touch errno itself, so the caller must pass errno
// before another call can overwrite it.
int32_t status_from_errno(int error)
{
	switch (error) {
	case 0:
		return B_OK;
	case ENOMEM:
		return B_NO_MEMORY;
	case EIO:
		return B_IO_ERROR;
	// Several errors may share one status, here and for the descriptor limits below, so the
	// original errno cannot be recovered from the result.
	case EACCES:
	case EPERM:
		return B_PERMISSION_DENIED;
	case EINVAL:
		return B_BAD_VALUE;
	case ETIMEDOUT:
		return B_TIMED_OUT;
	case EINTR:
		return B_INTERRUPTED;
	// On Linux EWOULDBLOCK has the same value as EAGAIN, so it lands here too; a case of its own
	// would be a duplicate and not compile.
	case EAGAIN:
		return B_WOULD_BLOCK;
	case ECANCELED:
		return B_CANCELED;
	case EBUSY:
		return B_BUSY;
	case ENOTSUP:
		return B_NOT_SUPPORTED;
	case EEXIST:
		return B_FILE_EXISTS;
	case ENOENT:
		return B_ENTRY_NOT_FOUND;
	case ENAMETOOLONG:
		return B_NAME_TOO_LONG;
	case ENOTDIR:
		return B_NOT_A_DIRECTORY;
	case ENOTEMPTY:
		return B_DIRECTORY_NOT_EMPTY;
	case ENOSPC:
		return B_DEVICE_FULL;
	case EROFS:
		return B_READ_ONLY_DEVICE;
	case EISDIR:
		return B_IS_A_DIRECTORY;
	case EMFILE:
	case ENFILE:
		return B_NO_MORE_FDS;
	case EXDEV:
		return B_CROSS_DEVICE_LINK;
	case ELOOP:
		return B_LINK_LIMIT;
	case EPIPE:
		return B_BUSTED_PIPE;
	case EFBIG:
		return B_FILE_TOO_LARGE;
	case EBADF:
		return B_FILE_ERROR;
	// An unlisted error still counts as a failure: EDOM, for example, gives B_ERROR, which reads
	// "General error" below.
	default:
		return B_ERROR;
	}
}

// The results are string literals: never null, valid for the whole run, and not to be freed or
// changed.
const char* strerror_status(int32_t status)
{
	switch (status) {
	case B_OK:
		return "No error";
	case B_ERROR:
		return "General error";
	case B_NO_MEMORY:
		return "Out of memory";
	case B_IO_ERROR:
		return "I/O error";
	case B_PERMISSION_DENIED:
		return "Permission denied";
	case B_BAD_INDEX:
		return "Index out of range";
	case B_BAD_TYPE:
		return "Bad type";
	case B_BAD_VALUE:
		return "Invalid argument";
	case B_MISMATCHED_VALUES:
		return "Mismatched values";
	case B_NAME_NOT_FOUND:
		return "Name not found";
	case B_NAME_IN_USE:
		return "Name in use";
	case B_TIMED_OUT:
		return "Operation timed out";
	case B_INTERRUPTED:
		return "Interrupted";
	case B_WOULD_BLOCK:
		return "Operation would block";
	case B_CANCELED:
		return "Operation canceled";
	case B_NO_INIT:
		return "Not initialized";
	case B_BUSY:
		return "Busy";
	case B_NOT_ALLOWED:
		return "Operation not allowed";
	case B_BAD_DATA:
		return "Bad data";
	case B_DONT_DO_THAT:
		return "Do not do that";
	case B_NOT_SUPPORTED:
		return "Not supported";
	case B_BAD_PORT_ID:
		return "Bad port ID";
	case B_BAD_THREAD_ID:
		return "Bad thread ID";
	case B_BAD_THREAD_STATE:
		return "Bad thread state";
	case B_BAD_REPLY:
		return "Bad reply";
	case B_DUPLICATE_REPLY:
		return "Duplicate reply";
	case B_MESSAGE_TO_SELF:
		return "Message sent to self";
	case B_BAD_HANDLER:
		return "Bad handler";
	case B_ALREADY_RUNNING:
		return "Already running";
	case B_LAUNCH_FAILED:
		return "Launch failed";
	case B_FILE_ERROR:
		return "File error";
	case B_FILE_EXISTS:
		return "File exists";
	case B_ENTRY_NOT_FOUND:
		return "No such file or directory";
	case B_NAME_TOO_LONG:
		return "Name too long";
	case B_NOT_A_DIRECTORY:
		return "Not a directory";
	case B_DIRECTORY_NOT_EMPTY:
		return "Directory not empty";
	case B_DEVICE_FULL:
		return "No space left on device";
	case B_READ_ONLY_DEVICE:
		return "Read-only file system";
	case B_IS_A_DIRECTORY:
		return "Is a directory";
	case B_NO_MORE_FDS:
		return "Too many open files";
	case B_CROSS_DEVICE_LINK:
		return "Cross-device link";
	case B_LINK_LIMIT:
		return "Too many symbolic links";
	case B_BUSTED_PIPE:
		return "Broken pipe";
	case B_UNSUPPORTED:
		return "Unsupported";
	case B_FILE_TOO_LARGE:
		return "File too large";
	// Reached by positive values and unlisted codes alike, so callers can print the result
	// unchecked.
	default:
		return "Unknown error";
	}
}

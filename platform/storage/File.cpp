/*
 * Wraps one descriptor for a regular file, with the open mode and a status that gate the
 * operations on it. SetTo closes the old file, opens and checks the new node, and stores the
 * descriptor only when every step has passed. The transfer methods check the status, then the
 * access mode, and return a byte count or an error code in the same value.
 */
#include <File.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SetTo refuses a mode that has bits outside this set with B_BAD_VALUE.
constexpr uint32 kKnownModes
    = B_ACCESS_MODE_MASK | B_CREATE_FILE | B_ERASE_FILE | B_FAIL_IF_EXISTS | B_OPEN_AT_END;

} // namespace

BFile::BFile() : fFd(-1), fMode(0), fStatus(B_NO_INIT)
{
}

BFile::BFile(const char* path, uint32 openMode) : BFile()
{
	SetTo(path, openMode);
}

BFile::~BFile()
{
	Unset();
}

status_t BFile::InitCheck() const
{
	return fStatus;
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	if (path == nullptr || path[0] == '\0' || (openMode & ~kKnownModes) != 0)
		return fStatus = B_BAD_VALUE;

	int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
	switch (openMode & B_ACCESS_MODE_MASK) {
	case B_READ_ONLY:
		flags |= O_RDONLY;
		break;
	case B_WRITE_ONLY:
		flags |= O_WRONLY;
		break;
	case B_READ_WRITE:
		flags |= O_RDWR;
		break;
	default:
		return fStatus = B_BAD_VALUE;
	}
	if (openMode & B_CREATE_FILE) {
		flags |= O_CREAT;
		// B_FAIL_IF_EXISTS has no effect without B_CREATE_FILE.
		if (openMode & B_FAIL_IF_EXISTS)
			flags |= O_EXCL;
	}
	if (openMode & B_OPEN_AT_END)
		flags |= O_APPEND;

	// Truncation waits until the node is known to be a regular file, so that
	// a refused node is never changed. O_NONBLOCK keeps a FIFO from blocking
	// the open; it is cleared once the node has been checked.
	int fd;
	do
		fd = open(path, flags, 0666);
	while (fd < 0 && errno == EINTR);
	if (fd < 0)
		return fStatus = status_from_errno(errno);

	// Each step in turn, the first that fails giving the result; the failing
	// calls' branches read alike but report their own errno.
	struct stat info;
	// F_SETFL gets at most O_APPEND, which drops O_NONBLOCK but keeps appending. B_ERASE_FILE is
	// passed over for a read-only open, as ftruncate needs a writable descriptor.
	status_t result = B_OK;
	if (fstat(fd, &info) != 0)
		result = status_from_errno(errno); // NOLINT(bugprone-branch-clone): see above
	else if (S_ISDIR(info.st_mode))
		result = B_IS_A_DIRECTORY;
	else if (!S_ISREG(info.st_mode))
		result = B_NOT_ALLOWED;
	else if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0)
		result = status_from_errno(errno);
	else if ((openMode & B_ERASE_FILE) && (openMode & B_ACCESS_MODE_MASK) != B_READ_ONLY
	    && ftruncate(fd, 0) != 0)
		result = status_from_errno(errno);
	if (result != B_OK) {
		close(fd);
		return fStatus = result;
	}

	fFd = fd;
	fMode = openMode;
	return fStatus = B_OK;
}

void BFile::Unset()
{
	if (fFd >= 0)
		close(fFd);
	// With -1 here a second Unset, or the destructor after it, does not close a descriptor number
	// that may by then belong to another file.
	fFd = -1;
	fMode = 0;
	fStatus = B_NO_INIT;
}

bool BFile::IsReadable() const
{
	return fStatus == B_OK && (fMode & B_ACCESS_MODE_MASK) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
	return fStatus == B_OK && (fMode & B_ACCESS_MODE_MASK) != B_READ_ONLY;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_PERMISSION_DENIED;
	ssize_t result;
	// One read may give less than asked: with 30 bytes left, a request for 100 returns 30 and the
	// next returns 0.
	do
		result = read(fFd, buffer, size);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_PERMISSION_DENIED;
	ssize_t result;
	// With B_OPEN_AT_END the kernel moves to the end of the file before writing. A short count is
	// returned as it is, and the caller has to go on with the rest.
	do
		result = write(fFd, buffer, size);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsReadable())
		return B_PERMISSION_DENIED;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t result;
	// pread leaves the file position alone, so this can be mixed with Read.
	do
		result = pread(fFd, buffer, size, position);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_PERMISSION_DENIED;
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t result;
	do
		result = pwrite(fFd, buffer, size, position);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (fStatus != B_OK)
		return fStatus;
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	// A position past the end is accepted; the file grows only when something is written there.
	off_t result = lseek(fFd, position, int(seekMode));
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const
{
	if (fStatus != B_OK)
		return fStatus;
	off_t result = lseek(fFd, 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	struct stat info;
	if (fstat(fFd, &info) != 0)
		return status_from_errno(errno);
	*size = info.st_size;
	return B_OK;
}

status_t BFile::SetSize(off_t size)
{
	if (fStatus != B_OK)
		return fStatus;
	if (!IsWritable())
		return B_PERMISSION_DENIED;
	if (size < 0)
		return B_BAD_VALUE;
	// The file position stays put: after a cut from 100 to 10 bytes at position 80, a Write
	// without B_OPEN_AT_END starts at 80 and the gap reads as zeros.
	return ftruncate(fFd, size) == 0 ? B_OK : status_from_errno(errno);
}

status_t BFile::Sync()
{
	if (fStatus != B_OK)
		return fStatus;
	return fsync(fFd) == 0 ? B_OK : status_from_errno(errno);
}

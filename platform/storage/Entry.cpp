/*
 * Keeps a path together with the status of the last SetTo. SetTo builds the path, passes it
 * through ResolveLinks when asked to traverse, and checks the parent directory before storing
 * anything. Later operations on the entry need fStatus to be B_OK, and they look at it with lstat,
 * so a link is seen as itself.
 */
#include <Entry.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Follows symbolic links at the path until it names something that is not a
// link (or nothing). Relative link targets are taken from the link's directory.
status_t ResolveLinks(BPath& path)
{
	// Each pass replaces the path by one link's target, so a loop such as a to b to a uses up the
	// 40 passes and gives B_LINK_LIMIT.
	for (int hops = 0; hops < 40; hops++) {
		struct stat info;
		if (lstat(path.Path(), &info) != 0)
			return status_from_errno(errno);
		if (!S_ISLNK(info.st_mode))
			return B_OK;

		std::string target(B_PATH_NAME_LENGTH, '\0');
		ssize_t length = readlink(path.Path(), target.data(), target.size());
		if (length < 0)
			return status_from_errno(errno);
		// readlink cuts a long target without an error, so a full buffer is taken as a cut one.
		if (size_t(length) >= target.size())
			return B_NAME_TOO_LONG;
		target.resize(size_t(length));

		BPath next;
		if (target.empty())
			return B_ENTRY_NOT_FOUND;
		if (target[0] == '/')
			next.SetTo(target.c_str(), nullptr, true);
		else {
			BPath directory;
			// A link /a/x holding c leads to /a/c, whatever the working directory is.
			path.GetParent(&directory);
			next.SetTo(directory.Path(), target.c_str(), true);
		}
		if (next.InitCheck() != B_OK)
			return next.InitCheck();
		path = next;
	}
	return B_LINK_LIMIT;
}

} // namespace

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT)
{
	SetTo(path, traverse);
}

BEntry::~BEntry() = default;

status_t BEntry::InitCheck() const
{
	return fStatus;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	BPath full(path);
	if (full.InitCheck() != B_OK)
		return fStatus = full.InitCheck();

	if (traverse) {
		status_t resolved = ResolveLinks(full);
		if (resolved != B_OK)
			return fStatus = resolved;
	}

	BPath directory;
	if (full.GetParent(&directory) == B_OK) {
		struct stat info;
		if (stat(directory.Path(), &info) != 0)
			return fStatus = status_from_errno(errno);
		if (!S_ISDIR(info.st_mode))
			return fStatus = B_NOT_A_DIRECTORY;
	}

	// Reached only on success; a failed SetTo leaves an empty path and the error in fStatus.
	fPath = full;
	return fStatus = B_OK;
}

void BEntry::Unset()
{
	fPath.Unset();
	fStatus = B_NO_INIT;
}

bool BEntry::Exists() const
{
	struct stat info;
	return fStatus == B_OK && lstat(fPath.Path(), &info) == 0;
}

bool BEntry::IsSymLink() const
{
	struct stat info;
	return fStatus == B_OK && lstat(fPath.Path(), &info) == 0 && S_ISLNK(info.st_mode);
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK) {
		path->Unset();
		return fStatus;
	}
	*path = fPath;
	return B_OK;
}

status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	struct stat info;
	if (lstat(fPath.Path(), &info) != 0)
		return status_from_errno(errno);
	// lstat reports a link to a directory as a link, so it is unlinked; rmdir fails for a
	// directory that still has entries.
	int result = S_ISDIR(info.st_mode) ? rmdir(fPath.Path()) : unlink(fPath.Path());
	return result == 0 ? B_OK : status_from_errno(errno);
}

status_t BEntry::Rename(const char* path, bool clobber)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;

	BPath destination;
	if (path[0] == '/')
		destination.SetTo(path);
	else {
		BPath directory;
		fPath.GetParent(&directory);
		destination.SetTo(directory.Path(), path);
	}
	if (destination.InitCheck() != B_OK)
		return destination.InitCheck();

	// Without clobber the kernel tests and renames in one step, so no file can appear at the
	// destination between a check and the move.
	int result = renameat2(
	    AT_FDCWD, fPath.Path(), AT_FDCWD, destination.Path(), clobber ? 0 : RENAME_NOREPLACE);
	if (result != 0 && !clobber && (errno == EINVAL || errno == ENOSYS)) {
		// A file system without no-replace renames: a hard link fails when the
		// destination exists, and the old name is dropped after it.
		struct stat info;
		// Directories cannot be hard-linked, so they keep the rename's error.
		if (lstat(fPath.Path(), &info) == 0 && !S_ISDIR(info.st_mode)) {
			result = link(fPath.Path(), destination.Path());
			if (result == 0)
				unlink(fPath.Path());
		}
	}
	if (result != 0)
		return errno == EEXIST ? B_FILE_EXISTS : status_from_errno(errno);
	fPath = destination;
	return B_OK;
}

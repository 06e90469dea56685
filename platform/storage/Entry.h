// BEntry: a named place in the file system, which may or may not hold a file.
//
// Model: the entry keeps the absolute path it was set to and looks at the file
// system only when asked (Exists, Remove, Rename), so it never holds a
// descriptor. Setting an entry needs its directory to exist; the entry itself
// may be missing. Without traversal a symbolic link is the entry itself:
// Remove takes away the link and leaves its target alone. Used by one thread
// at a time.
#pragma once

#include <Path.h>
#include <StorageDefs.h>

class BEntry {
public:
	explicit BEntry(const char* path, bool traverse = false);
	BEntry(const BEntry& other) = default;
	BEntry& operator=(const BEntry& other) = default;
	virtual ~BEntry();

	status_t InitCheck() const;
	// With traverse, a symbolic link at the path is followed to the entry it
	// names (B_LINK_LIMIT for a loop, B_ENTRY_NOT_FOUND for a dangling link).
	status_t SetTo(const char* path, bool traverse = false);
	void Unset();

	bool Exists() const;
	bool IsSymLink() const;

	status_t GetPath(BPath* path) const;

	// Removes the entry: a file or link is unlinked, an empty directory removed.
	status_t Remove();
	// Moves the entry; a relative path is taken from the entry's directory.
	// Without clobber an existing destination gives B_FILE_EXISTS. On success
	// the entry names its new place.
	status_t Rename(const char* path, bool clobber = false);

private:
	BPath fPath;
	status_t fStatus;
};

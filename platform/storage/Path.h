// BPath: an absolute path held as a string.
//
// Model: a plain value, copied freely and used by one thread at a time. It
// never touches the file system except to learn the current directory when it
// is given a relative path. Any failing SetTo or Append leaves the object
// unset (InitCheck gives the error, Path() is null), so a failed step can
// never leave a half-built path that points somewhere else. Normalising is
// lexical: "." and empty components are dropped and ".." takes away the
// component before it; symbolic links are not resolved. A path that holds
// ".", "..", "//" or a trailing "/" is always normalised.
#pragma once

#include <StorageDefs.h>

#include <string>

class BPath {
public:
	BPath();
	explicit BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
	BPath(const BPath& other) = default;
	BPath& operator=(const BPath& other) = default;
	virtual ~BPath();

	status_t InitCheck() const;

	status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
	void Unset();

	// Appends a relative path; an absolute one gives B_BAD_VALUE.
	status_t Append(const char* path, bool normalize = false);

	// Null when the object is unset.
	const char* Path() const;
	// The last component; "" for "/"; null when unset.
	const char* Leaf() const;
	// B_ENTRY_NOT_FOUND for "/".
	status_t GetParent(BPath* parent) const;

private:
	status_t fStatus;
	std::string fPath;
};

// Kit-private: creating directories on the way to a file, and replacing a
// file's whole content atomically.
//
// Model: each call does its whole job on the calling thread and keeps no
// state. replace_file_atomically writes a new file beside the old one and
// renames it over it, so at every moment the path names either the old
// complete file or the new complete one; on any failure before the rename the
// temporary file is removed and the old file is left exactly as it was.
#pragma once

#include <SupportDefs.h>

#include <functional>
#include <string>
#include <sys/types.h>

struct AtomicWriteOptions {
	// Mode of the new file, set exactly (the umask does not apply).
	mode_t mode = 0600;
	// Mode of each directory created on the way to the file.
	mode_t directoryMode = 0700;
	// Names the temporary file for each attempt (attempt counts from 0); by
	// default a random name derived from the leaf. A name already taken, even
	// by a dangling symbolic link, is never opened: the next attempt runs.
	std::function<std::string(const std::string& leaf, int attempt)> temporaryName;
	int maxAttempts = 64;
};

// Creates every missing directory of an absolute path with the given mode.
// An existing component that is not a directory (or a link to one) gives
// B_NOT_A_DIRECTORY.
status_t create_directories(const char* path, mode_t mode);

// Replaces the file at the absolute path with size bytes of data: creates
// missing directories, writes a temporary file in the same directory
// (exclusively, never through a link), flushes it to the device, renames it
// over the path and flushes the directory. A symbolic link at the path is
// replaced, not followed.
status_t replace_file_atomically(
    const char* path, const void* data, size_t size, const AtomicWriteOptions& options = {});

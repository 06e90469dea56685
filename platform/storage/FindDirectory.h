// find_directory: where the platform's well-known directories are.
//
// Both settings directories are the user's configuration directory of the XDG
// base-directory rules: $XDG_CONFIG_HOME when it is an absolute path, else
// $HOME/.config. HOME comes from the environment, or from the password
// database when it is not set at all; a HOME that is set but empty or
// relative is unusable and gives B_ENTRY_NOT_FOUND. The lookup does not need
// the directory to exist; with createIt, missing directories are created with
// mode 0700. Safe to call from any thread as long as no thread changes the
// environment meanwhile.
#pragma once

#include <SupportDefs.h>

class BPath;

enum directory_which {
	B_COMMON_SETTINGS_DIRECTORY = 2010,
	B_USER_SETTINGS_DIRECTORY = 3010,
};

// The volume is accepted for the platform's signature and ignored: there is
// one file system tree.
status_t find_directory(
    directory_which which, BPath* path, bool createIt = false, void* volume = nullptr);

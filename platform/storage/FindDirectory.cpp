#include <FindDirectory.h>

#include <AtomicFile.h>
#include <Path.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// The user's configuration directory of the XDG base-directory rules.
status_t ConfigurationDirectory(std::string* directory)
{
	const char* configHome = getenv("XDG_CONFIG_HOME");
	if (configHome != nullptr && configHome[0] == '/') {
		*directory = configHome;
		return B_OK;
	}

	// A HOME that is set is the user's choice: an empty or relative one is
	// refused rather than replaced by the password database's entry.
	const char* home = getenv("HOME");
	std::string homeDirectory;
	if (home != nullptr)
		homeDirectory = home;
	else {
		std::vector<char> buffer(16384);
		struct passwd entry;
		struct passwd* found = nullptr;
		if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0
		    && found != nullptr && found->pw_dir != nullptr)
			homeDirectory = found->pw_dir;
	}
	if (homeDirectory.empty() || homeDirectory[0] != '/')
		return B_ENTRY_NOT_FOUND;
	*directory = homeDirectory + "/.config";
	return B_OK;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, void* volume)
{
	if (path == nullptr)
		return B_BAD_VALUE;

	std::string directory;
	status_t result;
	switch (which) {
	case B_COMMON_SETTINGS_DIRECTORY:
	case B_USER_SETTINGS_DIRECTORY:
		result = ConfigurationDirectory(&directory);
		break;
	default:
		result = B_BAD_VALUE;
		break;
	}
	if (result == B_OK)
		result = path->SetTo(directory.c_str());
	if (result == B_OK && createIt)
		result = create_directories(path->Path(), 0700);
	if (result != B_OK)
		path->Unset();
	return result;
}

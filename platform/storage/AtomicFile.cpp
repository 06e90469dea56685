#include <AtomicFile.h>

#include <Path.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RandomTemporaryName(const std::string& leaf, int attempt)
{
	uint64 bits = 0;
	if (getrandom(&bits, sizeof(bits), GRND_NONBLOCK) != ssize_t(sizeof(bits))) {
		// Without the kernel's generator the name still has to differ between
		// processes, calls and attempts; exclusive creation keeps it safe.
		static std::atomic<uint64> counter {0};
		auto now = std::chrono::steady_clock::now().time_since_epoch().count();
		bits = uint64(now) * 0x9E3779B97F4A7C15ull ^ (uint64(getpid()) << 32) ^ counter.fetch_add(1)
		    ^ uint64(attempt);
	}
	char suffix[17];
	snprintf(suffix, sizeof(suffix), "%016llx", static_cast<unsigned long long>(bits));
	// The leaf is cut so that the whole name stays within one name's length.
	return "." + leaf.substr(0, 200) + ".tmp-" + suffix;
}

// Temporary files of earlier saves that died before their rename (a crash,
// a kill) are of no use to anyone: removed once a save has succeeded. Only
// regular files of ours that bear the temporary name of this leaf go.
void RemoveStaleTemporaries(int directoryFd, const std::string& leaf)
{
	const std::string prefix = "." + leaf.substr(0, 200) + ".tmp-";
	int fd = dup(directoryFd);
	if (fd < 0)
		return;
	DIR* directory = fdopendir(fd);
	if (directory == nullptr) {
		close(fd);
		return;
	}
	rewinddir(directory);
	while (dirent* entry = readdir(directory)) {
		const std::string name = entry->d_name;
		if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0
		    || name.find_first_not_of("0123456789abcdef", prefix.size()) != std::string::npos)
			continue;
		struct stat info;
		if (fstatat(directoryFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0
		    && S_ISREG(info.st_mode) && info.st_uid == geteuid())
			unlinkat(directoryFd, name.c_str(), 0);
	}
	closedir(directory);
}

status_t WriteAll(int fd, const char* data, size_t size)
{
	while (size > 0) {
		ssize_t written = write(fd, data, size);
		if (written < 0) {
			if (errno == EINTR)
				continue;
			return status_from_errno(errno);
		}
		if (written == 0)
			return B_IO_ERROR;
		data += written;
		size -= size_t(written);
	}
	return B_OK;
}

class Descriptor {
public:
	explicit Descriptor(int fd = -1) : fFd(fd) { }
	Descriptor(const Descriptor&) = delete;
	Descriptor& operator=(const Descriptor&) = delete;
	~Descriptor()
	{
		if (fFd >= 0)
			close(fFd);
	}
	int Get() const { return fFd; }
	void Reset(int fd)
	{
		if (fFd >= 0)
			close(fFd);
		fFd = fd;
	}
	// Closes now and reports the close's outcome, which for a written file
	// can be the first sign of a failed write.
	status_t Close()
	{
		int fd = fFd;
		fFd = -1;
		return close(fd) == 0 ? B_OK : status_from_errno(errno);
	}

private:
	int fFd;
};

} // namespace

status_t create_directories(const char* path, mode_t mode)
{
	if (path == nullptr || path[0] != '/')
		return B_BAD_VALUE;
	std::string full(path);
	size_t position = 0;
	while (position != std::string::npos) {
		position = full.find('/', position + 1);
		std::string prefix = full.substr(0, position);
		if (prefix.empty() || prefix == "/")
			continue;
		if (mkdir(prefix.c_str(), mode) == 0) {
			// mkdir applies the umask; the directory gets exactly the mode.
			if (chmod(prefix.c_str(), mode) != 0)
				return status_from_errno(errno);
			continue;
		}
		if (errno != EEXIST)
			return status_from_errno(errno);
		struct stat info;
		if (stat(prefix.c_str(), &info) != 0)
			return status_from_errno(errno);
		if (!S_ISDIR(info.st_mode))
			return B_NOT_A_DIRECTORY;
	}
	return B_OK;
}

status_t replace_file_atomically(
    const char* path, const void* data, size_t size, const AtomicWriteOptions& options)
{
	if (path == nullptr || path[0] != '/' || (data == nullptr && size > 0))
		return B_BAD_VALUE;
	BPath target(path);
	if (target.InitCheck() != B_OK)
		return target.InitCheck();
	BPath directory;
	if (target.GetParent(&directory) != B_OK)
		return B_IS_A_DIRECTORY;
	std::string leaf = target.Leaf();

	status_t result = create_directories(directory.Path(), options.directoryMode);
	if (result != B_OK)
		return result;

	Descriptor directoryFd(open(directory.Path(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (directoryFd.Get() < 0)
		return status_from_errno(errno);

	std::string temporary;
	Descriptor fileFd;
	for (int attempt = 0; attempt < options.maxAttempts; attempt++) {
		temporary = options.temporaryName ? options.temporaryName(leaf, attempt)
		                                  : RandomTemporaryName(leaf, attempt);
		if (temporary.empty() || temporary.find('/') != std::string::npos || temporary == leaf)
			return B_BAD_VALUE;
		int fd = openat(directoryFd.Get(), temporary.c_str(),
		    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, options.mode);
		if (fd >= 0) {
			fileFd.Reset(fd);
			break;
		}
		if (errno != EEXIST && errno != EINTR)
			return status_from_errno(errno);
	}
	if (fileFd.Get() < 0)
		return B_FILE_EXISTS;

	result = fchmod(fileFd.Get(), options.mode) == 0 ? B_OK : status_from_errno(errno);
	if (result == B_OK)
		result = WriteAll(fileFd.Get(), static_cast<const char*>(data), size);
	if (result == B_OK && fsync(fileFd.Get()) != 0)
		result = status_from_errno(errno);
	status_t closed = fileFd.Close();
	if (result == B_OK)
		result = closed;
	if (result == B_OK
	    && renameat(directoryFd.Get(), temporary.c_str(), directoryFd.Get(), leaf.c_str()) != 0)
		result = status_from_errno(errno);
	if (result != B_OK) {
		unlinkat(directoryFd.Get(), temporary.c_str(), 0);
		return result;
	}

	RemoveStaleTemporaries(directoryFd.Get(), leaf);
	// The new file is in place; flushing the directory makes the rename itself
	// survive a crash. File systems that cannot flush a directory say EINVAL.
	if (fsync(directoryFd.Get()) != 0 && errno != EINVAL)
		return status_from_errno(errno);
	return B_OK;
}

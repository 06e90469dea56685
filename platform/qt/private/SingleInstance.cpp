#include "SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char kActivateRequest[] = "activate\n";

bool IsPrivateDirectory(const std::string& path)
{
	struct stat info { };
	if (lstat(path.c_str(), &info) != 0)
		return false;
	return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

std::string EnsurePrivateDirectory(const std::string& path)
{
	if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
		return {};
	return IsPrivateDirectory(path) ? path : std::string();
}

bool FillAddress(const std::string& path, sockaddr_un* address)
{
	std::memset(address, 0, sizeof(*address));
	address->sun_family = AF_UNIX;
	if (path.size() >= sizeof(address->sun_path))
		return false;
	std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

void SleepMillis(int millis)
{
	timespec wait {0, long(millis) * 1000000};
	nanosleep(&wait, nullptr);
}

// Tells the running instance to come to the front. It may have taken the lock
// an instant ago and not be listening yet, so connecting is retried briefly.
// The socket does not block: an instance that has stopped accepting (hung, or
// a child it forked that holds its socket) fills its queue, and a blocking
// connect would then wait for ever; this one gives up after two seconds.
void SendActivation(const std::string& socketPath)
{
	sockaddr_un address {};
	if (!FillAddress(socketPath, &address))
		return;
	for (int attempt = 0; attempt < 40; attempt++) {
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
		if (fd < 0)
			return;
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
			ssize_t ignored = write(fd, kActivateRequest, sizeof(kActivateRequest) - 1);
			(void)ignored;
			close(fd);
			return;
		}
		close(fd);
		SleepMillis(50);
	}
}

} // namespace

SingleInstance::SingleInstance(std::string directory) : fDirectory(std::move(directory))
{
}

SingleInstance::~SingleInstance()
{
	if (fListenFd >= 0)
		close(fListenFd);
	if (fLockFd >= 0)
		close(fLockFd);
}

std::string SingleInstance::PrivateDirectory()
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != nullptr && runtime[0] == '/' && IsPrivateDirectory(runtime)) {
		std::string path = EnsurePrivateDirectory(std::string(runtime) + "/clipfen");
		if (!path.empty())
			return path;
	}
	return EnsurePrivateDirectory("/tmp/clipfen-" + std::to_string(getuid()));
}

std::string SingleInstance::FileNameFor(const std::string& signature)
{
	std::string name;
	for (char c : signature) {
		bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
		    || c == '.' || c == '-' || c == '_';
		name += safe ? c : '_';
	}
	if (name.empty() || name[0] == '.')
		name.insert(0, "_");
	return name.substr(0, 64);
}

SingleInstance::Outcome SingleInstance::Claim(const std::string& signature)
{
	if (fLockFd >= 0)
		return Outcome::Primary;
	std::string directory = fDirectory.empty() ? PrivateDirectory() : fDirectory;
	if (directory.empty())
		return Outcome::Unavailable;
	std::string base = directory + "/" + FileNameFor(signature);
	std::string socketPath = base + ".socket";

	int lockFd = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (lockFd < 0)
		return Outcome::Unavailable;
	if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
		bool heldElsewhere = errno == EWOULDBLOCK;
		close(lockFd);
		if (!heldElsewhere)
			return Outcome::Unavailable;
		SendActivation(socketPath);
		return Outcome::Secondary;
	}
	fLockFd = lockFd;

	// Holding the lock, any socket file left is a dead instance's.
	sockaddr_un address {};
	if (!FillAddress(socketPath, &address))
		return Outcome::Primary;
	unlink(socketPath.c_str());
	int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (listenFd < 0)
		return Outcome::Primary;
	if (bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
	    || listen(listenFd, 4) != 0) {
		close(listenFd);
		return Outcome::Primary;
	}
	fListenFd = listenFd;
	return Outcome::Primary;
}

bool SingleInstance::AcceptActivationRequest()
{
	if (fListenFd < 0)
		return false;
	int client = accept4(fListenFd, nullptr, nullptr, SOCK_CLOEXEC);
	if (client < 0)
		return false;
	// Only this user can reach the private directory; still, a client that
	// says nothing for long gets no more than a short wait.
	char request[32] = {};
	size_t received = 0;
	while (received < sizeof(request) - 1) {
		pollfd wait {client, POLLIN, 0};
		if (poll(&wait, 1, 200) <= 0)
			break;
		ssize_t count = read(client, request + received, sizeof(request) - 1 - received);
		if (count <= 0)
			break;
		received += size_t(count);
		if (std::memchr(request, '\n', received) != nullptr)
			break;
	}
	close(client);
	return std::strncmp(request, kActivateRequest, sizeof(kActivateRequest) - 1) == 0;
}

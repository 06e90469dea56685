#include "SingleInstance.h"

#include <FindDirectory.h>
#include <Path.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr char kActivateRequest[] = "activate\n";
// "activate TOKEN\n": the second launch's activation token, which lets the
// running instance take the focus on Wayland (xdg-activation).
constexpr char kActivateWithToken[] = "activate ";
constexpr size_t kMaxTokenLength = 200;
// What a client may send, how long it may take, and how many are kept.
constexpr size_t kMaxRequestBytes = sizeof(kActivateWithToken) + kMaxTokenLength + 1;
constexpr int64 kClientMicroseconds = 1000000;
constexpr size_t kMaxClients = 4;

// A token is passed on only when it is plain printable ASCII.
bool IsPlainToken(const std::string& token)
{
	if (token.empty() || token.size() > kMaxTokenLength)
		return false;
	for (char c : token) {
		if (c <= ' ' || c > '~')
			return false;
	}
	return true;
}

std::string ActivationRequest()
{
	const char* token = getenv("XDG_ACTIVATION_TOKEN");
	if (token == nullptr || !IsPlainToken(token))
		return kActivateRequest;
	return std::string(kActivateWithToken) + token + "\n";
}

int64 MonotonicMicroseconds()
{
	timespec now {};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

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
	const std::string request = ActivationRequest();
	for (int attempt = 0; attempt < 40; attempt++) {
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
		if (fd < 0)
			return;
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
			ssize_t ignored = write(fd, request.data(), request.size());
			(void)ignored;
			close(fd);
			return;
		}
		close(fd);
		SleepMillis(50);
	}
}

} // namespace

SingleInstance::SingleInstance(std::string directory)
    : fLockDirectory(directory), fSocketDirectory(std::move(directory))
{
}

SingleInstance::SingleInstance(std::string lockDirectory, std::string socketDirectory)
    : fLockDirectory(std::move(lockDirectory)), fSocketDirectory(std::move(socketDirectory))
{
}

SingleInstance::~SingleInstance()
{
	for (const Client& client : fClients)
		close(client.fd);
	if (fPollFd >= 0)
		close(fPollFd);
	if (fListenFd >= 0)
		close(fListenFd);
	if (fEarlierLockFd >= 0)
		close(fEarlierLockFd);
	if (fLockFd >= 0)
		close(fLockFd);
}

std::string SingleInstance::PrivateDirectory(const std::string& temporary)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != nullptr && runtime[0] == '/' && IsPrivateDirectory(runtime)) {
		std::string path = EnsurePrivateDirectory(std::string(runtime) + "/clipfen");
		if (!path.empty())
			return path;
	}
	return EnsurePrivateDirectory(temporary + "/clipfen-" + std::to_string(getuid()));
}

std::string SingleInstance::LockDirectory()
{
	BPath path;
	if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true) != B_OK)
		return {};
	return path.Path();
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
	const std::string lockDirectory = fLockDirectory.empty() ? LockDirectory() : fLockDirectory;
	if (lockDirectory.empty())
		return Outcome::Unavailable;
	const std::string name = FileNameFor(signature);
	// A hidden name: the settings directory is the user's own, and holds
	// other programs' files too.
	int lockFd = open((lockDirectory + "/." + name + ".lock").c_str(),
	    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	if (lockFd < 0)
		return Outcome::Unavailable;
	std::string socketDirectory = fSocketDirectory.empty() ? PrivateDirectory() : fSocketDirectory;
	if (!IsPrivateDirectory(socketDirectory))
		socketDirectory.clear();
	const std::string socketPath
	    = socketDirectory.empty() ? std::string() : socketDirectory + "/" + name + ".socket";
	if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
		bool heldElsewhere = errno == EWOULDBLOCK;
		close(lockFd);
		if (!heldElsewhere)
			return Outcome::Unavailable;
		if (!socketPath.empty())
			SendActivation(socketPath);
		return Outcome::Secondary;
	}
	// Earlier versions locked a file beside the socket instead. Holding that
	// one too keeps one instance across an update: a running earlier version
	// is seen, and an earlier version started later sees this one.
	if (!socketDirectory.empty()) {
		int earlierFd = open((socketDirectory + "/" + name + ".lock").c_str(),
		    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
		if (earlierFd >= 0 && flock(earlierFd, LOCK_EX | LOCK_NB) != 0) {
			const bool heldElsewhere = errno == EWOULDBLOCK;
			close(earlierFd);
			earlierFd = -1;
			if (heldElsewhere) {
				close(lockFd);
				SendActivation(socketPath);
				return Outcome::Secondary;
			}
		}
		fEarlierLockFd = earlierFd;
	}
	fLockFd = lockFd;

	// Holding the lock, any socket file left is a dead instance's.
	sockaddr_un address {};
	if (socketPath.empty() || !FillAddress(socketPath, &address))
		return Outcome::Primary;
	unlink(socketPath.c_str());
	int listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
	if (listenFd < 0)
		return Outcome::Primary;
	int pollFd = epoll_create1(EPOLL_CLOEXEC);
	epoll_event interest {};
	interest.events = EPOLLIN;
	interest.data.fd = listenFd;
	if (pollFd < 0 || bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
	    || listen(listenFd, 4) != 0 || epoll_ctl(pollFd, EPOLL_CTL_ADD, listenFd, &interest) != 0) {
		if (pollFd >= 0)
			close(pollFd);
		close(listenFd);
		return Outcome::Primary;
	}
	fListenFd = listenFd;
	fPollFd = pollFd;
	return Outcome::Primary;
}

void SingleInstance::DropClient(size_t index)
{
	epoll_ctl(fPollFd, EPOLL_CTL_DEL, fClients[index].fd, nullptr);
	close(fClients[index].fd);
	fClients.erase(fClients.begin() + std::ptrdiff_t(index));
}

bool SingleInstance::AcceptActivationRequest()
{
	if (fListenFd < 0)
		return false;
	// Draining the epoll descriptor's own readiness is not needed: it is
	// level-triggered, and is ready again only while a member is.
	const int64 now = MonotonicMicroseconds();
	for (;;) {
		int client = accept4(fListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
		if (client < 0)
			break;
		if (fClients.size() >= kMaxClients)
			DropClient(0);
		epoll_event interest {};
		interest.events = EPOLLIN;
		interest.data.fd = client;
		if (epoll_ctl(fPollFd, EPOLL_CTL_ADD, client, &interest) != 0) {
			close(client);
			continue;
		}
		fClients.push_back(Client {client, {}, now + kClientMicroseconds});
	}

	bool activate = false;
	for (size_t i = fClients.size(); i-- > 0;) {
		Client& client = fClients[i];
		bool done = false;
		char buffer[kMaxRequestBytes + 1];
		for (;;) {
			ssize_t count = read(client.fd, buffer, sizeof(buffer));
			if (count < 0 && errno == EINTR)
				continue;
			if (count <= 0) {
				// EOF or an error ends the client; nothing there yet keeps it.
				done = count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
				break;
			}
			client.request.append(buffer, size_t(count));
			if (client.request.size() > kMaxRequestBytes
			    || client.request.find('\n') != std::string::npos) {
				done = true;
				break;
			}
		}
		if (!done && now < client.deadline)
			continue;
		if (client.request.rfind(kActivateRequest, 0) == 0) {
			activate = true;
			fActivationToken.clear();
		} else if (client.request.rfind(kActivateWithToken, 0) == 0) {
			const size_t end = client.request.find('\n');
			if (end != std::string::npos) {
				activate = true;
				const size_t start = sizeof(kActivateWithToken) - 1;
				std::string token = client.request.substr(start, end - start);
				fActivationToken = IsPlainToken(token) ? std::move(token) : std::string();
			}
		}
		DropClient(i);
	}
	return activate;
}

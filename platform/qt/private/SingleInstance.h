// One running instance per user and application signature.
//
// Model: the first process to Claim a signature holds an exclusive flock on a
// lock file in the user's settings directory (created 0700 when missing),
// which only this user can write, so the guard holds whatever other users
// leave elsewhere. A later process finds the lock taken and is told to stop;
// it first asks the running one to come to the front through a Unix domain
// socket in a per-user folder ($XDG_RUNTIME_DIR/clipfen, or
// /tmp/clipfen-<uid>), used only when that folder is a directory of this
// user's, mode 0700 and not a link; without one there is no raising, and the
// guard is the same. The lock earlier versions took beside the socket is held
// as well, so that one instance runs across an update. The lock is released
// by the kernel when the holder
// exits, however it exits, so a crash never blocks the next start; a stale
// socket file is replaced by the next holder. Used on one thread (Qt's);
// every socket is non-blocking and close-on-exec, and reading requests never
// waits for a client.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

class SingleInstance {
public:
	enum class Outcome : uint8 {
		Primary, // this process holds the lock and listens
		Secondary, // another instance runs; it was asked to activate
		Unavailable, // no private directory or lock: run without the guarantee
	};

	// `directory` overrides both the lock's and the socket's directory
	// (tests); the two-argument form overrides each on its own. A socket
	// directory is used only when it is private to this user.
	explicit SingleInstance(std::string directory = {});
	SingleInstance(std::string lockDirectory, std::string socketDirectory);
	~SingleInstance();
	SingleInstance(const SingleInstance&) = delete;
	SingleInstance& operator=(const SingleInstance&) = delete;

	Outcome Claim(const std::string& signature);

	// What a primary instance that listens watches for reading (new
	// connections and requests on them alike), or -1.
	int ListenFd() const { return fPollFd; }

	// Accepts the pending connections and reads what their clients have
	// sent, without waiting. A client that has sent its request, closed, or
	// sent more than a request holds is done with; one that takes longer than
	// a second is dropped at the next call, and only a few are kept at once.
	// True when a client asked for activation.
	bool AcceptActivationRequest();
	// The activation token (XDG_ACTIVATION_TOKEN) the second launch sent
	// with the last request it accepted; empty when none came.
	const std::string& ActivationToken() const { return fActivationToken; }

	// The per-user socket folder, created with mode 0700 if missing; empty
	// when it cannot be made or is not a private directory of this user.
	// `temporary` stands for /tmp (tests).
	static std::string PrivateDirectory(const std::string& temporary = "/tmp");
	// The directory of the lock: the user's settings directory, created with
	// mode 0700 if missing; empty without one.
	static std::string LockDirectory();
	// A file-name-safe form of a signature ("application/x-vnd.a" becomes
	// "application_x-vnd.a").
	static std::string FileNameFor(const std::string& signature);

private:
	struct Client {
		int fd;
		std::string request;
		int64 deadline; // CLOCK_MONOTONIC, microseconds
	};
	void DropClient(size_t index);

	std::string fLockDirectory;
	std::string fSocketDirectory;
	int fLockFd = -1;
	int fEarlierLockFd = -1; // the lock earlier versions take, beside the socket
	int fListenFd = -1;
	int fPollFd = -1; // epoll over the listening socket and the clients
	std::vector<Client> fClients;
	std::string fActivationToken;
};

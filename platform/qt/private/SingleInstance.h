// One running instance per user and application signature.
//
// Model: the first process to Claim a signature holds an exclusive flock on a
// lock file in a private per-user directory ($XDG_RUNTIME_DIR/clipfen, or
// /tmp/clipfen-<uid>, mode 0700, checked to be ours) and listens on a Unix
// domain socket beside it. A later process finds the lock taken, connects,
// sends "activate" and is told to stop. The lock is released by the kernel
// when the holder exits, however it exits, so a crash never blocks the next
// start; a stale socket file is replaced by the next holder. Used on one
// thread (Qt's); the listening socket is non-blocking and close-on-exec.
#pragma once

#include <SupportDefs.h>

#include <string>

class SingleInstance {
public:
	enum class Outcome : uint8 {
		Primary, // this process holds the lock and listens
		Secondary, // another instance runs; it was asked to activate
		Unavailable, // no private directory or lock: run without the guarantee
	};

	// `directory` overrides the per-user directory (tests).
	explicit SingleInstance(std::string directory = {});
	~SingleInstance();
	SingleInstance(const SingleInstance&) = delete;
	SingleInstance& operator=(const SingleInstance&) = delete;

	Outcome Claim(const std::string& signature);

	// The listening socket of a primary instance, or -1.
	int ListenFd() const { return fListenFd; }

	// Accepts one pending connection and reads its request (bounded in size
	// and time). True when it asked for activation.
	bool AcceptActivationRequest();

	// The per-user directory, created with mode 0700 if missing; empty when
	// it cannot be made or is not a private directory of this user.
	static std::string PrivateDirectory();
	// A file-name-safe form of a signature ("application/x-vnd.a" becomes
	// "application_x-vnd.a").
	static std::string FileNameFor(const std::string& signature);

private:
	std::string fDirectory;
	int fLockFd = -1;
	int fListenFd = -1;
};

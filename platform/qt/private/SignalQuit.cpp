/*
 * Hands a termination signal from its handler to ordinary code through gWriteFd, an atomic
 * descriptor. Install finishes the pipe and notifier before it sets the handlers. The destructor
 * restores the old dispositions first, then drops the notifier, then closes the pipe.
 */
#include "SignalQuit.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> kQuitSignals = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> gWriteFd {-1};
struct sigaction gPrevious[kQuitSignals.size()];

void OnQuitSignal(int)
{
	// write may change errno, which the interrupted code may be about to read.
	int savedErrno = errno;
	int fd = gWriteFd.load(std::memory_order_relaxed);
	if (fd >= 0) {
		char byte = 1;
		ssize_t ignored = write(fd, &byte, 1);
		(void)ignored;
	}
	errno = savedErrno;
}

} // namespace

SignalQuit::SignalQuit() = default;

SignalQuit::~SignalQuit()
{
	if (fInstalled) {
		for (size_t i = 0; i < kQuitSignals.size(); i++)
			sigaction(kQuitSignals[i], &gPrevious[i], nullptr);
		gWriteFd.store(-1);
	}
	fNotifier.reset();
	for (int fd : fPipe) {
		if (fd >= 0)
			close(fd);
	}
}

bool SignalQuit::Install(std::function<void()> onSignal)
{
	if (fInstalled || pipe2(fPipe, O_CLOEXEC | O_NONBLOCK) != 0)
		return false;
	fOnSignal = std::move(onSignal);
	fNotifier = std::make_unique<QSocketNotifier>(fPipe[0], QSocketNotifier::Read);
	QObject::connect(fNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
	gWriteFd.store(fPipe[1]);

	struct sigaction action { };
	action.sa_handler = OnQuitSignal;
	sigemptyset(&action.sa_mask);
	action.sa_flags = SA_RESTART;
	for (size_t i = 0; i < kQuitSignals.size(); i++)
		sigaction(kQuitSignals[i], &action, &gPrevious[i]);
	fInstalled = true;
	return true;
}

void SignalQuit::Drain()
{
	char buffer[64];
	// Three signals leave three bytes; one read takes them all and the next fails with EAGAIN, so
	// fOnSignal runs once.
	while (read(fPipe[0], buffer, sizeof(buffer)) > 0) { }
	if (fOnSignal)
		fOnSignal();
}

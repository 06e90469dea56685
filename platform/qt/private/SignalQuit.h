// Turns SIGTERM, SIGINT and SIGHUP into a call on Qt's thread.
//
// Model: the signal handler only writes one byte into a non-blocking pipe
// (async-signal-safe); a QSocketNotifier on the pipe's read end, living on
// Qt's thread, drains it and calls the handler given to Install there. One
// instance per process; the signals' previous dispositions are restored when
// it is destroyed.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class SignalQuit {
public:
	SignalQuit();
	~SignalQuit();
	SignalQuit(const SignalQuit&) = delete;
	SignalQuit& operator=(const SignalQuit&) = delete;

	// Call on Qt's thread. `onSignal` runs there once per burst of signals.
	bool Install(std::function<void()> onSignal);

private:
	void Drain();

	int fPipe[2] = {-1, -1};
	bool fInstalled = false;
	std::unique_ptr<QSocketNotifier> fNotifier;
	std::function<void()> fOnSignal;
};

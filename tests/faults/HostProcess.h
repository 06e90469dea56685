// The fault host (clipfen_fault_host) as a child process of a test: started
// with a schedule and a settings directory, read line by line from its
// standard output with deadlines, answered on its standard input, killed.
// Also reads the settings file the way the program does, through the kit.
#pragma once

#include <Rect.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

struct Clip {
	std::string text;
	BRect frame;
};

// The clippings of a settings file in order; nullopt when the file is absent
// or is not one whole message with "Total" and every F/S key below it.
std::optional<std::vector<Clip>> read_settings_clippings(const std::string& path);
// The clippings listed in the host's "restored N"/"state N" block.
std::vector<Clip> parse_clip_lines(const std::vector<std::string>& lines);
bool same_clippings(const std::vector<Clip>& a, const std::vector<Clip>& b);
std::string describe(const std::vector<Clip>& clips);
std::string read_bytes(const std::string& path);

class HostProcess {
public:
	HostProcess(const std::string& configHome, const std::vector<std::string>& steps);
	~HostProcess();
	HostProcess(const HostProcess&) = delete;
	HostProcess& operator=(const HostProcess&) = delete;

	pid_t Pid() const { return fPid; }
	// The next line, or nullopt at the end of output or at the deadline.
	std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
	// Reads lines until one starts with `prefix` (returned); the lines passed
	// on the way are appended to `skipped` when given.
	std::optional<std::string> WaitFor(const std::string& prefix, std::chrono::milliseconds timeout,
	    std::vector<std::string>* skipped = nullptr);
	// Reads a "restored N"/"state N" block whose heading is next in the output.
	std::optional<std::vector<Clip>> ReadClippings(
	    const std::string& heading, std::chrono::milliseconds timeout);
	void Send(const std::string& line);
	// Sends SIGKILL; true when the process was still running, so that the
	// signal ended it (false when it had already exited on its own).
	bool Kill();
	// Waits for the end; the exit status, or 128 + signal.
	int Wait();
	// What the host wrote on its standard error (read through a pipe, which
	// no file size limit applies to), all of it once Wait has returned.
	std::string Errors();

private:
	pid_t fPid = -1;
	int fOut = -1;
	int fIn = -1;
	std::thread fErrorReader;
	std::string fErrors;
	std::string fBuffer;
	bool fEnded = false;
	std::optional<int> fStatus;
};

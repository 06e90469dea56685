/*
 * Runs the fault host as a child with pipes on its three standard streams, and turns what it
 * prints or saves into Clip lists that can be compared. The constructor spawns it; from then on a
 * thread gathers standard error while the caller pulls standard output through fBuffer. WaitFor
 * and ReadClippings are built on ReadLine and use up the lines they pass, so calls must follow the
 * order of the output. Wait reaps the child once and keeps the result in fStatus, which Kill and
 * the destructor check before they touch the pid.
 */
#include "HostProcess.h"

#include <Message.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// An absent file gives the same empty string as an empty one, so a caller that must tell them
// apart checks first.
std::string read_bytes(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}

std::optional<std::vector<Clip>> read_settings_clippings(const std::string& path)
{
	if (access(path.c_str(), F_OK) != 0)
		return std::nullopt;
	const std::string data = read_bytes(path);
	BMessage message;
	if (message.Unflatten(data.data(), static_cast<ssize_t>(data.size())) != B_OK)
		return std::nullopt;
	// A Total of 2 needs F0, S0, F1 and S1; one missing key rejects the whole file instead of
	// giving a shorter list.
	int32 total = 0;
	if (message.FindInt32("Total", &total) != B_OK || total < 0)
		return std::nullopt;
	std::vector<Clip> clips;
	for (int32 i = 0; i < total; i++) {
		Clip clip;
		const char* text = nullptr;
		if (message.FindRect(("F" + std::to_string(i)).c_str(), &clip.frame) != B_OK
		    || message.FindString(("S" + std::to_string(i)).c_str(), &text) != B_OK)
			return std::nullopt;
		clip.text = text;
		clips.push_back(clip);
	}
	return clips;
}

std::vector<Clip> parse_clip_lines(const std::vector<std::string>& lines)
{
	std::vector<Clip> clips;
	for (const std::string& line : lines) {
		Clip clip;
		// Skips "clip ", so every line must have at least those five characters. "clip 10 20 110
		// 60 two words" gives the frame (10, 20, 110, 60) and the text "two words".
		std::istringstream in(line.substr(5));
		in >> clip.frame.left >> clip.frame.top >> clip.frame.right >> clip.frame.bottom;
		// Drops just the one separating space, so spaces that begin the text itself survive.
		in.get();
		std::getline(in, clip.text);
		clips.push_back(clip);
	}
	return clips;
}

bool same_clippings(const std::vector<Clip>& a, const std::vector<Clip>& b)
{
	if (a.size() != b.size())
		return false;
	// The host prints frames with six significant digits.
	auto near = [](float x, float y) { return std::fabs(x - y) < 0.01f; };
	for (size_t i = 0; i < a.size(); i++) {
		if (a[i].text != b[i].text || !near(a[i].frame.left, b[i].frame.left)
		    || !near(a[i].frame.top, b[i].frame.top) || !near(a[i].frame.right, b[i].frame.right)
		    || !near(a[i].frame.bottom, b[i].frame.bottom))
			return false;
	}
	return true;
}

std::string describe(const std::vector<Clip>& clips)
{
	std::string out = "[";
	for (const Clip& clip : clips) {
		char frame[96];
		std::snprintf(frame, sizeof(frame), "(%g,%g,%g,%g)", clip.frame.left, clip.frame.top,
		    clip.frame.right, clip.frame.bottom);
		out += (out.size() > 1 ? " " : "") + clip.text + frame;
	}
	return out + "]";
}

HostProcess::HostProcess(const std::string& configHome, const std::vector<std::string>& steps)
{
	int out[2];
	int in[2];
	int err[2];
	// Close-on-exec keeps the original descriptors out of the child; the copies that adddup2 makes
	// on 0, 1 and 2 do not carry the flag.
	if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
		return;

	std::vector<std::string> environment {
	    "XDG_CONFIG_HOME=" + configHome, "QT_QPA_PLATFORM=offscreen"};
	for (char** variable = environ; *variable != nullptr; variable++) {
		// Inherited values of the two variables set above are left out, so each name occurs once.
		// The "=" in the comparison lets longer names with the same start through.
		if (std::strncmp(*variable, "XDG_CONFIG_HOME=", 16) != 0
		    && std::strncmp(*variable, "QT_QPA_PLATFORM=", 16) != 0)
			environment.emplace_back(*variable);
	}
	std::vector<char*> envp;
	envp.reserve(environment.size() + 1);
	// The pointers refer into the strings of environment, which must not grow or change from here
	// until the spawn.
	for (std::string& variable : environment)
		envp.push_back(variable.data());
	envp.push_back(nullptr);

	std::vector<std::string> arguments {CLIPFEN_FAULT_HOST};
	arguments.insert(arguments.end(), steps.begin(), steps.end());
	std::vector<char*> argv;
	argv.reserve(arguments.size() + 1);
	for (std::string& argument : arguments)
		argv.push_back(argument.data());
	argv.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
	posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
	posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
	// The child starts with SIGXFSZ at its default action (ending the
	// process), whatever the test runner left it at, so that a file size
	// limit meets the program as it would meet it anywhere.
	posix_spawnattr_t attributes;
	posix_spawnattr_init(&attributes);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGXFSZ);
	posix_spawnattr_setsigdefault(&attributes, &defaults);
	posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
	// After a failed spawn fPid is -1, which makes Kill and Wait return at once, and ReadLine
	// meets the end of the pipe.
	if (posix_spawn(&fPid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
		fPid = -1;
	posix_spawnattr_destroy(&attributes);
	posix_spawn_file_actions_destroy(&actions);
	// The parent gives up the child's ends; while it held out[1] or err[1] open, reads would never
	// see the end of output.
	close(out[1]);
	close(in[0]);
	close(err[1]);
	fOut = out[0];
	fIn = in[1];
	// Only this thread touches fErrors until it ends at the pipe's end.
	fErrorReader = std::thread([this, fd = err[0]] {
		char buffer[4096];
		ssize_t count;
		while ((count = read(fd, buffer, sizeof(buffer))) > 0 || (count < 0 && errno == EINTR)) {
			if (count > 0)
				fErrors.append(buffer, size_t(count));
		}
		close(fd);
	});
}

// Blocks until the error pipe closes, so calling it while the host still runs waits for the host.
std::string HostProcess::Errors()
{
	if (fErrorReader.joinable())
		fErrorReader.join();
	return fErrors;
}

HostProcess::~HostProcess()
{
	// The child has to end before the join below, since the reader thread returns only when the
	// pipe's write end is closed.
	if (fPid > 0 && !fStatus) {
		Kill();
		Wait();
	}
	if (fOut >= 0)
		close(fOut);
	if (fIn >= 0)
		close(fIn);
	if (fErrorReader.joinable())
		fErrorReader.join();
}

std::optional<std::string> HostProcess::ReadLine(std::chrono::milliseconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		// Buffered lines come first, even after the end of output or with a timeout of 0. One read
		// may bring several lines, or a part that waits here for its newline.
		const size_t end = fBuffer.find('\n');
		if (end != std::string::npos) {
			std::string line = fBuffer.substr(0, end);
			fBuffer.erase(0, end + 1);
			return line;
		}
		if (fEnded || fOut < 0)
			return std::nullopt;
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		    deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return std::nullopt;
		pollfd descriptor {fOut, POLLIN, 0};
		const int ready = poll(&descriptor, 1, static_cast<int>(left.count()));
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			return std::nullopt;
		char chunk[4096];
		const ssize_t got = read(fOut, chunk, sizeof(chunk));
		if (got <= 0) {
			// An interrupted read is tried again; end of file or another error ends the output for
			// good.
			fEnded = got == 0 || errno != EINTR;
			continue;
		}
		fBuffer.append(chunk, static_cast<size_t>(got));
	}
}

std::optional<std::string> HostProcess::WaitFor(
    const std::string& prefix, std::chrono::milliseconds timeout, std::vector<std::string>* skipped)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
		    deadline - std::chrono::steady_clock::now());
		// Once the deadline has passed the timeout is clamped to 0, so lines already buffered are
		// still examined.
		std::optional<std::string> line = ReadLine(std::max(left, std::chrono::milliseconds(0)));
		if (!line)
			return std::nullopt;
		if (line->rfind(prefix, 0) == 0)
			return line;
		if (skipped != nullptr)
			skipped->push_back(*line);
	}
}

std::optional<std::vector<Clip>> HostProcess::ReadClippings(
    const std::string& heading, std::chrono::milliseconds timeout)
{
	std::optional<std::string> line = WaitFor(heading + " ", timeout);
	if (!line)
		return std::nullopt;
	const int count = std::atoi(line->c_str() + heading.size() + 1);
	std::vector<std::string> lines;
	for (int i = 0; i < count; i++) {
		// Each line gets the full timeout anew, so a block of N clippings may take up to N + 1
		// timeouts.
		std::optional<std::string> clip = ReadLine(timeout);
		if (!clip || clip->rfind("clip ", 0) != 0)
			return std::nullopt;
		lines.push_back(*clip);
	}
	return parse_clip_lines(lines);
}

void HostProcess::Send(const std::string& line)
{
	// The host's wait step reads with getline, so the newline is what releases it.
	const std::string data = line + "\n";
	if (fIn >= 0 && write(fIn, data.data(), data.size()) < 0)
		return;
}

bool HostProcess::Kill()
{
	if (fPid <= 0 || fStatus)
		return false;
	// Whether it had ended by itself is read without reaping first, so the
	// pid cannot be reused between the look and the signal.
	siginfo_t info {};
	// With WNOHANG the call also succeeds for a child still running, but then leaves si_pid at 0;
	// only a matching pid means it has ended.
	if (waitid(P_PID, static_cast<id_t>(fPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
	    && info.si_pid == fPid)
		return false;
	kill(fPid, SIGKILL);
	// The host may still exit between the look and the signal; Wait then gives its own status
	// instead of 137 (128 + 9), and the result is false.
	return Wait() == 128 + SIGKILL;
}

// Has no deadline, and fIn stays open meanwhile, so a host stopped at its wait step needs a Send
// first.
int HostProcess::Wait()
{
	// A child can be reaped only once, so later calls answer from the stored status.
	if (fStatus)
		return *fStatus;
	if (fPid <= 0)
		return -1;
	int status = 0;
	while (waitpid(fPid, &status, 0) < 0 && errno == EINTR) { }
	fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	return *fStatus;
}

// The whole program on the headless desktop in a process of its own, driven
// by a schedule given as arguments, so that a test can kill it, limit its
// file size or plant files around its saves from outside.
//
// Usage: clipfen_fault_host [uid:N] STEP...
//   uid:N           (first) runs as user and group N, as a user who cannot
//                   open a file root left behind
//   drop:TEXT@X,Y   drops plain text from another program at a board point
//   autosave        lets 3 s of virtual time pass, so the autosave runs
//   close           closes the main window as the user would; waits for the end
//   mark:NAME       prints "mark NAME"
//   state           prints the clippings the board shows
//   windows         prints "window TITLE" for each shown window, back to front
//   wait            prints "waiting" and reads one line from standard input
//   fsize:BYTES     sets the soft file size limit (fsize:max lifts it)
//   random:BASE     from now on, each 8-byte request for random bytes gets
//                   BASE, BASE+1, ... (hexadecimal), and "randoms N" is printed
//                   after each later step: the count handed out so far
//
// At start it prints "restored N" and the clippings ("clip L T R B TEXT", one
// a line), at the end "done". SIGXFSZ is left as the program finds it, so a
// write past the limit meets the real signal. Settings live in $XDG_CONFIG_HOME.
#include <Application.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <ClipfenMain.h>
#include <HeadlessDesktop.h>
#include <Window.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <grp.h>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<bool> sSequence {false};
std::atomic<unsigned long long> sSequenceBase {0};
std::atomic<unsigned long long> sHandedOut {0};

[[noreturn]] void Fail(const std::string& why)
{
	std::printf("error %s\n", why.c_str());
	std::fflush(stdout);
	std::_Exit(3);
}

BWindow* MainWindowLooper(int32 token)
{
	if (be_app == nullptr)
		return nullptr;
	for (int32 i = 0; i < be_app->CountWindows(); i++) {
		BWindow* window = dynamic_cast<BWindow*>(be_app->WindowAt(i));
		if (window != nullptr && window->LooperToken() == token)
			return window;
	}
	return nullptr;
}

void PrintClippings(HeadlessDesktop& desktop, int32 token, const char* heading)
{
	if (desktop.WaitForIdle() != B_OK)
		Fail("not idle");
	BWindow* window = MainWindowLooper(token);
	if (window == nullptr || !window->Lock())
		Fail("no main window");
	CLFNView* board = static_cast<CLFNView*>(window->FindView("CLFNView"));
	std::string out;
	const int32 count = board != nullptr ? board->clipList->CountItems() : -1;
	out += std::string(heading) + " " + std::to_string(count) + "\n";
	for (int32 i = 0; i < count; i++) {
		CLFNTextView* clipping = clipping_at(board, i);
		const BRect frame = clipping->Frame();
		char line[128];
		std::snprintf(line, sizeof(line), "clip %g %g %g %g ", frame.left, frame.top, frame.right,
		    frame.bottom);
		out += line;
		out += std::string(clipping->Text(), static_cast<size_t>(clipping->TextLength()));
		out += "\n";
	}
	window->Unlock();
	std::fputs(out.c_str(), stdout);
	std::fflush(stdout);
}

void Say(const std::string& line)
{
	std::printf("%s\n", line.c_str());
	std::fflush(stdout);
}

} // namespace

// The store names its temporary files from the kernel's random bytes; this
// definition takes the place of the C library's for the whole process, so a
// schedule can make the names predictable. Everything else gets real bytes.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags)
{
	if (sSequence.load() && length == sizeof(unsigned long long)) {
		const unsigned long long value = sSequenceBase.load() + sHandedOut.fetch_add(1);
		std::memcpy(buffer, &value, sizeof(value));
		return static_cast<ssize_t>(length);
	}
	return syscall(SYS_getrandom, buffer, length, flags);
}

int main(int argc, char** argv)
{
	int first = 1;
	if (argc > 1 && std::strncmp(argv[1], "uid:", 4) == 0) {
		const auto id = static_cast<uid_t>(std::strtoul(argv[1] + 4, nullptr, 10));
		if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0)
			Fail(std::string("cannot become ") + argv[1] + ": " + std::strerror(errno));
		first = 2;
	}
	HeadlessDesktop desktop;
	if (desktop.InitCheck() != B_OK)
		Fail("no desktop");
	Desktop::Install(&desktop);

	std::future<int> run = std::async(std::launch::async, [] { return clipfen_main(); });
	int32 token = -1;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	for (;;) {
		std::optional<HeadlessWindowInfo> window = desktop.FindWindow("Clipfen");
		if (window && window->shown && MainWindowLooper(window->token) != nullptr) {
			token = window->token;
			break;
		}
		if (std::chrono::steady_clock::now() > deadline)
			Fail("no main window");
		if (run.wait_for(std::chrono::milliseconds(1)) == std::future_status::ready)
			Fail("the program ended at start");
	}
	PrintClippings(desktop, token, "restored");

	bool closed = false;
	for (int i = first; i < argc; i++) {
		const std::string step = argv[i];
		if (closed)
			Fail("step after close: " + step);
		if (step.rfind("drop:", 0) == 0) {
			const size_t at = step.rfind('@');
			const size_t comma = step.find(',', at);
			if (at == std::string::npos || comma == std::string::npos)
				Fail("bad drop: " + step);
			const std::string text = step.substr(5, at - 5);
			const float x = std::strtof(step.c_str() + at + 1, nullptr);
			const float y = std::strtof(step.c_str() + comma + 1, nullptr);
			std::optional<HeadlessWindowInfo> window = desktop.FindWindow("Clipfen");
			if (!window)
				Fail("no main window to drop on");
			MimeBundle bundle {{"text/plain;charset=utf-8", text}};
			if (!desktop.DropMime(bundle, BPoint(window->frame.left + x, window->frame.top + y)))
				Fail("drop not delivered");
			if (desktop.WaitForIdle() != B_OK)
				Fail("not idle after drop");
		} else if (step == "autosave") {
			if (desktop.AdvanceTime(kAutosaveDelay + 1000000) != B_OK
			    || desktop.WaitForIdle() != B_OK)
				Fail("not idle after autosave");
		} else if (step == "close") {
			if (desktop.CloseWindowByUser(token) != B_OK)
				Fail("close refused");
			if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
				Fail("the program did not end");
			run.get();
			closed = true;
		} else if (step.rfind("mark:", 0) == 0) {
			Say("mark " + step.substr(5));
		} else if (step == "state") {
			PrintClippings(desktop, token, "state");
		} else if (step == "windows") {
			if (desktop.WaitForIdle() != B_OK)
				Fail("not idle");
			for (const HeadlessWindowInfo& window : desktop.Windows()) {
				if (window.shown)
					Say("window " + window.title);
			}
		} else if (step == "wait") {
			Say("waiting");
			std::string line;
			std::getline(std::cin, line);
		} else if (step.rfind("fsize:", 0) == 0) {
			rlimit limit {};
			getrlimit(RLIMIT_FSIZE, &limit);
			limit.rlim_cur = step == "fsize:max" ? limit.rlim_max
			                                     : std::strtoull(step.c_str() + 6, nullptr, 10);
			if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
				Fail(std::string("setrlimit: ") + std::strerror(errno));
		} else if (step.rfind("random:", 0) == 0) {
			sSequenceBase = std::strtoull(step.c_str() + 7, nullptr, 16);
			sHandedOut = 0;
			sSequence = true;
		} else {
			Fail("unknown step: " + step);
		}
		if (sSequence.load())
			Say("randoms " + std::to_string(sHandedOut.load()));
	}
	if (!closed) {
		be_app->PostMessage(B_QUIT_REQUESTED);
		run.wait_for(std::chrono::seconds(20));
	}
	Say("done");
	// The desktop and Qt need no orderly teardown in a process that ends here.
	std::_Exit(0);
}

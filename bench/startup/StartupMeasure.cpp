// Launches a program on the X display and measures, from X events alone, how
// long it takes until its window is mapped and until the first drawing into
// that window after the map (a DAMAGE notification), then its resident memory
// after an idle time. Ends it with SIGKILL, so it writes nothing on the way
// out.
//
// Usage: startup_measure [--idle-ms N] -- PROGRAM [ARG...]
// Prints one line: "map_ms M frame_ms F ... rss_kib R ... threads T", the
// memory and the thread count read after the idle time (frame_ms is -1 when no
// drawing was seen within the deadline). Exits with 3 when the window was
// mapped before the measurer could watch it (a run to repeat), 1 when no
// window of the process was mapped within 30 s.
//
// The measurer listens on the root window for new top-level windows, watches
// each one's own structure events (a window manager reparents it, so the map
// is reported on the window itself, not on the root) and puts a DAMAGE object
// on it. The window is the launched process's when its _NET_WM_PID says so.
// DAMAGE is spoken through xcb's generic request interface, as only the core
// protocol's headers are installed.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/uio.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

xcb_extension_t sDamage = {"DAMAGE", 0};
constexpr uint8_t kDamageQueryVersion = 0;
constexpr uint8_t kDamageCreate = 1;
constexpr uint8_t kDamageSubtract = 3;
constexpr uint8_t kReportNonEmpty = 3;

struct DamageQueryVersionRequest {
	uint8_t major;
	uint8_t minor;
	uint16_t length;
	uint32_t clientMajor;
	uint32_t clientMinor;
};

struct DamageCreateRequest {
	uint8_t major;
	uint8_t minor;
	uint16_t length;
	uint32_t damage;
	uint32_t drawable;
	uint8_t level;
	uint8_t pad[3];
};

struct DamageSubtractRequest {
	uint8_t major;
	uint8_t minor;
	uint16_t length;
	uint32_t damage;
	uint32_t repair;
	uint32_t parts;
};

struct DamageNotifyEvent {
	uint8_t responseType;
	uint8_t level;
	uint16_t sequence;
	uint32_t drawable;
	uint32_t damage;
};

unsigned SendRequest(
    xcb_connection_t* connection, uint8_t opcode, bool isVoid, void* request, size_t size)
{
	xcb_protocol_request_t protocol {2, &sDamage, opcode, isVoid ? uint8_t(1) : uint8_t(0)};
	iovec parts[4];
	parts[2].iov_base = request;
	parts[2].iov_len = size;
	parts[3].iov_base = nullptr;
	parts[3].iov_len = -size & 3;
	return xcb_send_request(connection, isVoid ? 0 : XCB_REQUEST_CHECKED, parts + 2, &protocol);
}

// Waits until the X connection has something to read, or `timeout` passes.
void WaitForServer(int connectionFd, std::chrono::microseconds timeout)
{
	fd_set readable;
	FD_ZERO(&readable);
	FD_SET(connectionFd, &readable);
	timeval wait {long(timeout.count() / 1000000), long(timeout.count() % 1000000)};
	select(connectionFd + 1, &readable, nullptr, nullptr, &wait);
}

// Empties a damage object, so the next drawing reports again.
void ClearDamage(xcb_connection_t* connection, uint32_t damage)
{
	DamageSubtractRequest request {0, 0, 0, damage, 0, 0};
	SendRequest(connection, kDamageSubtract, true, &request, sizeof(request));
	xcb_flush(connection);
}

// The DAMAGE event base, or -1 when the server has no DAMAGE.
int InitDamage(xcb_connection_t* connection)
{
	const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &sDamage);
	if (extension == nullptr || !extension->present)
		return -1;
	DamageQueryVersionRequest request {0, 0, 0, 1, 1};
	const unsigned sequence
	    = SendRequest(connection, kDamageQueryVersion, false, &request, sizeof(request));
	xcb_generic_error_t* error = nullptr;
	void* reply = xcb_wait_for_reply(connection, sequence, &error);
	std::free(reply);
	if (error != nullptr) {
		std::free(error);
		return -1;
	}
	return extension->first_event;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
	    connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
	xcb_atom_t atom = XCB_ATOM_NONE;
	if (reply != nullptr)
		atom = reply->atom;
	std::free(reply);
	return atom;
}

long WindowPid(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom)
{
	xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
	    xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
	long pid = -1;
	if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
		pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
	std::free(reply);
	return pid;
}

long ResidentKib(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind("VmRSS:", 0) == 0)
			return std::strtol(line.c_str() + 6, nullptr, 10);
	}
	return -1;
}

// The process's threads, as /proc lists them; -1 when it cannot be read.
long ThreadCount(pid_t pid)
{
	std::error_code error;
	std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", error);
	if (error)
		return -1;
	long count = 0;
	for (const auto& task : tasks) {
		(void)task;
		count++;
	}
	return count;
}

double Milliseconds(Clock::time_point from, Clock::time_point to)
{
	return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

int main(int argc, char** argv)
{
	int idleMs = 2000;
	int first = 1;
	while (first < argc && std::strcmp(argv[first], "--") != 0) {
		if (std::strcmp(argv[first], "--idle-ms") == 0 && first + 1 < argc)
			idleMs = std::atoi(argv[++first]);
		first++;
	}
	first++;
	if (first >= argc) {
		std::fprintf(stderr, "usage: startup_measure [--idle-ms N] -- PROGRAM [ARG...]\n");
		return 2;
	}

	xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
	if (xcb_connection_has_error(connection)) {
		std::fprintf(stderr, "startup_measure: no X display\n");
		return 2;
	}
	const int damageBase = InitDamage(connection);
	const xcb_atom_t pidAtom = Atom(connection, "_NET_WM_PID");
	xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
	const uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	xcb_void_cookie_t selected
	    = xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &rootMask);
	if (xcb_generic_error_t* error = xcb_request_check(connection, selected)) {
		std::fprintf(stderr, "startup_measure: cannot watch the root window\n");
		std::free(error);
		return 2;
	}

	const Clock::time_point launched = Clock::now();
	pid_t pid = -1;
	if (posix_spawn(&pid, argv[first], nullptr, nullptr, argv + first, environ) != 0) {
		std::fprintf(stderr, "startup_measure: cannot start %s\n", argv[first]);
		return 2;
	}

	std::set<xcb_window_t> watched;
	xcb_window_t target = XCB_WINDOW_NONE;
	double mapMs = -1;
	double frameMs = -1;
	bool missed = false;
	const Clock::time_point deadline = launched + std::chrono::seconds(30);
	const int connectionFd = xcb_get_file_descriptor(connection);
	while (frameMs < 0 && Clock::now() < deadline) {
		xcb_generic_event_t* event = xcb_poll_for_event(connection);
		if (event == nullptr) {
			if (xcb_connection_has_error(connection))
				break;
			// Blocks until the server sends something: no polling of the
			// server itself.
			WaitForServer(connectionFd, std::chrono::milliseconds(100));
			continue;
		}
		const Clock::time_point now = Clock::now();
		const uint8_t type = event->response_type & 0x7f;
		if (type == XCB_CREATE_NOTIFY) {
			auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
			if (created->parent == root && watched.insert(created->window).second) {
				const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
				xcb_change_window_attributes(connection, created->window, XCB_CW_EVENT_MASK, &mask);
				if (damageBase >= 0) {
					DamageCreateRequest request {0, 0, 0, xcb_generate_id(connection),
					    created->window, kReportNonEmpty, {0, 0, 0}};
					SendRequest(connection, kDamageCreate, true, &request, sizeof(request));
				}
				// Under load the window manager may have mapped the window
				// before the selection above took effect; such a run cannot
				// be timed and is reported as missed.
				xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
				    connection, xcb_get_window_attributes(connection, created->window), nullptr);
				const bool early = attributes != nullptr
				    && attributes->map_state != XCB_MAP_STATE_UNMAPPED
				    && WindowPid(connection, created->window, pidAtom) == pid;
				std::free(attributes);
				if (early) {
					missed = true;
					std::free(event);
					break;
				}
			}
		} else if (type == XCB_MAP_NOTIFY && target == XCB_WINDOW_NONE) {
			auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
			if (watched.count(mapped->window) != 0 && mapped->event == mapped->window
			    && WindowPid(connection, mapped->window, pidAtom) == pid) {
				target = mapped->window;
				mapMs = Milliseconds(launched, now);
				if (damageBase < 0)
					frameMs = mapMs;
			}
		} else if (damageBase >= 0 && type == damageBase) {
			auto* damage = reinterpret_cast<DamageNotifyEvent*>(event);
			if (target != XCB_WINDOW_NONE && damage->drawable == target) {
				frameMs = Milliseconds(launched, now);
				ClearDamage(connection, damage->damage);
			}
		}
		std::free(event);
	}

	long rssKib = -1;
	long threads = -1;
	// The last frame the window presents within the idle time: a program
	// that finishes its start after the first frame shows when it is done.
	double settledMs = frameMs;
	if (mapMs >= 0 && !missed) {
		// Idle time counts from the first frame (or the map without DAMAGE).
		const double shown = frameMs >= 0 ? frameMs : mapMs;
		const Clock::time_point idleEnd = launched + std::chrono::microseconds(long(shown * 1000))
		    + std::chrono::milliseconds(idleMs);
		while (Clock::now() < idleEnd) {
			xcb_generic_event_t* event = xcb_poll_for_event(connection);
			if (event == nullptr) {
				if (xcb_connection_has_error(connection))
					break;
				const auto left
				    = std::chrono::duration_cast<std::chrono::microseconds>(idleEnd - Clock::now());
				if (left.count() <= 0)
					break;
				WaitForServer(connectionFd, left);
				continue;
			}
			if (damageBase >= 0 && (event->response_type & 0x7f) == damageBase) {
				auto* damage = reinterpret_cast<DamageNotifyEvent*>(event);
				if (damage->drawable == target) {
					settledMs = Milliseconds(launched, Clock::now());
					ClearDamage(connection, damage->damage);
				}
			}
			std::free(event);
		}
		rssKib = ResidentKib(pid);
		threads = ThreadCount(pid);
	}
	kill(pid, SIGKILL);
	int status = 0;
	waitpid(pid, &status, 0);
	xcb_disconnect(connection);
	if (missed) {
		std::fprintf(stderr, "startup_measure: the window was mapped before it was watched\n");
		return 3;
	}
	if (mapMs < 0) {
		std::fprintf(stderr, "startup_measure: no window of process %d was mapped\n", int(pid));
		return 1;
	}
	std::printf("map_ms %.2f frame_ms %.2f settled_ms %.2f rss_kib %ld damage %s threads %ld\n",
	    mapMs, frameMs, settledMs, rssKib, damageBase >= 0 ? "yes" : "no", threads);
	return 0;
}

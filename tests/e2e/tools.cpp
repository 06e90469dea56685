// Helpers of the end-to-end run that need the kit or plain Xlib:
//   clipfen_e2e_tools forge FILE      writes a flattened board notification
//                                     ('cchg', a colour), as another program
//                                     could offer it under our own type
//   clipfen_e2e_tools slow-client SOCKET
//                                     connects and sends "activate\n" a byte
//                                     every 150 ms
//   clipfen_e2e_tools bells           prints "bell" for each bell the X server
//                                     rings, after "ready"
#include <DataIO.h>
#include <Message.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int Forge(const char* path)
{
	BMessage forged('cchg');
	forged.AddInt8("red", 10);
	forged.AddInt8("green", 20);
	forged.AddInt8("blue", 30);
	BMallocIO bytes;
	if (forged.Flatten(&bytes) != B_OK)
		return 1;
	FILE* out = std::fopen(path, "wb");
	if (out == nullptr)
		return 1;
	std::fwrite(bytes.Buffer(), 1, bytes.BufferLength(), out);
	return std::fclose(out) == 0 ? 0 : 1;
}

int SlowClient(const char* path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_un address {};
	address.sun_family = AF_UNIX;
	std::strncpy(address.sun_path, path, sizeof(address.sun_path) - 1);
	if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
		std::perror("slow-client");
		return 1;
	}
	std::printf("connected\n");
	std::fflush(stdout);
	for (char c : std::string("activate\n")) {
		if (write(fd, &c, 1) != 1)
			break;
		usleep(150000);
	}
	close(fd);
	return 0;
}

int Bells()
{
	int opcode = 0;
	int event = 0;
	int error = 0;
	int major = XkbMajorVersion;
	int minor = XkbMinorVersion;
	Display* display = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, nullptr);
	if (display == nullptr || !XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
		return 1;
	XkbSelectEvents(display, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
	XSync(display, False);
	std::printf("ready\n");
	std::fflush(stdout);
	for (;;) {
		XEvent next;
		XNextEvent(display, &next);
		if (next.type == event
		    && reinterpret_cast<XkbEvent*>(&next)->any.xkb_type == XkbBellNotify) {
			std::printf("bell\n");
			std::fflush(stdout);
		}
	}
}

} // namespace

int main(int argc, char** argv)
{
	const std::string command = argc > 1 ? argv[1] : "";
	if (command == "forge" && argc == 3)
		return Forge(argv[2]);
	if (command == "slow-client" && argc == 3)
		return SlowClient(argv[2]);
	if (command == "bells")
		return Bells();
	std::fprintf(stderr, "usage: clipfen_e2e_tools forge FILE | slow-client SOCKET | bells\n");
	return 2;
}

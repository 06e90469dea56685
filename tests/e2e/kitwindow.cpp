// A kit application with one window on the Qt desktop, for end-to-end tests
// of the desktop alone. It reports on stdout, one JSON object a line:
//   {"event":"ready"}                          once the window is shown
//   {"event":"drop","x":..,"y":..,"text":".."} a drop with text (view coordinates),
//                                              with "styled":true when it has style runs
//   {"event":"drop","x":..,"y":..,"what":".."} a drop without text
//   {"event":"tracking"}, then {"event":"tracked","x":..,"y":..}
//                                              a secondary press, then its release
//   {"event":"moved","x":..,"y":..}            the window was moved (content left-top)
//   {"event":"resized","width":..,"height":..} the window was resized (BRect measures)
//   {"event":"quit-requested"}                 the window was asked to close
//   {"event":"exit"}                           Run has returned
// A primary press drags out the text "kitwindow drag text"; a secondary press
// shows a corner-tracking outline until the release.
//
// Usage: kitwindow TITLE LEFT TOP RIGHT BOTTOM [--exclusive]
#include <Application.h>
#include <Message.h>
#include <MimeTranslation.h>
#include <OS.h>
#include <QtDesktop.h>
#include <Resources.h>
#include <View.h>
#include <Window.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSignature = "application/x-vnd.clipfen-e2e-kitwindow";
constexpr const char* kDragText = "kitwindow drag text";

std::string JsonString(const std::string& text)
{
	std::string out = "\"";
	for (unsigned char c : text) {
		if (c == '"' || c == '\\') {
			out += '\\';
			out += char(c);
		} else if (c < 0x20) {
			char escaped[8];
			std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
			out += escaped;
		} else {
			out += char(c);
		}
	}
	return out + "\"";
}

void Report(const std::string& json)
{
	std::printf("%s\n", json.c_str());
	std::fflush(stdout);
}

class ReportView : public BView {
public:
	explicit ReportView(BRect frame) : BView(frame, "report", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
	{
		SetViewColor(90, 140, 200);
	}

	void MouseDown(BPoint where) override
	{
		BPoint point;
		uint32 buttons = 0;
		GetMouse(&point, &buttons, true);
		if (buttons & B_SECONDARY_MOUSE_BUTTON) {
			TrackCorner();
			return;
		}
		BMessage drag(B_MIME_TYPE);
		drag.AddData(kPlainTextField, B_MIME_TYPE, kDragText, ssize_t(std::strlen(kDragText)));
		DragMessage(&drag, BRect(where.x - 20, where.y - 10, where.x + 20, where.y + 10));
	}

	// Shows a corner-tracking outline from (10, 10, 60, 60) until every
	// button is up, polling the pointer as a resize handle does.
	void TrackCorner()
	{
		BeginRectTracking(BRect(10, 10, 60, 60), B_TRACK_RECT_CORNER);
		Report("{\"event\":\"tracking\"}");
		BPoint point;
		uint32 buttons = 0;
		do {
			snooze(30000);
			GetMouse(&point, &buttons, true);
		} while (buttons != 0);
		EndRectTracking();
		Report("{\"event\":\"tracked\",\"x\":" + std::to_string(int(point.x))
		    + ",\"y\":" + std::to_string(int(point.y)) + "}");
	}

	void MessageReceived(BMessage* message) override
	{
		if (!message->WasDropped()) {
			BView::MessageReceived(message);
			return;
		}
		BPoint where = ConvertFromScreen(message->DropPoint());
		std::string json = "{\"event\":\"drop\",\"x\":" + std::to_string(int(where.x))
		    + ",\"y\":" + std::to_string(int(where.y));
		const void* data = nullptr;
		ssize_t size = 0;
		if (message->FindData(kPlainTextField, B_MIME_TYPE, &data, &size) == B_OK)
			json += ",\"text\":" + JsonString(std::string(static_cast<const char*>(data), size));
		else
			json += ",\"what\":" + std::to_string(message->what);
		if (message->HasData(kRunArrayField, B_MIME_TYPE))
			json += ",\"styled\":true";
		Report(json + "}");
	}
};

class ReportWindow : public BWindow {
public:
	ReportWindow(BRect frame, const char* title) : BWindow(frame, title, B_TITLED_WINDOW, 0)
	{
		AddChild(new ReportView(Bounds()));
	}

	void FrameMoved(BPoint where) override
	{
		Report("{\"event\":\"moved\",\"x\":" + std::to_string(int(where.x))
		    + ",\"y\":" + std::to_string(int(where.y)) + "}");
	}

	void FrameResized(float width, float height) override
	{
		Report("{\"event\":\"resized\",\"width\":" + std::to_string(int(width))
		    + ",\"height\":" + std::to_string(int(height)) + "}");
	}

	bool QuitRequested() override
	{
		Report("{\"event\":\"quit-requested\"}");
		be_app->PostMessage(B_QUIT_REQUESTED);
		return true;
	}
};

class ReportApp : public BApplication {
public:
	ReportApp() : BApplication(kSignature) { }

	void ReadyToRun() override { Report("{\"event\":\"ready\"}"); }
};

} // namespace

int main(int argc, char** argv)
{
	if (argc < 6) {
		std::fprintf(stderr, "usage: kitwindow TITLE LEFT TOP RIGHT BOTTOM [--exclusive]\n");
		return 2;
	}
	std::string title = argv[1];
	BRect frame(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr),
	    std::strtof(argv[4], nullptr), std::strtof(argv[5], nullptr));
	static app_resources resources;
	resources.signature = kSignature;
	if (argc > 6 && std::strcmp(argv[6], "--exclusive") == 0)
		resources.app_flags = B_EXCLUSIVE_LAUNCH;
	register_app_resources(&resources);

	QtDesktop desktop(argc, argv);
	auto* app = new ReportApp;
	auto* window = new ReportWindow(frame, title.c_str());
	window->Show();
	app->Run();
	delete app;
	Report("{\"event\":\"exit\"}");
	return 0;
}

// BApplication: the one application object and its looper.
//
// Model: the constructor sets be_app and be_app_messenger and looks up the
// application's resources by signature; for an exclusive-launch signature it
// asks the desktop to claim the single instance and, if another instance
// runs, ends the process with status 0 at once. Run() calls ReadyToRun() and
// runs the application's loop until it quits (when the desktop has a main
// loop, the application's loop runs on a thread of its own while the
// desktop's loop runs on the calling thread), then returns only after every
// registered window has unregistered, that is after its thread ended and its
// views were destroyed. The quit protocol: B_QUIT_REQUESTED calls
// QuitRequested(), which by default asks each window in turn (locking it and
// calling its QuitRequested; a window already quitting or gone is skipped)
// and quits each that agrees; the first refusal stops the round and the
// application keeps running. The round ends when every window it asked is
// gone; a window shown meanwhile (a notice from a closing window) is asked
// too. When all agreed, the application quits. Windows
// still open when the loop ends (Quit() called directly) are quit unasked.
// A B_QUIT_REQUESTED carrying kSystemQuitField (true) is the system's: a
// signal, the session's end, as the desktop reports them. While the
// application handles one (IsShuttingDown() is true), a window thread held
// in a modal loop ends that loop so that the round can lock the window: an
// alert's Go answers with its first button, and GetMouse inside a
// mouse-down reports the buttons up.
// Quit() only ends the loop: the application object is deleted by its owner
// (main), and Quit from another thread leaves the caller's lock alone.
#pragma once

#include <AppDefs.h>
#include <Looper.h>
#include <Messenger.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

struct app_resources;

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	~BApplication() override;

	status_t InitCheck() const;

	thread_id Run() override;
	void Quit() override;
	bool QuitRequested() override;
	void MessageReceived(BMessage* message) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;

	virtual void ReadyToRun();
	virtual void ArgvReceived(int32 argc, char** argv);

	const char* Signature() const;
	// The resources registered for the signature, or null.
	const app_resources* AppResources() const;
	int32 CountWindows() const;
	BLooper* WindowAt(int32 index) const;
	// True from a quit the system asked for until it is refused (a window
	// said no); any thread may ask.
	bool IsShuttingDown() const { return fShuttingDown.load(); }
	static constexpr const char* kSystemQuitField = "_system_quit";

	// Kit-private: windows register as they are made (after the BLooper part
	// is constructed) and unregister as they are destroyed (after their views
	// are), so that quitting can ask each and Run can wait for them. Any
	// thread may call these.
	void RegisterWindow(BLooper* window);
	void UnregisterWindow(BLooper* window);

private:
	struct WindowEntry {
		BLooper* window;
		int32 token;
	};
	std::vector<int32> WindowTokens() const;
	// Quits the windows still open without asking, then waits until all
	// have unregistered.
	void CloseRemainingWindows();

	std::string fSignature;
	status_t fInitStatus = B_OK;
	const app_resources* fResources = nullptr;
	mutable std::mutex fWindowsMutex;
	std::condition_variable fWindowsGone;
	std::vector<WindowEntry> fWindows;
	std::atomic<bool> fShuttingDown {false};
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

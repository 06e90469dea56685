// BApplication: the one application object and its looper.
//
// Model: the constructor sets be_app; Run() runs the application's loop until
// it quits (on the Qt desktop the loop runs on a thread of its own while the
// desktop's event loop runs on the calling thread) and returns only after
// every window's thread has ended and its views are destroyed. The quit
// protocol: B_QUIT_REQUESTED calls QuitRequested(), which by default asks each
// window in turn (locking it and calling its QuitRequested) and quits those
// that agree; when all agreed, the application quits.
#pragma once

#include <AppDefs.h>
#include <Looper.h>
#include <Messenger.h>

#include <mutex>
#include <string>
#include <vector>

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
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
	int32 CountWindows() const;
	BLooper* WindowAt(int32 index) const;

	// Kit-private: windows register as they are made and unregister as they are
	// destroyed, so that quitting can ask each and Run can wait for them.
	void RegisterWindow(BLooper* window);
	void UnregisterWindow(BLooper* window);

private:
	std::string fSignature;
	status_t fInitStatus = B_OK;
	mutable std::mutex fWindowsMutex;
	std::condition_variable fWindowsGone;
	std::vector<BLooper*> fWindows;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;

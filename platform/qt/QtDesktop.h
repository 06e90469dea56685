// QtDesktop: the kit's windows on a real display (X11 or Wayland) through Qt.
//
// Model: made on the process's main thread, which becomes Qt's thread; the
// constructor creates the QGuiApplication and installs the desktop, the
// destructor uninstalls it and closes every window. RunMainLoop runs Qt's
// event loop on that thread (BApplication::Run calls it) until QuitMainLoop,
// which any thread may call. Every request from a looper is queued to Qt's
// thread and returns at once; requests made before the loop runs wait in Qt's
// queue and run, in order, once it does. State that loopers read (pointer,
// screens, clipboard text, device-pixel ratios) is a snapshot that Qt's thread
// keeps current under a short lock. Messages go to windows by looper token,
// so one for a window that is gone is dropped. SIGTERM, SIGINT, SIGHUP and the
// end of the session post B_QUIT_REQUESTED to the application. No Qt type
// appears in this header.
#pragma once

#include <Desktop.h>

#include <memory>

class QtDesktop final : public Desktop {
public:
	// argc and argv must outlive the desktop, as Qt requires.
	QtDesktop(int& argc, char** argv);
	~QtDesktop() override;
	QtDesktop(const QtDesktop&) = delete;
	QtDesktop& operator=(const QtDesktop&) = delete;

	bigtime_t Now() override;
	void Sleep(bigtime_t microseconds) override;
	// Timers run on Qt's loop, so that they need no thread of their own.
	void PostDelayed(bigtime_t delay, std::function<void()> callback) override;

	bool HasMainLoop() const override { return true; }
	void RunMainLoop() override;
	void QuitMainLoop() override;

	bool ClaimSingleInstance(const std::string& signature) override;

	void CreateWindow(const DesktopWindowSpec& description) override;
	void ShowWindow(int32 token) override;
	void HideWindow(int32 token) override;
	void DestroyWindow(int32 token) override;
	void SetWindowCursor(int32 token, DesktopCursor cursor) override;
	void SetWindowFrame(int32 token, BRect frame) override;
	void PresentWindow(int32 token, BRect dirty) override;
	double DevicePixelRatio(int32 token) override;

	BRect ScreenFrame(int32 index = 0) override;
	PointerState Pointer() override;

	void Beep() override;
	void StartDrag(int32 token, const BMessage& message, BRect outline, BPoint offset) override;
	void BeginRectTracking(int32 token, BRect rect, RectTrackingMode mode) override;
	void EndRectTracking(int32 token) override;

	void SetClipboardData(ClipboardKind kind, const BMessage& message) override;
	void RequestClipboardData(
	    ClipboardKind kind, const BMessenger& target, const BMessage& reply) override;
	void SetClipboardText(const std::string& text) override;
	std::string ClipboardText() override;

	void AccessibilityChanged(int32 token) override;

	std::string PlainFontFamily() override;
	void WarmUpFonts() override;

private:
	struct Impl;
	std::unique_ptr<Impl> fImpl;
};

// Desktop: the kit's only door to a windowing system.
//
// Model: one desktop is installed per process, before the application object
// is made (Desktop::Install); the kit reaches it through Desktop::Current(),
// and the layers below the desktop reach its clock, beep, timers, event loop
// and single-instance claim through DesktopHook, which installing it installs.
// Two rules keep the kit deadlock-free:
//   1. The desktop never waits for a looper. It only posts messages into
//      looper queues (input, resizes, close requests, drops) and copies
//      finished frames out of a window's surface under the surface's short
//      lock.
//   2. A looper never waits for the desktop. Every request below is
//      asynchronous and may be called from any thread; state a looper must
//      read (pointer, screens, clipboard) is a snapshot the desktop keeps.
// Windows are named by the token of their looper (BLooper::LooperToken), so a
// message the desktop posts to a window that is gone is simply dropped.
// Coordinates: frames and points are in screen coordinates unless a name says
// otherwise; one unit is one logical pixel.
#pragma once

#include <DesktopHook.h>
#include <Message.h>
#include <Messenger.h>
#include <Rect.h>
#include <SupportDefs.h>

#include <QImage>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// A window's backing store, shared between its looper (which paints into it
// with the window locked, then takes `lock` only to publish) and the desktop
// (which takes `lock` only to copy the published frame out).
struct WindowSurface {
	std::mutex lock;
	QImage image; // device pixels, scaled by devicePixelRatio
	double devicePixelRatio = 1.0;
	uint64 serial = 0; // raised on every publish
};

// A message that arrives by drag and drop is a drop whatever what-code it
// carries: another program can send our own flattened type with any code in
// it. Both desktops pass every drop through this before it enters the kit:
// B_SIMPLE_DATA stays, anything else becomes B_MIME_TYPE.
void restrict_drop_what(BMessage* message);

// A ToolTip window has no frame, is never activated and takes no input: the
// pointer's events and drops over it reach the window below.
enum class DesktopWindowType : uint8 { Titled, Modal, Alert, Floating, ToolTip };

// What a window tells assistive tools (the interface kit's Accessibility.h).
struct WindowAccessibility;

struct DesktopWindowSpec {
	int32 token = -1;
	BRect frame; // content area, screen coordinates
	std::string title;
	DesktopWindowType type = DesktopWindowType::Titled;
	bool resizable = true;
	std::shared_ptr<WindowSurface> surface;
	std::shared_ptr<WindowAccessibility> accessibility;
};

struct PointerState {
	BPoint where; // screen coordinates
	uint32 buttons = 0; // B_PRIMARY_MOUSE_BUTTON, ...
	uint32 modifiers = 0; // B_SHIFT_KEY, ...
};

enum class RectTrackingMode : uint8 { Corner, Rect };

// The pointer shapes a window may show over its content.
enum class DesktopCursor : uint8 { Default, ResizeDiagonal };

enum class ClipboardKind : uint8 { Clipboard, Selection };
inline constexpr const char* kClipboardDataField = "be:clipboard_data";
inline constexpr const char* kClipboardPointerField = "be:clipboard_pointer";

class Desktop : public DesktopHook {
public:
	~Desktop() override;

	static Desktop* Current();
	// Installs the process's desktop and its hook (nullptr uninstalls both).
	// The desktop must outlive every looper that may call it.
	static void Install(Desktop* desktop);

	// The clock, Sleep, Beep, the event loop and the single-instance claim
	// are DesktopHook's.

	// Windows.
	virtual void CreateWindow(const DesktopWindowSpec& description) = 0;
	virtual void ShowWindow(int32 token) = 0;
	virtual void HideWindow(int32 token) = 0;
	virtual void DestroyWindow(int32 token) = 0;
	virtual void SetWindowFrame(int32 token, BRect frame) = 0;
	// The pointer's shape while it is over the window's content.
	virtual void SetWindowCursor(int32 token, DesktopCursor cursor) { }
	// The surface holds a new frame; `dirty` is in window coordinates.
	virtual void PresentWindow(int32 token, BRect dirty) = 0;
	// Device pixels per logical pixel of the window's screen (of the main
	// screen for a window not yet made): the kit sizes the window's surface
	// by it. Changes are followed by a kDesktopRedraw to the window.
	virtual double DevicePixelRatio(int32 token) { return 1.0; }

	// Screens: the main screen is index 0.
	virtual BRect ScreenFrame(int32 index = 0) = 0;

	// Input snapshot.
	virtual PointerState Pointer() = 0;

	// Data transfer.
	// Starts a drag of `message` (already a copy the desktop may keep) with an
	// outline of `outline` (screen coordinates); `offset` is the pointer's
	// position inside the outline.
	virtual void StartDrag(int32 token, const BMessage& message, BRect outline, BPoint offset) = 0;
	virtual void BeginRectTracking(int32 token, BRect rect, RectTrackingMode mode) = 0;
	virtual void EndRectTracking(int32 token) = 0;

	// Timers (DesktopHook::PostDelayed): the default uses a kit thread on the
	// real clock; the headless desktop runs them in virtual time.
	void PostDelayed(bigtime_t delay, std::function<void()> callback) override;

	// The clipboard and the primary selection, in the formats other programs
	// exchange (MimeTranslation.h). Both calls return at once. Set puts the
	// message on it as a drag of the message offers it. Request reads it on
	// the desktop's thread and sends `reply` to `target` with the data as a
	// drop of it would bring (the drop what-codes; kClipboardDataField, left
	// out when there is nothing at all) and the pointer's position then
	// (kClipboardPointerField, screen coordinates). A desktop without either
	// replies with no data.
	virtual void SetClipboardData(ClipboardKind kind, const BMessage& message);
	virtual void RequestClipboardData(
	    ClipboardKind kind, const BMessenger& target, const BMessage& reply);

	// Clipboard text (UTF-8), for editable text views.
	virtual void SetClipboardText(const std::string& text) = 0;
	virtual std::string ClipboardText() = 0;

	// The window published a new accessibility tree in its
	// WindowAccessibility (any thread; returns at once).
	virtual void AccessibilityChanged(int32 token) { }

	// The family of the kit's plain and bold fonts; empty means the system's
	// user-interface font. A desktop that loads its own font files (so text
	// measures the same on every machine) names their family here.
	virtual std::string PlainFontFamily() { return {}; }
	// A hint that text is about to be drawn: a desktop whose fonts take long
	// to load the first time may start loading them in the background.
	virtual void WarmUpFonts() { }
};

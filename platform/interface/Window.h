// BWindow: a window on the desktop, its view tree and its looper.
//
// Model: a window is a looper; Show() starts its thread, which dispatches the
// desktop's input to the views and, after each batch of messages, paints the
// dirty region into the window's backing store and presents it. The window is
// locked while it dispatches and paints. Calls on a window and its views from
// any other thread must hold the lock (Lock()/Unlock()), except that a window
// not yet shown belongs to the thread that made it. Messages for a view that
// was deleted are dropped. Quit() closes the desktop window and deletes the
// window object: its destructor deletes the views (their destructors run
// with the window still registered), then unregisters the window from be_app,
// so BApplication::Run returns only after every window's views are gone.
//
// Pointer, key and drop messages reach the front-most view under the pointer
// (pointer and drops) or the focus view (keys). While a B_MODAL_WINDOW of the
// process is shown, every other window drops them. Tab and Shift+Tab move the
// focus through the B_NAVIGABLE views in tree order; Enter goes to the
// default button's KeyDown when one is set. A key pressed with Command that
// matches a shortcut posts the shortcut's message to the window instead of
// reaching the focus view.
#pragma once

#include <Cursor.h>
#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

#include <memory>
#include <string>
#include <vector>

struct AccessibleElement;
struct AccessibleTree;
class BView;
class QPainter;
struct WindowAccessibility;
struct WindowSurface;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	    uint32 workspace = B_CURRENT_WORKSPACE);
	~BWindow() override;

	// Looper protocol.
	void Quit() override;
	bool QuitRequested() override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// Hooks.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);

	// Showing. The first Show creates the desktop window, paints it and
	// starts the window's thread.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;

	// Geometry: Frame is the content area in screen coordinates, Bounds the
	// same area at the origin.
	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(float x, float y);
	void ResizeTo(float width, float height);
	void CenterOnScreen();

	const char* Title() const;
	window_type Type() const;
	// Changes the kind of a window that has not been shown yet (the desktop
	// makes its window at the first Show); B_NOT_ALLOWED after that.
	status_t SetType(window_type type);

	// Views: the children of the window's top view.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	BView* FindView(BPoint where) const; // window coordinates, front-most

	BView* CurrentFocus() const;
	BView* DefaultButton() const;
	void SetDefaultButton(BView* button);

	// A key (one byte: a character or a key code such as B_ESCAPE) that,
	// pressed with exactly these of the Shift, Command and Option modifiers
	// (letters in either case), posts a copy of the message to the window
	// instead of reaching the focus view. The window takes ownership of the
	// message; a second shortcut for the same keys replaces the first.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);

	// Paints the dirty region now instead of after the current batch.
	void UpdateIfNeeded();

	// Kit extension: the window as assistive tools see it, the root of its
	// accessibility tree (Accessibility.h): by default a window, a dialog
	// for a modal window, named by the title.
	virtual void GetAccessibleDescription(AccessibleElement* root) const;

	// Kit-private.
	// True when no modal window of the process other than this one is shown.
	bool AcceptsInput() const;

private:
	friend class BView;

	// What Show queues for a window whose thread paints the first frame:
	// after the messages posted before that first Show, before anything
	// queued later.
	static constexpr uint32 kPaintFirstFrame = FourCC('_', 'P', 'F', 'F');
	// What a window sends itself a while after an update that left it two
	// frames: at rest it keeps only the one it shows.
	static constexpr uint32 kFrameRestCheck = FourCC('_', 'F', 'R', 'C');
	// How long a window goes without an update before it lets go of its
	// older frame: longer than any pause within a drag or a move, short
	// enough that a window left alone soon holds one frame.
	static constexpr bigtime_t kFrameRestDelay = 500000;

	struct Backing;
	struct BackingDeleter {
		void operator()(Backing* backing) const;
	};

	void BatchDispatched() override;

	// WindowDispatch.cpp
	BView* ViewAt(BPoint where) const;
	void DispatchPointer(BMessage* message);
	// The pointer left the window: the view it was over gets B_EXITED_VIEW.
	void DispatchPointerExited(BMessage* message);
	void DispatchKey(BMessage* message);
	void DispatchDrop(BMessage* message);
	bool Navigate(bool forward);
	bool RunShortcut(const char* bytes, int32 numBytes, uint32 modifiers);
	void HandleResized(BMessage* message);
	void ViewDetached(BView* view);
	void RecordMouseEvent(const BMessage& message);
	bool ReadQueuedMouse(BPoint* screenWhere, uint32* buttons);
	void TakePendingMouseMoves();
	// Shows the cursor of the view the pointer is over.
	void UpdateCursor();

	// WindowUpdate.cpp
	static Backing* NewBacking();
	void CreateSurface();
	bool FollowDevicePixelRatio();
	void SetContentSize(float width, float height);
	void InvalidateWindowRect(BRect windowRect);
	void InvalidateAll();
	void Paint();
	// After an update that kept an older frame, checks once per
	// kFrameRestDelay whether the window has painted since; once it has not,
	// the older frame goes.
	void ScheduleFrameRestCheck();
	void CheckFrameRest();
	void CollectPaintItems(BView* view, BPoint origin, BRect visible);
	size_t FirstChildShown(BView* view, BPoint origin, BRect visible) const;
	void CullOccluded();
	void PaintOne(size_t index, QPainter& painter);
	void ForgetPaintItem(BView* view); // the view left the window

	// Window.cpp
	void SetModalShown(bool shown);

	// WindowAccessible.cpp
	void PublishAccessibility();
	void DescribeChildren(const BView* view, AccessibleElement* parent, AccessibleTree* tree) const;
	void PerformAccessibleAction(const BMessage& message);

	BRect fFrame;
	std::string fTitle;
	window_type fType;
	uint32 fFlags;
	BView* fTopView = nullptr;
	BView* fFocus = nullptr;
	BView* fDefaultButton = nullptr;
	struct Shortcut {
		uint32 key = 0;
		uint32 modifiers = 0;
		std::unique_ptr<BMessage> message;
	};
	std::vector<Shortcut> fShortcuts;
	BView* fMouseView = nullptr; // the view that took the last mouse-down
	BView* fMouseOverView = nullptr; // the view the pointer was last over
	// The pointer as the window's own sequence of mouse events tells it, for
	// GetMouse with the queue check (WindowDispatch.cpp).
	struct MouseEvents {
		BPoint where; // screen coordinates
		uint32 buttons = 0;
		bool inMouseDown = false; // a press is being handled
		bool pressUnread = false; // and no read has reported it yet
		std::unique_ptr<BMessage> release; // taken from the queue by a read
		bool releaseUnread = false; // and not reported yet
	};
	MouseEvents fMouseEvents;
	BCursorID fShownCursor = B_CURSOR_ID_SYSTEM_DEFAULT;
	bool fHidden = true;
	bool fShownOnce = false;
	bool fActive = false;
	bool fRegistered = false;
	std::shared_ptr<WindowSurface> fSurface;
	std::unique_ptr<Backing, BackingDeleter> fBacking;
	std::shared_ptr<WindowAccessibility> fAccessibility;
	// A frame was painted (or a tool asked) since the last published tree.
	bool fAccessibilityStale = true;
	// Views were added where nothing of them shows since the last published
	// tree (BView::AddChildren with `covered`).
	bool fAccessibilityUnseen = false;
	const BView* fPublishedFocus = nullptr; // compared, never used
};

// BView: a rectangle of a window that draws itself and takes input.
//
// Model: views form a tree under a window's invisible top view. A view added
// to a window's tree becomes a handler of the window's looper, and its hooks
// (Draw, MouseDown, KeyDown, AttachedToWindow, ...) run on the window's
// thread with the window locked. Every other call on a view that is in a
// window must be made with the window locked: on its thread, or from another
// thread after BWindow::Lock(). A view not in a window belongs to whoever made
// it. A parent owns its children: RemoveChild hands a child back to the
// caller, and the destructor deletes the children still attached. Messages
// addressed to a deleted view are dropped by its looper; a message a view does
// not handle goes to its next handler, the parent view (the top view's is the
// window).
//
// Drawing calls work only inside Draw, while the window paints its dirty
// region into its backing store; outside an update they are ignored. Use
// Invalidate to get a Draw. Coordinates are the view's own (Bounds() has its
// left-top at the origin); the frame is in the parent's coordinates.
#pragma once

#include <Cursor.h>
#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

#include <memory>
#include <string>
#include <vector>

struct AccessibleElement;
class BFont;
class BMessage;
class BWindow;
class QPainter;
struct font_height;

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	~BView() override;

	// Hooks.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void MakeFocus(bool focus = true);
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void Pulse();
	virtual void WindowActivated(bool active);
	void MessageReceived(BMessage* message) override;

	// Kit extension: the view as assistive tools see it (Accessibility.h),
	// asked on the window's thread with the window locked. The window fills
	// in the id and the frame and sets kAccessibleFocused; the default
	// describes nothing, so that the view's described children stand in its
	// place.
	virtual void GetAccessibleDescription(AccessibleElement* element) const;
	// Kit extension: does an action the description offers; false when the
	// view has no such action. The default takes the focus for
	// kAccessibleFocus when the view is navigable.
	virtual bool PerformAccessibleAction(const std::string& action);

	// The view tree.
	void AddChild(BView* child, BView* before = nullptr);
	// Kit extension: adds the views in their order, together, as AddChild
	// would one by one before the same sibling, but moving the children that
	// follow once and repainting the area they cover once. Views AddChild
	// would refuse are left out. With `covered`, the caller knows that views
	// above hide every pixel of them, so that nothing on screen changes and
	// nothing is repainted; they are drawn once something uncovers them.
	void AddChildren(
	    BView* const* children, int32 count, BView* before = nullptr, bool covered = false);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	BView* Parent() const;
	BWindow* Window() const;
	// Searches the descendants depth-first (not the view itself).
	BView* FindView(const char* name) const;

	// Hidden views are neither drawn nor hit by the pointer.
	virtual void Hide();
	virtual void Show();
	bool IsHidden() const;
	bool IsFocus() const;

	// Geometry.
	BRect Frame() const;
	BRect Bounds() const;
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void ResizeBy(float dWidth, float dHeight);
	uint32 Flags() const;
	void SetFlags(uint32 flags);

	BPoint ConvertToScreen(BPoint point) const;
	BRect ConvertToScreen(BRect rect) const;
	BPoint ConvertFromScreen(BPoint point) const;
	BRect ConvertFromScreen(BRect rect) const;
	BPoint ConvertToParent(BPoint point) const;
	BPoint ConvertFromParent(BPoint point) const;

	// Colours. The defaults: view colour white, high colour black, low white.
	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color ViewColor() const;
	// The pointer shows `cursor` while it is over this view (and no child
	// of it); null is the system default. `sync` is accepted for the
	// platform's signature: the change always reaches the desktop at once.
	void SetViewCursor(const BCursor* cursor, bool sync = true);
	void SetHighColor(rgb_color color);
	void SetHighColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color HighColor() const;
	void SetLowColor(rgb_color color);
	void SetLowColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);

	// Drawing state.
	void MovePenTo(BPoint point);
	void MovePenTo(float x, float y);
	BPoint PenLocation() const;
	void SetFont(const BFont* font); // every attribute
	void SetFont(const BFont* font, uint32 mask); // the attributes in mask (B_FONT_SIZE, ...)
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;

	// Drawing (inside Draw only). A rectangle covers its edges: FillRect of
	// (0, 0, 9, 9) fills 10 x 10 pixels and StrokeRect outlines its outermost
	// pixels; StrokeLine lights both end points.
	void FillRect(BRect rect, const pattern& fill = B_SOLID_HIGH);
	void StrokeRect(BRect rect, const pattern& stroke = B_SOLID_HIGH);
	void StrokeLine(BPoint start, BPoint end, const pattern& stroke = B_SOLID_HIGH);
	void StrokeLine(BPoint end, const pattern& stroke = B_SOLID_HIGH); // from the pen
	// Draws in the high colour with the pen's y as the baseline and moves the
	// pen by the string's width.
	void DrawString(const char* string);
	void DrawString(const char* string, BPoint where);

	void Invalidate();
	void Invalidate(BRect rect);

	// Input.
	// The pointer in this view's coordinates. With checkMessageQueue, inside
	// a MouseDown it follows the window's own mouse events: first the press,
	// then its buttons until the release after it has been taken off the
	// queue (the moves before it with it), then the release; the desktop's
	// live pointer only when no mouse event is queued. Elsewhere it is the
	// live pointer, and pending B_MOUSE_MOVED messages are taken off the
	// queue. While the application shuts down the buttons read as up.
	void GetMouse(BPoint* where, uint32* buttons, bool checkMessageQueue = true);
	void BeginRectTracking(BRect rect, uint32 how = B_TRACK_WHOLE_RECT);
	void EndRectTracking();
	// Starts a drag of a copy of message (the caller keeps its own) with the
	// outline dragRect, in this view's coordinates.
	void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = nullptr);

	// Kit-private: the painter of the update in progress, set up for this
	// view's coordinates and clipped to its part of the dirty region; null
	// outside Draw. Kit classes (text views, controls) draw text and images
	// with it; they save and restore its state around their changes.
	QPainter* Painter() const { return fPainter; }

private:
	friend class BWindow;

	void SetWindowRecursively(BWindow* window);
	void CallAttachedHooks();
	void DetachFromWindow();
	void FollowParentResize(float dWidth, float dHeight);
	bool IsAncestorOf(const BView* view) const;
	BPoint WindowOffset() const;
	BRect VisibleWindowRect() const;
	void InvalidateInParent(BRect frame);
	// Whether AddChild takes `child`: not this view, one of its ancestors,
	// or a view that already has a parent or a window.
	bool CanAdopt(const BView* child) const;
	// Where AddChild puts a view that goes in before `before`.
	size_t InsertionPoint(const BView* before) const;
	bool PreparePainter(const pattern& p, bool fill);

	BRect fFrame;
	uint32 fResizingMode;
	uint32 fFlags;
	BView* fParent = nullptr;
	BWindow* fWindow = nullptr;
	std::vector<BView*> fChildren;
	// Where the sibling of the last AddChild(child, before) ended up; only a
	// place to look first.
	size_t fInsertHint = 0;
	bool fHidden = false;
	BCursorID fCursor = B_CURSOR_ID_SYSTEM_DEFAULT;

	rgb_color fViewColor = {255, 255, 255, 255};
	rgb_color fHighColor = {0, 0, 0, 255};
	rgb_color fLowColor = {255, 255, 255, 255};
	BPoint fPenLocation;
	// The font SetFont gave, made on the first change; the plain font until
	// then, which most views keep.
	std::unique_ptr<BFont> fFont;
	const BFont& CurrentFont() const { return fFont != nullptr ? *fFont : *be_plain_font; }
	BFont& OwnFont();

	QPainter* fPainter = nullptr;
};

// The view tree, geometry, colours and input helpers of BView. Drawing is in
// ViewDrawing.cpp.
#include <View.h>

#include <Desktop.h>
#include <Font.h>
#include <Looper.h>
#include <Message.h>
#include <Window.h>

#include <algorithm>
#include <cstring>
#include <iterator>

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
}

BView::~BView()
{
	if (fParent != nullptr)
		fParent->RemoveChild(this);
	else if (fWindow != nullptr)
		DetachFromWindow();

	// Children die with their parent; each is unlinked first so that its
	// destructor does not reach back into this half-destroyed view.
	std::vector<BView*> children;
	children.swap(fChildren);
	for (BView* child : children) {
		child->fParent = nullptr;
		child->SetNextHandler(nullptr);
		delete child;
	}
}

// Hooks: the defaults do nothing.
void BView::AttachedToWindow()
{
}
void BView::AllAttached()
{
}
void BView::DetachedFromWindow()
{
}
void BView::AllDetached()
{
}
void BView::Draw(BRect)
{
}
void BView::MouseDown(BPoint)
{
}
void BView::MouseUp(BPoint)
{
}
void BView::MouseMoved(BPoint, uint32, const BMessage*)
{
}
void BView::KeyDown(const char*, int32)
{
}
void BView::KeyUp(const char*, int32)
{
}
void BView::FrameMoved(BPoint)
{
}
void BView::FrameResized(float, float)
{
}
void BView::Pulse()
{
}
void BView::WindowActivated(bool)
{
}

void BView::MessageReceived(BMessage* message)
{
	BHandler::MessageReceived(message);
}

void BView::MakeFocus(bool focus)
{
	if (fWindow == nullptr)
		return;
	if (focus) {
		BView* previous = fWindow->fFocus;
		if (previous == this)
			return;
		fWindow->fFocus = this;
		if (previous != nullptr)
			previous->MakeFocus(false);
	} else if (fWindow->fFocus == this) {
		fWindow->fFocus = nullptr;
	}
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->fFocus == this;
}

// The view tree.

bool BView::CanAdopt(const BView* child) const
{
	return child != nullptr && child != this && child->fParent == nullptr
	    && child->fWindow == nullptr && !child->IsAncestorOf(this);
}

size_t BView::InsertionPoint(const BView* before) const
{
	// Appending (no sibling given) is the common case and must not walk the
	// children: a board restores thousands of them one after another. Views
	// inserted one after another usually go next to the last one, so the
	// sibling is first looked for there. A sibling that is not a child puts
	// the view on top.
	if (before == nullptr)
		return fChildren.size();
	if (fInsertHint < fChildren.size() && fChildren[fInsertHint] == before)
		return fInsertHint;
	if (fInsertHint + 1 < fChildren.size() && fChildren[fInsertHint + 1] == before)
		return fInsertHint + 1;
	auto found = std::find(fChildren.rbegin(), fChildren.rend(), before);
	if (found == fChildren.rend())
		return fChildren.size();
	return size_t(std::distance(fChildren.begin(), std::prev(found.base())));
}

void BView::AddChild(BView* child, BView* before)
{
	AddChildren(&child, 1, before);
}

void BView::AddChildren(BView* const* children, int32 count, BView* before, bool covered)
{
	std::vector<BView*> adopted;
	adopted.reserve(count > 0 ? size_t(count) : 0);
	for (int32 i = 0; i < count; i++) {
		BView* child = children[i];
		if (!CanAdopt(child))
			continue;
		// Linked at once, so that a view given twice is taken once.
		child->fParent = this;
		adopted.push_back(child);
	}
	if (adopted.empty())
		return;

	const size_t position = InsertionPoint(before);
	fChildren.insert(fChildren.begin() + ptrdiff_t(position), adopted.begin(), adopted.end());
	// Where `before` is now.
	if (position < fChildren.size() - adopted.size())
		fInsertHint = position + adopted.size();
	for (BView* child : adopted)
		child->SetNextHandler(this);

	if (fWindow != nullptr) {
		BRect shown;
		for (BView* child : adopted) {
			child->SetWindowRecursively(fWindow);
			child->CallAttachedHooks();
			if (!child->fHidden && !covered)
				shown = shown | child->fFrame;
		}
		Invalidate(shown);
		// Nothing is painted for views that do not show, yet assistive
		// tools list them.
		if (covered)
			fWindow->fAccessibilityUnseen = true;
	}
}

bool BView::RemoveChild(BView* child)
{
	// From the front-most child back: the views removed are mostly recent
	// ones, such as a board's clipping raised to the top.
	if (child == nullptr
	    || std::find(fChildren.rbegin(), fChildren.rend(), child) == fChildren.rend())
		return false;

	if (fWindow != nullptr) {
		if (!child->fHidden)
			Invalidate(child->fFrame);
		child->DetachFromWindow();
	}
	// DetachFromWindow may have run hooks that changed the children; look again.
	auto position = std::find(fChildren.rbegin(), fChildren.rend(), child);
	if (position != fChildren.rend())
		fChildren.erase(std::next(position).base());
	child->fParent = nullptr;
	child->SetNextHandler(nullptr);
	return true;
}

int32 BView::CountChildren() const
{
	return int32(fChildren.size());
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= CountChildren())
		return nullptr;
	return fChildren[size_t(index)];
}

BView* BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	const auto& siblings = fParent->fChildren;
	auto position = std::find(siblings.begin(), siblings.end(), this);
	if (position == siblings.end() || position + 1 == siblings.end())
		return nullptr;
	return *(position + 1);
}

BView* BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	const auto& siblings = fParent->fChildren;
	auto position = std::find(siblings.begin(), siblings.end(), this);
	if (position == siblings.end() || position == siblings.begin())
		return nullptr;
	return *(position - 1);
}

BView* BView::Parent() const
{
	// The window's top view is an implementation detail, not a parent.
	if (fWindow != nullptr && fParent == fWindow->fTopView)
		return nullptr;
	return fParent;
}

BWindow* BView::Window() const
{
	return fWindow;
}

BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : fChildren) {
		if (child->Name() != nullptr && std::strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->FindView(name))
			return found;
	}
	return nullptr;
}

void BView::Hide()
{
	if (fHidden)
		return;
	if (fWindow != nullptr)
		InvalidateInParent(fFrame);
	fHidden = true;
}

void BView::Show()
{
	if (!fHidden)
		return;
	fHidden = false;
	if (fWindow != nullptr)
		InvalidateInParent(fFrame);
}

bool BView::IsHidden() const
{
	for (const BView* view = this; view != nullptr; view = view->fParent) {
		if (view->fHidden)
			return true;
	}
	return false;
}

void BView::SetWindowRecursively(BWindow* window)
{
	fWindow = window;
	window->AddHandler(this);
	for (BView* child : fChildren)
		child->SetWindowRecursively(window);
}

namespace {

// The subtree as it was when its AttachedToWindow hooks ran, so that
// AllAttached reaches the same views once each, even when a hook adds
// children (those get both hooks from their own AddChild).
struct AttachedNode {
	BView* view;
	std::vector<AttachedNode> children;
};

} // namespace

void BView::CallAttachedHooks()
{
	// AttachedToWindow runs parents first, AllAttached children first.
	struct Walker {
		static AttachedNode Attach(BView* view)
		{
			AttachedNode node {view, {}};
			std::vector<BView*> children = view->fChildren;
			view->AttachedToWindow();
			for (BView* child : children) {
				if (child->fParent == view && child->fWindow != nullptr)
					node.children.push_back(Attach(child));
			}
			return node;
		}
		static void AllAttached(const AttachedNode& node)
		{
			for (const AttachedNode& child : node.children)
				AllAttached(child);
			if (node.view->fWindow != nullptr)
				node.view->AllAttached();
		}
	};
	Walker::AllAttached(Walker::Attach(this));
}

void BView::DetachFromWindow()
{
	BWindow* window = fWindow;
	if (window == nullptr)
		return;
	struct Walker {
		static void Detached(BView* view, std::vector<BView*>& order)
		{
			order.push_back(view);
			view->DetachedFromWindow();
			for (BView* child : view->fChildren)
				Detached(child, order);
		}
		static void AllDetached(BView* view)
		{
			for (BView* child : view->fChildren)
				AllDetached(child);
			// When a view's destructor detaches it, its own hook is BView's, as
			// in any destructor; its children are still whole.
			view->AllDetached(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall)
		}
	};
	std::vector<BView*> order;
	Walker::Detached(this, order);
	Walker::AllDetached(this);
	// Last attached first: the looper's handler list then shrinks from its
	// end, so detaching a view with many children stays linear.
	for (auto view = order.rbegin(); view != order.rend(); ++view) {
		window->ViewDetached(*view);
		window->RemoveHandler(*view);
		(*view)->fWindow = nullptr;
	}
}

bool BView::IsAncestorOf(const BView* view) const
{
	for (const BView* ancestor = view; ancestor != nullptr; ancestor = ancestor->fParent) {
		if (ancestor == this)
			return true;
	}
	return false;
}

// Geometry.

BRect BView::Frame() const
{
	return fFrame;
}

BRect BView::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BView::MoveTo(float x, float y)
{
	MoveBy(x - fFrame.left, y - fFrame.top);
}

void BView::MoveBy(float dx, float dy)
{
	if (dx == 0 && dy == 0)
		return;
	BRect old = fFrame;
	fFrame.OffsetBy(dx, dy);
	if (fWindow != nullptr && !fHidden) {
		InvalidateInParent(old);
		InvalidateInParent(fFrame);
	}
	if ((fFlags & B_FRAME_EVENTS) != 0)
		FrameMoved(fFrame.LeftTop());
}

void BView::ResizeTo(float width, float height)
{
	ResizeBy(width - fFrame.Width(), height - fFrame.Height());
}

void BView::ResizeBy(float dWidth, float dHeight)
{
	if (dWidth == 0 && dHeight == 0)
		return;
	BRect old = fFrame;
	fFrame.right += dWidth;
	fFrame.bottom += dHeight;
	for (BView* child : fChildren)
		child->FollowParentResize(dWidth, dHeight);
	if (fWindow != nullptr && !fHidden) {
		InvalidateInParent(old);
		InvalidateInParent(fFrame);
	}
	if ((fFlags & B_FRAME_EVENTS) != 0)
		FrameResized(fFrame.Width(), fFrame.Height());
}

void BView::FollowParentResize(float dWidth, float dHeight)
{
	// One axis at a time: the rule says which edges keep their distance to
	// the parent's edges.
	auto follow = [](uint32 rule, uint32 first, uint32 second, uint32 center, float delta,
	                  float& low, float& high) {
		if ((rule & center) != 0) {
			low += delta / 2;
			high += delta / 2;
		} else if ((rule & (first | second)) == second) {
			low += delta;
			high += delta;
		} else if ((rule & (first | second)) == (first | second)) {
			high += delta;
		}
	};
	BRect frame = fFrame;
	follow(fResizingMode, B_FOLLOW_LEFT, B_FOLLOW_RIGHT, B_FOLLOW_H_CENTER, dWidth, frame.left,
	    frame.right);
	follow(fResizingMode, B_FOLLOW_TOP, B_FOLLOW_BOTTOM, B_FOLLOW_V_CENTER, dHeight, frame.top,
	    frame.bottom);
	if (frame.LeftTop() != fFrame.LeftTop())
		MoveTo(frame.left, frame.top);
	if (frame.Width() != fFrame.Width() || frame.Height() != fFrame.Height())
		ResizeTo(frame.Width(), frame.Height());
}

uint32 BView::Flags() const
{
	return fFlags;
}

void BView::SetFlags(uint32 flags)
{
	fFlags = flags;
}

BPoint BView::WindowOffset() const
{
	BPoint offset;
	for (const BView* view = this; view != nullptr; view = view->fParent)
		offset += view->fFrame.LeftTop();
	return offset;
}

BRect BView::VisibleWindowRect() const
{
	BRect visible = Bounds().OffsetByCopy(WindowOffset().x, WindowOffset().y);
	for (const BView* view = fParent; view != nullptr; view = view->fParent) {
		BPoint offset = view->WindowOffset();
		visible = visible & view->Bounds().OffsetByCopy(offset.x, offset.y);
	}
	return visible;
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	point += WindowOffset();
	if (fWindow != nullptr)
		point += fWindow->Frame().LeftTop();
	return point;
}

BRect BView::ConvertToScreen(BRect rect) const
{
	BPoint offset = ConvertToScreen(B_ORIGIN);
	return rect.OffsetByCopy(offset.x, offset.y);
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	return point - ConvertToScreen(B_ORIGIN);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	BPoint offset = ConvertToScreen(B_ORIGIN);
	return rect.OffsetByCopy(-offset.x, -offset.y);
}

BPoint BView::ConvertToParent(BPoint point) const
{
	return point + fFrame.LeftTop();
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	return point - fFrame.LeftTop();
}

// Invalidation.

void BView::Invalidate()
{
	// Views not yet in a window, such as those being built, have nothing to
	// repaint.
	if (fWindow == nullptr)
		return;
	Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || IsHidden() || !rect.IsValid())
		return;
	BPoint offset = WindowOffset();
	BRect dirty = rect.OffsetByCopy(offset.x, offset.y) & VisibleWindowRect();
	if (dirty.IsValid())
		fWindow->InvalidateWindowRect(dirty);
}

void BView::InvalidateInParent(BRect frame)
{
	if (fParent != nullptr)
		fParent->Invalidate(frame);
}

// Input.

void BView::GetMouse(BPoint* where, uint32* buttons, bool checkMessageQueue)
{
	PointerState pointer;
	bool fromEvents = checkMessageQueue && fWindow != nullptr
	    && fWindow->ReadQueuedMouse(&pointer.where, &pointer.buttons);
	if (!fromEvents) {
		if (Desktop* desktop = Desktop::Current())
			pointer = desktop->Pointer();
	}
	if (where != nullptr)
		*where = ConvertFromScreen(pointer.where);
	if (buttons != nullptr)
		*buttons = pointer.buttons;
}

void BView::BeginRectTracking(BRect rect, uint32 how)
{
	Desktop* desktop = Desktop::Current();
	if (desktop == nullptr || fWindow == nullptr)
		return;
	desktop->BeginRectTracking(fWindow->LooperToken(), ConvertToScreen(rect),
	    how == B_TRACK_RECT_CORNER ? RectTrackingMode::Corner : RectTrackingMode::Rect);
}

void BView::EndRectTracking()
{
	Desktop* desktop = Desktop::Current();
	if (desktop == nullptr || fWindow == nullptr)
		return;
	desktop->EndRectTracking(fWindow->LooperToken());
}

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo)
{
	Desktop* desktop = Desktop::Current();
	if (message == nullptr || desktop == nullptr || fWindow == nullptr)
		return;
	// Replies to drags are not delivered: nothing in the kit asks for one.
	(void)replyTo;
	BRect outline = ConvertToScreen(dragRect);
	BPoint pointer = desktop->Pointer().where;
	desktop->StartDrag(
	    fWindow->LooperToken(), BMessage(*message), outline, pointer - outline.LeftTop());
}

void BView::SetViewCursor(const BCursor* cursor, bool /*sync*/)
{
	fCursor = cursor != nullptr ? cursor->ID() : B_CURSOR_ID_SYSTEM_DEFAULT;
	if (fWindow != nullptr && fWindow->fMouseOverView == this)
		fWindow->UpdateCursor();
}

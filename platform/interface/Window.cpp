// BWindow: construction, showing and quitting, geometry, the view-tree
// forwarders and the process-wide registry of shown modal windows. Input
// dispatch is in WindowDispatch.cpp, painting in WindowUpdate.cpp.
#include <Window.h>

#include <Accessibility.h>
#include <Application.h>
#include <Desktop.h>
#include <MessageDelivery.h>
#include <Screen.h>
#include <View.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The looper tokens of the shown modal windows, in the order they were
// shown; the last one takes the input.
std::mutex sModalMutex;
std::vector<int32> sModalWindows;

DesktopWindowType DesktopTypeFor(window_type type)
{
	switch (type) {
	case B_MODAL_WINDOW:
		return DesktopWindowType::Modal;
	case B_FLOATING_WINDOW:
		return DesktopWindowType::Floating;
	case B_TOOL_TIP_WINDOW:
		return DesktopWindowType::ToolTip;
	default:
		return DesktopWindowType::Titled;
	}
}

} // namespace

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32)
    : BLooper(title),
      fFrame(frame),
      fTitle(title != nullptr ? title : ""),
      fType(type),
      fFlags(flags)
{
	fBacking.reset(NewBacking());
	fAccessibility = std::make_shared<WindowAccessibility>();
	fTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL_SIDES, 0);
	fTopView->SetNextHandler(this);
	fTopView->SetWindowRecursively(this);
}

BWindow::~BWindow()
{
	SetModalShown(false);
	if (fTopView != nullptr) {
		// Detach first so that every view's DetachedFromWindow runs while the
		// view is whole; then the top view's destructor deletes the children.
		fTopView->DetachFromWindow();
		delete fTopView;
		fTopView = nullptr;
	}
	if (fRegistered && be_app != nullptr)
		be_app->UnregisterWindow(this);
}

void BWindow::Quit()
{
	Desktop* desktop = Desktop::Current();
	if (desktop != nullptr && fShownOnce)
		desktop->DestroyWindow(LooperToken());
	fHidden = true;
	SetModalShown(false);
	BLooper::Quit();
}

bool BWindow::QuitRequested()
{
	return true;
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint)
{
}
void BWindow::FrameResized(float, float)
{
}
void BWindow::WindowActivated(bool)
{
}

void BWindow::Show()
{
	Lock();
	if (!fHidden) {
		Unlock();
		return;
	}
	fHidden = false;
	Desktop* desktop = Desktop::Current();
	if (!fShownOnce) {
		fShownOnce = true;
		CreateSurface();
		if (desktop != nullptr) {
			DesktopWindowSpec description;
			description.token = LooperToken();
			description.frame = fFrame;
			description.title = fTitle;
			description.type = DesktopTypeFor(fType);
			description.resizable = (fFlags & B_NOT_RESIZABLE) == 0;
			description.surface = fSurface;
			description.accessibility = fAccessibility;
			desktop->CreateWindow(description);
		}
	}
	if (fType == B_MODAL_WINDOW)
		SetModalShown(true);
	// The frame is ready before Show returns, except for a new window on a
	// desktop with its own loop, or one with messages posted to it before
	// this first Show. A desktop with its own loop creates and maps the
	// window on that loop's thread, often the one calling here before its
	// loop runs, so the window's own thread paints the first frame and the
	// two overlap; the desktop leaves the window undrawn until that frame
	// arrives. Messages posted before the first Show prepare what the window
	// shows (a board restoring its clippings), so the first frame is painted
	// after them, on the window's thread, while the desktop maps the window.
	InvalidateAll();
	bool start = !IsRunning();
	if (start && ((desktop != nullptr && desktop->HasMainLoop()) || HasQueuedMessages())) {
		auto paint = std::make_unique<BMessage>(kPaintFirstFrame);
		paint->DeliveryInfo().targetToken = Token();
		if (EnqueueMessage(std::move(paint)) != B_OK)
			Paint();
	} else {
		Paint();
	}
	if (start && !fRegistered && be_app != nullptr) {
		be_app->RegisterWindow(this);
		fRegistered = true;
	}
	// The thread starts before the desktop shows the window, so whatever the
	// desktop sends it from then on is the work of a running looper (its
	// loop waits for this lock before it dispatches).
	if (start)
		Run();
	if (desktop != nullptr)
		desktop->ShowWindow(LooperToken());
	Unlock();
}

void BWindow::Hide()
{
	Lock();
	if (!fHidden) {
		fHidden = true;
		if (Desktop* desktop = Desktop::Current())
			desktop->HideWindow(LooperToken());
		SetModalShown(false);
	}
	Unlock();
}

bool BWindow::IsHidden() const
{
	return fHidden;
}

// Geometry.

BRect BWindow::Frame() const
{
	return fFrame;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::MoveTo(float x, float y)
{
	if (x == fFrame.left && y == fFrame.top)
		return;
	fFrame.OffsetTo(x, y);
	if (Desktop* desktop = Desktop::Current(); desktop != nullptr && fShownOnce)
		desktop->SetWindowFrame(LooperToken(), fFrame);
	FrameMoved(fFrame.LeftTop());
}

void BWindow::ResizeTo(float width, float height)
{
	width = std::max(width, 0.0f);
	height = std::max(height, 0.0f);
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	SetContentSize(width, height);
	if (Desktop* desktop = Desktop::Current(); desktop != nullptr && fShownOnce)
		desktop->SetWindowFrame(LooperToken(), fFrame);
	FrameResized(width, height);
}

void BWindow::CenterOnScreen()
{
	BRect screen = BScreen(this).Frame();
	MoveTo(std::round(screen.left + (screen.Width() - fFrame.Width()) / 2),
	    std::round(screen.top + (screen.Height() - fFrame.Height()) / 2));
}

const char* BWindow::Title() const
{
	return fTitle.c_str();
}

window_type BWindow::Type() const
{
	return fType;
}

status_t BWindow::SetType(window_type type)
{
	if (fShownOnce)
		return B_NOT_ALLOWED;
	fType = type;
	return B_OK;
}

// Views.

void BWindow::AddChild(BView* child, BView* before)
{
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	return fTopView->FindView(name);
}

BView* BWindow::FindView(BPoint where) const
{
	BView* view = ViewAt(where);
	return view == fTopView ? nullptr : view;
}

BView* BWindow::CurrentFocus() const
{
	return fFocus;
}

BView* BWindow::DefaultButton() const
{
	return fDefaultButton;
}

void BWindow::SetDefaultButton(BView* button)
{
	if (button == fDefaultButton)
		return;
	// A default button is drawn differently, so both buttons redraw.
	if (fDefaultButton != nullptr)
		fDefaultButton->Invalidate();
	fDefaultButton = button;
	if (fDefaultButton != nullptr)
		fDefaultButton->Invalidate();
}

// Modal windows.

void BWindow::SetModalShown(bool shown)
{
	std::lock_guard lock(sModalMutex);
	std::erase(sModalWindows, LooperToken());
	if (shown)
		sModalWindows.push_back(LooperToken());
}

bool BWindow::AcceptsInput() const
{
	std::lock_guard lock(sModalMutex);
	return sModalWindows.empty() || sModalWindows.back() == LooperToken();
}

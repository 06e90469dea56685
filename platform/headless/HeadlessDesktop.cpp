// HeadlessDesktop: construction, the window table, rendering, screens,
// feedback, drags and drops. Time and input are in HeadlessInput.cpp.
#include "HeadlessDesktop.h"

#include <AppDefs.h>
#include <Messenger.h>
#include <MimeTranslation.h>

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFontFiles[] = {
    "DejaVuSans.ttf",
    "DejaVuSans-Bold.ttf",
    "DejaVuSans-Oblique.ttf",
    "DejaVuSans-BoldOblique.ttf",
};

// Qt allows one application object per process, and fonts once added stay
// for the process; both are made once, by the first headless desktop, and
// kept until the process ends so that later desktops (one per test) reuse
// them.
struct QtResources {
	status_t status = B_NO_INIT;
	std::string family;
};

QtResources MakeQtResources()
{
	QtResources resources;
	if (QCoreApplication::instance() == nullptr) {
		// The arguments must outlive the application object.
		static int argc = 3;
		static char name[] = "clipfen-headless";
		static char platformOption[] = "-platform";
		static char platform[] = "offscreen";
		static char* argv[] = {name, platformOption, platform, nullptr};
		new QGuiApplication(argc, argv);
	}
	if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
		resources.status = B_NOT_SUPPORTED;
		return resources;
	}
	for (const char* file : kFontFiles) {
		int id = QFontDatabase::addApplicationFont(QString(kFontDirectory) + file);
		if (id < 0 || !resources.family.empty())
			continue;
		QStringList families = QFontDatabase::applicationFontFamilies(id);
		if (!families.isEmpty())
			resources.family = families.front().toStdString();
	}
	if (resources.family.empty()) {
		resources.status = B_ENTRY_NOT_FOUND;
		return resources;
	}
	QGuiApplication::setFont(QFont(QString::fromStdString(resources.family), 10));
	resources.status = B_OK;
	return resources;
}

const QtResources& SharedQtResources()
{
	static const QtResources resources = MakeQtResources();
	return resources;
}

} // namespace

HeadlessDesktop::HeadlessDesktop()
{
	const QtResources& resources = SharedQtResources();
	fInitStatus = resources.status;
	fFontFamily = resources.family;
}

HeadlessDesktop::~HeadlessDesktop()
{
	if (Desktop::Current() == this)
		Desktop::Install(nullptr);
}

std::string HeadlessDesktop::PlainFontFamily()
{
	return fFontFamily;
}

// #pragma mark - window table

bool HeadlessDesktop::IsModal(const WindowRecord& window)
{
	return window.spec.type == DesktopWindowType::Modal
	    || window.spec.type == DesktopWindowType::Alert;
}

std::vector<int32> HeadlessDesktop::InputOrderLocked() const
{
	auto layer = [](const WindowRecord& window) {
		if (IsModal(window))
			return 2;
		return window.spec.type == DesktopWindowType::Floating ? 1 : 0;
	};
	std::vector<int32> order;
	for (auto it = fStack.rbegin(); it != fStack.rend(); ++it) {
		auto window = fWindows.find(*it);
		if (window != fWindows.end() && window->second.shown)
			order.push_back(*it);
	}
	std::stable_sort(order.begin(), order.end(),
	    [&](int32 a, int32 b) { return layer(fWindows.at(a)) > layer(fWindows.at(b)); });
	return order;
}

int32 HeadlessDesktop::WindowAtLocked(BPoint screenPoint) const
{
	for (int32 token : InputOrderLocked()) {
		if (fWindows.at(token).spec.frame.Contains(screenPoint))
			return token;
	}
	return -1;
}

int32 HeadlessDesktop::ModalTokenLocked() const
{
	for (int32 token : InputOrderLocked()) {
		if (IsModal(fWindows.at(token)))
			return token;
	}
	return -1;
}

bool HeadlessDesktop::AcceptsInputLocked(int32 token) const
{
	if (fWindows.find(token) == fWindows.end())
		return false;
	int32 modal = ModalTokenLocked();
	return modal < 0 || modal == token;
}

int32 HeadlessDesktop::KeyTargetLocked() const
{
	int32 modal = ModalTokenLocked();
	if (modal >= 0)
		return modal;
	auto active = fWindows.find(fActive);
	return active != fWindows.end() && active->second.shown ? fActive : -1;
}

void HeadlessDesktop::ActivateLocked(int32 token, std::vector<Post>& posts)
{
	auto stacked = std::find(fStack.begin(), fStack.end(), token);
	if (stacked != fStack.end()) {
		fStack.erase(stacked);
		fStack.push_back(token);
	}
	if (token == fActive)
		return;
	if (fWindows.count(fActive) != 0) {
		BMessage deactivated(B_WINDOW_ACTIVATED);
		deactivated.AddBool("active", false);
		posts.push_back({fActive, std::move(deactivated)});
	}
	fActive = token;
	if (token >= 0) {
		BMessage activated(B_WINDOW_ACTIVATED);
		activated.AddBool("active", true);
		posts.push_back({token, std::move(activated)});
	}
}

void HeadlessDesktop::CreateWindow(const DesktopWindowSpec& spec)
{
	std::lock_guard<std::mutex> lock(fMutex);
	WindowRecord& window = fWindows[spec.token];
	window = WindowRecord {};
	window.spec = spec;
	fStack.erase(std::remove(fStack.begin(), fStack.end(), spec.token), fStack.end());
	fStack.push_back(spec.token);
}

void HeadlessDesktop::ShowWindow(int32 token)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return;
		window->second.shown = true;
		int32 modal = ModalTokenLocked();
		if (modal < 0 || modal == token) {
			ActivateLocked(token, posts);
		} else {
			// Raised, but the modal window keeps the activation.
			fStack.erase(std::remove(fStack.begin(), fStack.end(), token), fStack.end());
			fStack.push_back(token);
		}
	}
	Send(posts);
}

// With fMutex held: forget input state that refers to a window that is no
// longer shown, and pass activation on to the front-most shown window.
void HeadlessDesktop::WindowGoneLocked(int32 token, std::vector<Post>& posts)
{
	if (fCapture == token)
		fCapture = -1;
	if (fActive != token)
		return;
	std::vector<int32> order = InputOrderLocked();
	fActive = -1;
	if (!order.empty())
		ActivateLocked(order.front(), posts);
}

void HeadlessDesktop::HideWindow(int32 token)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return;
		window->second.shown = false;
		window->second.tracking.reset();
		WindowGoneLocked(token, posts);
	}
	Send(posts);
}

void HeadlessDesktop::DestroyWindow(int32 token)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		if (fWindows.erase(token) == 0)
			return;
		fStack.erase(std::remove(fStack.begin(), fStack.end(), token), fStack.end());
		WindowGoneLocked(token, posts);
	}
	Send(posts);
}

void HeadlessDesktop::SetWindowTitle(int32 token, const std::string& title)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.spec.title = title;
}

void HeadlessDesktop::SetWindowFrame(int32 token, BRect frame)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.spec.frame = frame;
}

void HeadlessDesktop::ActivateWindow(int32 token)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end() || !window->second.shown || !AcceptsInputLocked(token))
			return;
		ActivateLocked(token, posts);
	}
	Send(posts);
}

void HeadlessDesktop::PresentWindow(int32 token, BRect dirty)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.presents++;
}

std::vector<HeadlessWindowInfo> HeadlessDesktop::Windows()
{
	std::lock_guard<std::mutex> lock(fMutex);
	std::vector<HeadlessWindowInfo> windows;
	for (int32 token : fStack) {
		const WindowRecord& record = fWindows.at(token);
		HeadlessWindowInfo info;
		info.token = token;
		info.frame = record.spec.frame;
		info.title = record.spec.title;
		info.type = record.spec.type;
		info.resizable = record.spec.resizable;
		info.shown = record.shown;
		info.modal = IsModal(record);
		info.active = token == fActive;
		info.presents = record.presents;
		windows.push_back(std::move(info));
	}
	return windows;
}

std::optional<HeadlessWindowInfo> HeadlessDesktop::FindWindow(const std::string& title)
{
	std::vector<HeadlessWindowInfo> windows = Windows();
	std::optional<HeadlessWindowInfo> found;
	for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
		if (it->title == title && (!found || (it->shown && !found->shown)))
			found = *it;
	}
	return found;
}

std::optional<HeadlessWindowInfo> HeadlessDesktop::FindWindow(DesktopWindowType type)
{
	std::vector<HeadlessWindowInfo> windows = Windows();
	for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
		if (it->type == type && it->shown)
			return *it;
	}
	return std::nullopt;
}

std::optional<HeadlessRectTracking> HeadlessDesktop::RectTracking(int32 token)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window == fWindows.end())
		return std::nullopt;
	return window->second.tracking;
}

void HeadlessDesktop::BeginRectTracking(int32 token, BRect rect, RectTrackingMode mode)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.tracking = HeadlessRectTracking {rect, mode};
}

void HeadlessDesktop::EndRectTracking(int32 token)
{
	std::lock_guard<std::mutex> lock(fMutex);
	auto window = fWindows.find(token);
	if (window != fWindows.end())
		window->second.tracking.reset();
}

status_t HeadlessDesktop::ResizeWindowByUser(int32 token, float width, float height)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end() || width < 0 || height < 0)
			return B_BAD_VALUE;
		if (!window->second.spec.resizable)
			return B_NOT_ALLOWED;
		BRect& frame = window->second.spec.frame;
		frame.right = frame.left + width;
		frame.bottom = frame.top + height;
		BMessage resized(B_WINDOW_RESIZED);
		resized.AddFloat("width", width);
		resized.AddFloat("height", height);
		resized.AddInt64("when", fNow);
		posts.push_back({token, std::move(resized)});
	}
	Send(posts);
	return B_OK;
}

status_t HeadlessDesktop::MoveWindowByUser(int32 token, BPoint leftTop)
{
	std::vector<Post> posts;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return B_BAD_VALUE;
		window->second.spec.frame.OffsetTo(leftTop);
		BMessage moved(B_WINDOW_MOVED);
		moved.AddPoint("where", leftTop);
		moved.AddInt64("when", fNow);
		posts.push_back({token, std::move(moved)});
	}
	Send(posts);
	return B_OK;
}

status_t HeadlessDesktop::CloseWindowByUser(int32 token)
{
	{
		std::lock_guard<std::mutex> lock(fMutex);
		if (fWindows.count(token) == 0)
			return B_BAD_VALUE;
	}
	std::vector<Post> posts;
	posts.push_back({token, BMessage(B_QUIT_REQUESTED)});
	Send(posts);
	return B_OK;
}

// #pragma mark - rendering

QImage HeadlessDesktop::Render(int32 token)
{
	std::shared_ptr<WindowSurface> surface;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return QImage();
		surface = window->second.spec.surface;
	}
	if (surface == nullptr)
		return QImage();
	std::lock_guard<std::mutex> lock(surface->lock);
	return surface->image.copy();
}

status_t HeadlessDesktop::SavePng(int32 token, const std::string& path)
{
	QImage image = Render(token);
	if (image.isNull())
		return B_BAD_VALUE;
	return image.save(QString::fromStdString(path), "PNG") ? B_OK : B_IO_ERROR;
}

std::optional<rgb_color> HeadlessDesktop::PixelAt(int32 token, float x, float y)
{
	std::shared_ptr<WindowSurface> surface;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return std::nullopt;
		surface = window->second.spec.surface;
	}
	if (surface == nullptr)
		return std::nullopt;
	std::lock_guard<std::mutex> lock(surface->lock);
	double ratio = surface->devicePixelRatio > 0 ? surface->devicePixelRatio : 1.0;
	double deviceX = std::floor(x * ratio);
	double deviceY = std::floor(y * ratio);
	if (deviceX < 0 || deviceY < 0 || deviceX >= surface->image.width()
	    || deviceY >= surface->image.height())
		return std::nullopt;
	QColor color = surface->image.pixelColor(int(deviceX), int(deviceY));
	rgb_color pixel;
	pixel.set_to(
	    uint8(color.red()), uint8(color.green()), uint8(color.blue()), uint8(color.alpha()));
	return pixel;
}

// #pragma mark - screens, feedback, clipboard

BRect HeadlessDesktop::ScreenFrame(int32 index)
{
	std::lock_guard<std::mutex> lock(fMutex);
	return index == 0 ? fScreen : BRect();
}

void HeadlessDesktop::SetMainScreenFrame(BRect frame)
{
	std::lock_guard<std::mutex> lock(fMutex);
	fScreen = frame;
}

void HeadlessDesktop::Beep()
{
	fBeeps++;
}

void HeadlessDesktop::SetClipboardText(const std::string& text)
{
	std::lock_guard<std::mutex> lock(fMutex);
	fClipboard = text;
}

std::string HeadlessDesktop::ClipboardText()
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fClipboard;
}

// #pragma mark - drags and drops

void HeadlessDesktop::StartDrag(int32 token, const BMessage& message, BRect outline, BPoint offset)
{
	std::lock_guard<std::mutex> lock(fMutex);
	HeadlessDrag drag;
	drag.message = message;
	drag.outline = outline;
	drag.offset = offset;
	drag.sourceToken = token;
	fDrags.push_back(std::move(drag));
	if (fPointer.buttons != 0)
		fLastDragPress = fPressSerial;
	else
		fLastDragPress.reset();
}

std::vector<HeadlessDrag> HeadlessDesktop::Drags()
{
	std::lock_guard<std::mutex> lock(fMutex);
	return fDrags;
}

std::optional<HeadlessDrag> HeadlessDesktop::LastDrag()
{
	std::lock_guard<std::mutex> lock(fMutex);
	if (fDrags.empty())
		return std::nullopt;
	return fDrags.back();
}

void HeadlessDesktop::SetDropOnRelease(bool drop)
{
	std::lock_guard<std::mutex> lock(fMutex);
	fDropOnRelease = drop;
}

void HeadlessDesktop::DropLocked(const BMessage& message, BPoint screenPoint, BPoint offset,
    std::vector<Post>& posts, bool* delivered)
{
	int32 target = WindowAtLocked(screenPoint);
	if (target < 0 || !AcceptsInputLocked(target)) {
		*delivered = false;
		return;
	}
	BMessage dropped(message);
	dropped.SetDropped(screenPoint, offset);
	posts.push_back({target, std::move(dropped)});
	*delivered = true;
}

// With fMutex held: drops the last drag as another program would receive it
// from us, so that the message is what survives the MIME round trip.
bool HeadlessDesktop::DropLastDragLocked(BPoint screenPoint, std::vector<Post>& posts)
{
	if (fDrags.empty())
		return false;
	HeadlessDrag& drag = fDrags.back();
	std::optional<BMessage> received = MimeToMessage(MessageToMime(drag.message));
	if (!received)
		return false;
	bool delivered = false;
	DropLocked(*received, screenPoint, drag.offset, posts, &delivered);
	drag.dropped = true;
	drag.dropPoint = screenPoint;
	fLastDragPress.reset();
	return delivered;
}

bool HeadlessDesktop::DropDrag(BPoint screenPoint)
{
	std::lock_guard<std::mutex> applyLock(fApplyMutex);
	std::vector<Post> posts;
	bool delivered = false;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		delivered = DropLastDragLocked(screenPoint, posts);
	}
	Send(posts);
	return delivered;
}

bool HeadlessDesktop::DropMime(const MimeBundle& bundle, BPoint screenPoint)
{
	std::optional<BMessage> message = MimeToMessage(bundle);
	if (!message)
		return false;
	std::lock_guard<std::mutex> applyLock(fApplyMutex);
	std::vector<Post> posts;
	bool delivered = false;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		DropLocked(*message, screenPoint, BPoint(0, 0), posts, &delivered);
	}
	Send(posts);
	return delivered;
}

void HeadlessDesktop::Send(std::vector<Post>& posts)
{
	for (Post& post : posts)
		BMessenger::ForTokens(post.token, -1).SendMessage(&post.message);
	posts.clear();
}

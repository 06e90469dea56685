#include "QtDesktop.h"

#include "DesktopSnapshot.h"
#include "QtDrag.h"
#include "QtWindow.h"
#include "SignalQuit.h"
#include "SingleInstance.h"
#include "SystemBeep.h"

#include <AppDefs.h>
#include <Application.h>
#include <MimeTranslation.h>
#include <Resources.h>

#include <QClipboard>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <ctime>
#include <functional>
#include <map>

bigtime_t DesktopClock()
{
	timespec now {};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

namespace {

BRect ToBRect(QRect rect)
{
	return BRect(float(rect.left()), float(rect.top()), float(rect.right()), float(rect.bottom()));
}

QPixmap IconPixmap(const uint8* rgba, int side)
{
	QImage image(rgba, side, side, side * 4, QImage::Format_RGBA8888);
	return QPixmap::fromImage(image.copy());
}

// The window icon: the application's own icons when its resources carry
// any, else the installed theme icon.
QIcon ApplicationIcon()
{
	QIcon icon;
	const app_resources* resources
	    = be_app != nullptr ? find_app_resources(be_app->Signature()) : nullptr;
	if (resources != nullptr) {
		auto blank = [](const auto& pixels) {
			for (uint8 byte : pixels) {
				if (byte != 0)
					return false;
			}
			return true;
		};
		if (!blank(resources->large_icon))
			icon.addPixmap(IconPixmap(resources->large_icon.data(), B_LARGE_ICON_SIZE));
		if (!blank(resources->mini_icon))
			icon.addPixmap(IconPixmap(resources->mini_icon.data(), B_MINI_ICON_SIZE));
	}
	if (icon.isNull())
		icon = QIcon::fromTheme(QStringLiteral("clipfen"));
	return icon;
}

// A request from a looper, carried to Qt's thread as an event. The event is
// owned by Qt's queue from the moment it is posted, so the posting thread
// never touches the request again (with invokeMethod, it would release a
// shared reference after Qt's thread had run it).
class RequestEvent : public QEvent {
public:
	static QEvent::Type Type()
	{
		static const int type = QEvent::registerEventType();
		return QEvent::Type(type);
	}

	explicit RequestEvent(std::function<void()> request)
	    : QEvent(Type()), fRequest(std::move(request))
	{
	}

	void Run() { fRequest(); }

private:
	std::function<void()> fRequest;
};

class RequestReceiver : public QObject {
public:
	bool event(QEvent* event) override
	{
		if (event->type() != RequestEvent::Type())
			return QObject::event(event);
		static_cast<RequestEvent*>(event)->Run();
		return true;
	}
};

} // namespace

struct QtDesktop::Impl {
	std::unique_ptr<QGuiApplication> application;
	// Requests are queued onto this object, which lives on Qt's thread.
	std::unique_ptr<QObject> context;
	DesktopSnapshot snapshot;
	std::map<int32, std::unique_ptr<QtWindow>> windows;
	std::vector<int32> creationOrder;
	std::string fontFamily;
	bool iconLoaded = false;
	bool dragging = false;
	SingleInstance singleInstance;
	std::unique_ptr<QSocketNotifier> instanceNotifier;
	SignalQuit signalQuit;

	void Queue(std::function<void()> request)
	{
		QCoreApplication::postEvent(context.get(), new RequestEvent(std::move(request)));
	}

	QtWindow* Window(int32 token)
	{
		auto found = windows.find(token);
		return found != windows.end() ? found->second.get() : nullptr;
	}

	void UpdateScreens();
	void UpdateClipboard();
	void WatchScreen(QScreen* screen);
	void ActivateMainWindow();
	void Create(const DesktopWindowSpec& spec);
	void Destroy(int32 token);
	void Drag(int32 token, const MimeBundle& bundle, BRect outline, BPoint offset);
};

void QtDesktop::Impl::UpdateScreens()
{
	std::vector<BRect> frames;
	QScreen* primary = QGuiApplication::primaryScreen();
	if (primary != nullptr)
		frames.push_back(ToBRect(primary->geometry()));
	for (QScreen* screen : QGuiApplication::screens()) {
		if (screen != primary)
			frames.push_back(ToBRect(screen->geometry()));
	}
	std::lock_guard<std::mutex> guard(snapshot.lock);
	snapshot.screens = std::move(frames);
	snapshot.primaryRatio = primary != nullptr ? primary->devicePixelRatio() : 1.0;
}

void QtDesktop::Impl::WatchScreen(QScreen* screen)
{
	QObject::connect(screen, &QScreen::geometryChanged, context.get(), [this] { UpdateScreens(); });
}

void QtDesktop::Impl::UpdateClipboard()
{
	std::string text = QGuiApplication::clipboard()->text().toStdString();
	std::lock_guard<std::mutex> guard(snapshot.lock);
	snapshot.clipboardText = std::move(text);
}

void QtDesktop::Impl::ActivateMainWindow()
{
	for (int32 token : creationOrder) {
		QtWindow* window = Window(token);
		if (window != nullptr && window->isVisible()) {
			window->raise();
			window->requestActivate();
			return;
		}
	}
}

void QtDesktop::Impl::Create(const DesktopWindowSpec& spec)
{
	if (Window(spec.token) != nullptr)
		return;
	if (!iconLoaded) {
		QGuiApplication::setWindowIcon(ApplicationIcon());
		iconLoaded = true;
	}
	auto window = std::make_unique<QtWindow>(snapshot, spec);
	// Dialogs stay above the main window, as window managers do for
	// transient windows.
	if (spec.type == DesktopWindowType::Modal || spec.type == DesktopWindowType::Alert) {
		for (int32 token : creationOrder) {
			if (QtWindow* owner = Window(token); owner != nullptr) {
				window->setTransientParent(owner);
				break;
			}
		}
	}
	windows[spec.token] = std::move(window);
	creationOrder.push_back(spec.token);
}

void QtDesktop::Impl::Destroy(int32 token)
{
	auto found = windows.find(token);
	if (found == windows.end())
		return;
	std::unique_ptr<QtWindow> window = std::move(found->second);
	windows.erase(found);
	std::erase(creationOrder, token);
	for (auto& [otherToken, other] : windows) {
		if (other->transientParent() == window.get())
			other->setTransientParent(nullptr);
	}
	std::lock_guard<std::mutex> guard(snapshot.lock);
	snapshot.windowRatios.erase(token);
}

void QtDesktop::Impl::Drag(int32 token, const MimeBundle& bundle, BRect outline, BPoint offset)
{
	QtWindow* source = Window(token);
	// The press that asked for the drag may already be over: a drag started
	// now would wait for a release that never comes.
	if (source == nullptr || dragging || QGuiApplication::mouseButtons() == Qt::NoButton)
		return;
	dragging = true;
	QSize size(int(outline.Width()) + 1, int(outline.Height()) + 1);
	RunDrag(context.get(), bundle, size, QPoint(int(offset.x), int(offset.y)),
	    source->devicePixelRatio());
	dragging = false;

	// Qt's drag loop took the release; tell the pointer snapshot and the
	// source window, which saw the press.
	if (QtWindow* window = Window(token)) {
		QPointF local = window->mapFromGlobal(QPointF(QCursor::pos()));
		BPoint screenWhere = window->ScreenPoint(local);
		uint32 modifiers = KitModifiers(QGuiApplication::keyboardModifiers());
		uint32 buttons = KitButtons(QGuiApplication::mouseButtons());
		window->RecordPointer(screenWhere, buttons, modifiers);
		BMessage up(B_MOUSE_UP);
		up.AddPoint("where", BPoint(float(local.x()), float(local.y())));
		up.AddPoint("screen_where", screenWhere);
		up.AddInt32("buttons", int32(buttons));
		up.AddInt32("modifiers", int32(modifiers));
		up.AddInt64("when", DesktopClock());
		window->Post(up);
	}
}

QtDesktop::QtDesktop(int& argc, char** argv) : fImpl(std::make_unique<Impl>())
{
	QGuiApplication::setApplicationName(QStringLiteral("clipfen"));
	QGuiApplication::setDesktopFileName(QStringLiteral("clipfen"));
	fImpl->application = std::make_unique<QGuiApplication>(argc, argv);
	// Windows close only when the kit says so, and the loop ends only when
	// the application has quit.
	QGuiApplication::setQuitOnLastWindowClosed(false);
	RequestEvent::Type();
	fImpl->context = std::make_unique<RequestReceiver>();
	fImpl->fontFamily = QGuiApplication::font().family().toStdString();

	Impl* impl = fImpl.get();
	QObject* context = impl->context.get();
	impl->UpdateScreens();
	for (QScreen* screen : QGuiApplication::screens())
		impl->WatchScreen(screen);
	QObject::connect(
	    fImpl->application.get(), &QGuiApplication::screenAdded, context, [impl](QScreen* screen) {
		    impl->WatchScreen(screen);
		    impl->UpdateScreens();
	    });
	QObject::connect(fImpl->application.get(), &QGuiApplication::screenRemoved, context,
	    [impl] { impl->UpdateScreens(); });
	QObject::connect(fImpl->application.get(), &QGuiApplication::primaryScreenChanged, context,
	    [impl] { impl->UpdateScreens(); });
	QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, context,
	    [impl] { impl->UpdateClipboard(); });
	// Reading the clipboard may wait on its owner; do it once the loop runs.
	impl->Queue([impl] { impl->UpdateClipboard(); });

	auto askToQuit = [this] {
		if (be_app_messenger.SendMessage(B_QUIT_REQUESTED) != B_OK)
			QuitMainLoop();
	};
	fImpl->signalQuit.Install(askToQuit);
	QObject::connect(fImpl->application.get(), &QGuiApplication::commitDataRequest, context,
	    [askToQuit](QSessionManager&) { askToQuit(); });
	QObject::connect(fImpl->application.get(), &QGuiApplication::saveStateRequest, context,
	    [askToQuit](QSessionManager&) { askToQuit(); });

	Desktop::Install(this);
}

QtDesktop::~QtDesktop()
{
	if (Desktop::Current() == this)
		Desktop::Install(nullptr);
	fImpl->instanceNotifier.reset();
	fImpl->windows.clear();
	fImpl->context.reset();
	fImpl->application.reset();
}

bigtime_t QtDesktop::Now()
{
	return DesktopClock();
}

void QtDesktop::Sleep(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return;
	timespec remaining {time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
	while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) { }
}

void QtDesktop::RunMainLoop()
{
	QGuiApplication::exec();
}

void QtDesktop::QuitMainLoop()
{
	// exit, not quit: QGuiApplication's quit first asks every window to
	// close, and the kit's windows refuse until the kit itself closes them.
	fImpl->Queue([] { QCoreApplication::exit(0); });
}

bool QtDesktop::ClaimSingleInstance(const std::string& signature)
{
	switch (fImpl->singleInstance.Claim(signature)) {
	case SingleInstance::Outcome::Secondary:
		return false;
	case SingleInstance::Outcome::Unavailable:
		return true;
	case SingleInstance::Outcome::Primary:
		break;
	}
	if (fImpl->singleInstance.ListenFd() >= 0 && fImpl->instanceNotifier == nullptr) {
		Impl* impl = fImpl.get();
		impl->instanceNotifier = std::make_unique<QSocketNotifier>(
		    impl->singleInstance.ListenFd(), QSocketNotifier::Read);
		QObject::connect(
		    impl->instanceNotifier.get(), &QSocketNotifier::activated, impl->context.get(), [impl] {
			    if (impl->singleInstance.AcceptActivationRequest())
				    impl->ActivateMainWindow();
		    });
	}
	return true;
}

void QtDesktop::CreateWindow(const DesktopWindowSpec& spec)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, spec] { impl->Create(spec); });
}

void QtDesktop::ShowWindow(int32 token)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token] {
		if (QtWindow* window = impl->Window(token))
			window->show();
	});
}

void QtDesktop::HideWindow(int32 token)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token] {
		if (QtWindow* window = impl->Window(token))
			window->hide();
	});
}

void QtDesktop::DestroyWindow(int32 token)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token] { impl->Destroy(token); });
}

void QtDesktop::SetWindowTitle(int32 token, const std::string& title)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token, title] {
		if (QtWindow* window = impl->Window(token))
			window->setTitle(QString::fromStdString(title));
	});
}

void QtDesktop::SetWindowFrame(int32 token, BRect frame)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token, frame] {
		if (QtWindow* window = impl->Window(token))
			window->SetKitFrame(frame);
	});
}

void QtDesktop::ActivateWindow(int32 token)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token] {
		if (QtWindow* window = impl->Window(token)) {
			window->raise();
			window->requestActivate();
		}
	});
}

void QtDesktop::PresentWindow(int32 token, BRect dirty)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token, dirty] {
		if (QtWindow* window = impl->Window(token))
			window->Present(dirty);
	});
}

double QtDesktop::DevicePixelRatio(int32 token)
{
	std::lock_guard<std::mutex> guard(fImpl->snapshot.lock);
	auto found = fImpl->snapshot.windowRatios.find(token);
	return found != fImpl->snapshot.windowRatios.end() ? found->second
	                                                   : fImpl->snapshot.primaryRatio;
}

BRect QtDesktop::ScreenFrame(int32 index)
{
	std::lock_guard<std::mutex> guard(fImpl->snapshot.lock);
	if (index < 0 || size_t(index) >= fImpl->snapshot.screens.size())
		return BRect();
	return fImpl->snapshot.screens[size_t(index)];
}

PointerState QtDesktop::Pointer()
{
	std::lock_guard<std::mutex> guard(fImpl->snapshot.lock);
	return fImpl->snapshot.pointer;
}

void QtDesktop::Beep()
{
	fImpl->Queue([] { SystemBeep(); });
}

void QtDesktop::StartDrag(int32 token, const BMessage& message, BRect outline, BPoint offset)
{
	Impl* impl = fImpl.get();
	MimeBundle bundle = MessageToMime(message);
	impl->Queue([impl, token, bundle = std::move(bundle), outline, offset] {
		impl->Drag(token, bundle, outline, offset);
	});
}

void QtDesktop::BeginRectTracking(int32 token, BRect rect, RectTrackingMode mode)
{
	Impl* impl = fImpl.get();
	BPoint pointerAtStart = Pointer().where;
	impl->Queue([impl, token, rect, mode, pointerAtStart] {
		if (QtWindow* window = impl->Window(token))
			window->BeginTracking(rect, mode, pointerAtStart);
	});
}

void QtDesktop::EndRectTracking(int32 token)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token] {
		if (QtWindow* window = impl->Window(token))
			window->EndTracking();
	});
}

void QtDesktop::SetClipboardText(const std::string& text)
{
	{
		std::lock_guard<std::mutex> guard(fImpl->snapshot.lock);
		fImpl->snapshot.clipboardText = text;
	}
	fImpl->Queue([text] { QGuiApplication::clipboard()->setText(QString::fromStdString(text)); });
}

std::string QtDesktop::ClipboardText()
{
	std::lock_guard<std::mutex> guard(fImpl->snapshot.lock);
	return fImpl->snapshot.clipboardText;
}

std::string QtDesktop::PlainFontFamily()
{
	return fImpl->fontFamily;
}

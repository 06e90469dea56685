#include "QtDesktop.h"

#include "BlockedClose.h"
#include "DesktopSnapshot.h"
#include "QtDrag.h"
#include "QtWindow.h"
#include "RequestQueue.h"
#include "SignalQuit.h"
#include "SingleInstance.h"
#include "SystemBeep.h"
#include "WindowTable.h"

#include <AppDefs.h>
#include <Application.h>
#include <Font.h>
#include <MimeTranslation.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTextLayout>
#include <QTimer>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

namespace {

QClipboard::Mode QtClipboardMode(ClipboardKind kind)
{
	return kind == ClipboardKind::Selection ? QClipboard::Selection : QClipboard::Clipboard;
}

BRect ToBRect(QRect rect)
{
	return BRect(float(rect.left()), float(rect.top()), float(rect.right()), float(rect.bottom()));
}

} // namespace

struct QtDesktop::Impl {
	std::unique_ptr<QGuiApplication> application;
	// Made after the application, on Qt's thread.
	std::unique_ptr<RequestQueue> requests;
	// The receiver of Qt's signals and the source of drags.
	std::unique_ptr<QObject> context;
	DesktopSnapshot snapshot;
	WindowTable windows {snapshot};
	std::string fontFamily;
	bool dragging = false;
	SingleInstance singleInstance;
	std::unique_ptr<QSocketNotifier> instanceNotifier;
	SignalQuit signalQuit;
	std::unique_ptr<BlockedClose> blockedClose;
	// The font warm-up: one thread that loads the font configuration, then,
	// once Qt is set up, the plain font's faces, and ends. It draws nothing.
	// Started when text is about to be drawn, which may be before the
	// desktop is made; joined with the desktop.
	std::mutex fontWarmUpLock;
	std::condition_variable fontWarmUpWake;
	std::thread fontWarmUp;
	bool qtReady = false; // the application and fontFamily are set
	bool fontWarmUpEnd = false;
	bool clipboardRead = false; // on Qt's thread
	std::unique_ptr<QTimer> clipboardTimer; // reads it if no frame comes first
	// Set while RunMainLoop runs the requests made before Qt's loop, where
	// an exit would be lost: the loop clears it as it starts.
	bool beforeLoop = false;
	bool exitBeforeLoop = false;
	bool windowShown = false; // a window was shown, on Qt's thread
	bool firstFrameOut = false; // a window's first frame went out
	bool earlyLoop = false; // events are handled until then, before Qt's loop

	void Queue(std::function<void()> request) { requests->Post(std::move(request)); }

	QtWindow* Window(int32 token) const { return windows.Window(token); }

	void UpdateScreens();
	void UpdateClipboard();
	void ReadClipboardOnce();
	void WatchScreen(QScreen* screen);
	void StartFontWarmUp();
	void WarmUpFonts();
	static void LoadPlainFont(const QString& family);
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

void QtDesktop::Impl::ReadClipboardOnce()
{
	if (clipboardRead)
		return;
	clipboardRead = true;
	UpdateClipboard();
}

void QtDesktop::Impl::StartFontWarmUp()
{
	// The fonts are warmed up once; a second start does nothing.
	std::lock_guard guard(fontWarmUpLock);
	if (!fontWarmUp.joinable())
		fontWarmUp = std::thread([this] { WarmUpFonts(); });
}

void QtDesktop::Impl::WarmUpFonts()
{
	// Reading the font configuration and the font cache takes several
	// milliseconds and needs nothing of Qt's: started with the desktop, it
	// runs while Qt connects to the display.
	FcInit();
	std::unique_lock lock(fontWarmUpLock);
	fontWarmUpWake.wait(lock, [this] { return qtReady || fontWarmUpEnd; });
	if (fontWarmUpEnd)
		return;
	const QString family = QString::fromStdString(fontFamily);
	lock.unlock();
	LoadPlainFont(family);
}

void QtDesktop::Impl::LoadPlainFont(const QString& family)
{
	// Qt's font database and the plain font's faces and fallbacks are shared
	// between threads, so the thread that draws finds them loaded. The glyphs
	// most text uses are shaped once, which loads the faces they come from.
	QFont font(family);
	font.setPixelSize(int(kDefaultFontSize));
	QTextLayout layout(
	    QStringLiteral(
	        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .,;:!?'\"-()"),
	    font);
	layout.beginLayout();
	layout.createLine();
	layout.endLayout();
}

QtDesktop::QtDesktop(int& argc, char** argv) : fImpl(std::make_unique<Impl>())
{
	if (warm_up_fonts_asked())
		fImpl->StartFontWarmUp();
	// One application id names the desktop entry, the Wayland app id (taken
	// from the desktop file name) and the class part of X11's WM_CLASS (taken
	// from the application name); the instance part stays the program's name.
	QGuiApplication::setApplicationName(QStringLiteral("io.github.clipfen.Clipfen"));
	QGuiApplication::setDesktopFileName(QStringLiteral("io.github.clipfen.Clipfen"));
	fImpl->application = std::make_unique<QGuiApplication>(argc, argv);
	// Windows close only when the kit says so, and the loop ends only when
	// the application has quit.
	QGuiApplication::setQuitOnLastWindowClosed(false);
	fImpl->requests = std::make_unique<RequestQueue>();
	fImpl->context = std::make_unique<QObject>();
	{
		std::lock_guard guard(fImpl->fontWarmUpLock);
		fImpl->fontFamily = QGuiApplication::font().family().toStdString();
		fImpl->qtReady = true;
	}
	fImpl->fontWarmUpWake.notify_all();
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

	auto askToQuit = [this] {
		BMessage quit(B_QUIT_REQUESTED);
		quit.AddBool(BApplication::kSystemQuitField, true);
		if (be_app_messenger.SendMessage(&quit) != B_OK)
			QuitMainLoop();
	};
	fImpl->signalQuit.Install(askToQuit);
	QObject::connect(fImpl->application.get(), &QGuiApplication::commitDataRequest, context,
	    [askToQuit](QSessionManager&) { askToQuit(); });
	// The close button of a window behind a modal one still asks the kit.
	fImpl->blockedClose = std::make_unique<BlockedClose>([](QWindow* window) {
		if (auto* kitWindow = dynamic_cast<QtWindow*>(window)) {
			BMessage quit(B_QUIT_REQUESTED);
			kitWindow->Post(quit);
		}
	});
	fImpl->application->installNativeEventFilter(fImpl->blockedClose.get());

	Desktop::Install(this);
}

QtDesktop::~QtDesktop()
{
	{
		std::lock_guard guard(fImpl->fontWarmUpLock);
		fImpl->fontWarmUpEnd = true;
	}
	fImpl->fontWarmUpWake.notify_all();
	if (fImpl->fontWarmUp.joinable())
		fImpl->fontWarmUp.join();
	if (Desktop::Current() == this)
		Desktop::Install(nullptr);
	fImpl->instanceNotifier.reset();
	fImpl->application->removeNativeEventFilter(fImpl->blockedClose.get());
	fImpl->windows.DestroyAll();
	fImpl->requests.reset();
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

void QtDesktop::PostDelayed(bigtime_t delay, std::function<void()> callback)
{
	// Whole milliseconds, rounded up so that nothing runs early.
	const bigtime_t milliseconds = (std::max<bigtime_t>(delay, 0) + 999) / 1000;
	const int interval = int(std::min<bigtime_t>(milliseconds, std::numeric_limits<int>::max()));
	Impl* impl = fImpl.get();
	impl->Queue([impl, interval, callback = std::move(callback)]() mutable {
		// The context owns the timer until it has fired.
		auto* timer = new QTimer(impl->context.get());
		timer->setSingleShot(true);
		timer->setTimerType(Qt::PreciseTimer);
		QObject::connect(timer, &QTimer::timeout, timer, [timer, callback = std::move(callback)] {
			timer->deleteLater();
			callback();
		});
		timer->start(interval);
	});
}

void QtDesktop::RunMainLoop()
{
	// What was asked for before the loop, such as making and showing the
	// first window, is done at once: the loop's own start-up (Qt's
	// accessibility bridge connects to the session bus) can take several
	// milliseconds, and the display server maps the window meanwhile.
	Impl* impl = fImpl.get();
	impl->beforeLoop = true;
	impl->exitBeforeLoop = false;
	impl->requests->RunPending();
	if (!impl->exitBeforeLoop && impl->windowShown && !impl->firstFrameOut) {
		// Likewise, until the first frame is out (or for a second at most),
		// Qt's events, the window's exposure among them, are handled here,
		// so that the window need not wait for that start-up either. They
		// are processed by hand: an event loop of Qt's would end at once
		// after an earlier loop's exit.
		QTimer timeout;
		timeout.setSingleShot(true);
		QObject::connect(&timeout, &QTimer::timeout, [impl] { impl->earlyLoop = false; });
		timeout.start(1000);
		impl->earlyLoop = true;
		while (impl->earlyLoop && !impl->exitBeforeLoop)
			QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
		impl->earlyLoop = false;
	}
	impl->beforeLoop = false;
	if (impl->exitBeforeLoop)
		return;
	// Reading the clipboard waits on the display server and on the
	// clipboard's owner, so it is read once a window's first frame has gone
	// to the display server (or after a second, for a program that shows no
	// window); a change is followed from then on.
	if (impl->clipboardTimer == nullptr) {
		impl->clipboardTimer = std::make_unique<QTimer>();
		impl->clipboardTimer->setSingleShot(true);
		QObject::connect(impl->clipboardTimer.get(), &QTimer::timeout, impl->context.get(),
		    [impl] { impl->ReadClipboardOnce(); });
	}
	impl->clipboardTimer->start(1000);
	QGuiApplication::exec();
}

void QtDesktop::QuitMainLoop()
{
	// exit, not quit: QGuiApplication's quit first asks every window to
	// close, and the kit's windows refuse until the kit itself closes them.
	Impl* impl = fImpl.get();
	fImpl->Queue([impl] {
		if (impl->beforeLoop)
			impl->exitBeforeLoop = true;
		QCoreApplication::exit(0);
	});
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
			    if (!impl->singleInstance.AcceptActivationRequest())
				    return;
			    // On Wayland the activation asks the compositor with the
			    // token of the second launch, which Qt takes from the
			    // environment.
			    const std::string& token = impl->singleInstance.ActivationToken();
			    if (!token.empty()
			        && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
				    qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
			    impl->windows.ActivateMainWindow();
		    });
	}
	return true;
}

void QtDesktop::CreateWindow(const DesktopWindowSpec& description)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, description] {
		impl->windows.Create(description);
		// Once a first frame is out, Qt's own loop may start and the
		// clipboard is read (which waits on the display server and on the
		// clipboard's owner).
		if (QtWindow* window = impl->Window(description.token))
			window->AfterFirstFrame([impl] {
				impl->firstFrameOut = true;
				impl->earlyLoop = false;
				impl->ReadClipboardOnce();
			});
	});
}

void QtDesktop::ShowWindow(int32 token)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token] {
		if (QtWindow* window = impl->Window(token)) {
			impl->windowShown = true;
			window->show();
		}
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
	impl->Queue([impl, token] { impl->windows.Destroy(token); });
}

void QtDesktop::SetWindowCursor(int32 token, DesktopCursor cursor)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token, cursor] {
		QtWindow* window = impl->Window(token);
		if (window == nullptr)
			return;
		if (cursor == DesktopCursor::ResizeDiagonal)
			window->setCursor(QCursor(Qt::SizeFDiagCursor));
		else
			window->unsetCursor();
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
		// Qt's drag loop runs inside; a second drag asked for meanwhile
		// is dropped.
		if (impl->dragging)
			return;
		impl->dragging = true;
		DragFromWindow(impl->context.get(), impl->windows, token, bundle, outline, offset);
		impl->dragging = false;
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

void QtDesktop::SetClipboardData(ClipboardKind kind, const BMessage& message)
{
	MimeBundle bundle = MessageToMime(message);
	fImpl->Queue([kind, bundle = std::move(bundle)] {
		QClipboard* clipboard = QGuiApplication::clipboard();
		if (kind == ClipboardKind::Selection && !clipboard->supportsSelection())
			return;
		clipboard->setMimeData(MimeDataFromBundle(bundle), QtClipboardMode(kind));
	});
}

void QtDesktop::RequestClipboardData(
    ClipboardKind kind, const BMessenger& target, const BMessage& reply)
{
	// Reading waits on the clipboard's owner, which only Qt's thread does.
	Impl* impl = fImpl.get();
	impl->Queue([impl, kind, target, reply] {
		BMessage answer(reply);
		QClipboard* clipboard = QGuiApplication::clipboard();
		const QMimeData* data = nullptr;
		if (kind == ClipboardKind::Clipboard || clipboard->supportsSelection())
			data = clipboard->mimeData(QtClipboardMode(kind));
		if (data != nullptr) {
			if (std::optional<BMessage> message = MimeToMessage(BundleFromMimeData(*data))) {
				restrict_drop_what(&*message);
				answer.AddMessage(kClipboardDataField, &*message);
			}
		}
		// Wayland tells a client nothing of the pointer outside its own
		// surfaces, and Qt's global position there is not the kit's: the
		// pointer is where the windows' own events last put it.
		BPoint where;
		if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
			std::lock_guard<std::mutex> guard(impl->snapshot.lock);
			where = impl->snapshot.pointer.where;
		} else {
			const QPoint pointer = QCursor::pos();
			where = BPoint(float(pointer.x()), float(pointer.y()));
		}
		answer.AddPoint(kClipboardPointerField, where);
		target.SendMessage(&answer);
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

void QtDesktop::AccessibilityChanged(int32 token)
{
	Impl* impl = fImpl.get();
	impl->Queue([impl, token] {
		if (QtWindow* window = impl->Window(token))
			window->AccessibilityChanged();
	});
}

std::string QtDesktop::PlainFontFamily()
{
	return fImpl->fontFamily;
}

void QtDesktop::WarmUpFonts()
{
	// The warm-up thread loads the faces while the caller goes on to build
	// what it will draw.
	fImpl->StartFontWarmUp();
}

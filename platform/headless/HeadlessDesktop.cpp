// HeadlessDesktop: construction, rendering, screens, feedback and the
// clipboard. The window table is in HeadlessWindows.cpp, drags and drops in
// HeadlessDrops.cpp, time and input in HeadlessInput.cpp.
#include "HeadlessDesktop.h"

#include <QColor>
#include <QFontDatabase>
#include <QGuiApplication>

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
		static QGuiApplication* application = new QGuiApplication(argc, argv);
		(void)application;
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

// #pragma mark - rendering

QImage HeadlessDesktop::Render(int32 token)
{
	std::shared_ptr<WindowSurface> surface;
	{
		std::lock_guard<std::mutex> lock(fMutex);
		auto window = fWindows.find(token);
		if (window == fWindows.end())
			return QImage();
		surface = window->second.description.surface;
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
		surface = window->second.description.surface;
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

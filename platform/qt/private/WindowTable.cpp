#include "WindowTable.h"

#include "DesktopSnapshot.h"
#include "QtWindow.h"

#include <Application.h>
#include <Resources.h>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace {

QPixmap IconPixmap(const uint8* rgba, int side)
{
	QImage image(rgba, side, side, qsizetype(side) * 4, QImage::Format_RGBA8888);
	return QPixmap::fromImage(image.copy());
}

template <typename Pixels>
bool IsBlank(const Pixels& pixels)
{
	return std::all_of(pixels.begin(), pixels.end(), [](uint8 byte) { return byte == 0; });
}

// The window icon: the application's own icons when its resources carry
// any, else the installed theme icon.
QIcon ApplicationIcon()
{
	QIcon icon;
	const app_resources* resources
	    = be_app != nullptr ? find_app_resources(be_app->Signature()) : nullptr;
	if (resources != nullptr) {
		if (!IsBlank(resources->large_icon))
			icon.addPixmap(IconPixmap(resources->large_icon.data(), B_LARGE_ICON_SIZE));
		if (!IsBlank(resources->mini_icon))
			icon.addPixmap(IconPixmap(resources->mini_icon.data(), B_MINI_ICON_SIZE));
	}
	if (icon.isNull())
		icon = QIcon::fromTheme(QStringLiteral("clipfen"));
	return icon;
}

} // namespace

WindowTable::WindowTable(DesktopSnapshot& snapshot) : fSnapshot(snapshot)
{
}

WindowTable::~WindowTable() = default;

QtWindow* WindowTable::Window(int32 token) const
{
	auto found = fWindows.find(token);
	return found != fWindows.end() ? found->second.get() : nullptr;
}

void WindowTable::Create(const DesktopWindowSpec& description)
{
	if (Window(description.token) != nullptr)
		return;
	if (!fIconSet) {
		QGuiApplication::setWindowIcon(ApplicationIcon());
		fIconSet = true;
	}
	auto window = std::make_unique<QtWindow>(fSnapshot, description);
	// Dialogs stay above the main window, as window managers keep transient
	// windows above their owners; a tooltip is placed relative to its owner
	// on Wayland, where a popup needs one.
	if (description.type == DesktopWindowType::Modal || description.type == DesktopWindowType::Alert
	    || description.type == DesktopWindowType::ToolTip) {
		for (int32 token : fCreationOrder) {
			if (QtWindow* owner = Window(token); owner != nullptr) {
				window->setTransientParent(owner);
				// A tooltip's place depends on its owner's.
				window->SetKitFrame(description.frame);
				break;
			}
		}
	}
	fWindows[description.token] = std::move(window);
	fCreationOrder.push_back(description.token);
}

void WindowTable::Destroy(int32 token)
{
	auto found = fWindows.find(token);
	if (found == fWindows.end())
		return;
	std::unique_ptr<QtWindow> window = std::move(found->second);
	fWindows.erase(found);
	std::erase(fCreationOrder, token);
	for (auto& [otherToken, other] : fWindows) {
		if (other->transientParent() == window.get())
			other->setTransientParent(nullptr);
	}
	std::lock_guard<std::mutex> guard(fSnapshot.lock);
	fSnapshot.windowRatios.erase(token);
}

void WindowTable::DestroyAll()
{
	fWindows.clear();
	fCreationOrder.clear();
}

void WindowTable::ActivateMainWindow()
{
	for (int32 token : fCreationOrder) {
		QtWindow* window = Window(token);
		if (window != nullptr && window->isVisible()) {
			// A minimised window is brought back first: it cannot be
			// activated while it is not shown.
			Qt::WindowStates states = window->windowStates();
			if (states & Qt::WindowMinimized)
				window->setWindowStates(states & ~Qt::WindowMinimized);
			window->raise();
			window->requestActivate();
			return;
		}
	}
}

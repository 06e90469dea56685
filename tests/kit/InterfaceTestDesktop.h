// A minimal in-process desktop for the view and window tests: it records what
// windows ask of it and plays a pointer script, one step per Sleep, on a
// virtual clock.
#pragma once

#include <Desktop.h>
#include <Message.h>

#include <QGuiApplication>
#include <QImage>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class InterfaceTestDesktop : public Desktop {
public:
	// Text metrics need a QGuiApplication (on the offscreen platform); one is
	// made on first use and lives until the test program exits.
	InterfaceTestDesktop()
	{
		static int argc = 1;
		static char name[] = "interface-test";
		static char* argv[] = {name, nullptr};
		static QGuiApplication application(argc, argv);
	}

	struct Drag {
		int32 token;
		BMessage message;
		BRect outline;
		BPoint offset;
	};

	bigtime_t Now() override
	{
		std::lock_guard lock(fMutex);
		return fNow;
	}
	void Sleep(bigtime_t microseconds) override
	{
		std::lock_guard lock(fMutex);
		fNow += microseconds;
		if (!fScript.empty()) {
			fPointer = fScript.front();
			fScript.pop_front();
		}
	}

	void CreateWindow(const DesktopWindowSpec& description) override
	{
		std::lock_guard lock(fMutex);
		fWindows[description.token] = description;
	}
	void ShowWindow(int32 token) override { Record("show", token); }
	void HideWindow(int32 token) override { Record("hide", token); }
	void DestroyWindow(int32 token) override
	{
		std::lock_guard lock(fMutex);
		fWindows.erase(token);
	}
	void SetWindowFrame(int32 token, BRect frame) override
	{
		std::lock_guard lock(fMutex);
		fWindows[token].frame = frame;
	}
	void PresentWindow(int32 token, BRect) override { Record("present", token); }
	double DevicePixelRatio(int32) override
	{
		std::lock_guard lock(fMutex);
		return fRatio;
	}
	BRect ScreenFrame(int32) override { return BRect(0, 0, 1279, 1023); }
	PointerState Pointer() override
	{
		std::lock_guard lock(fMutex);
		return fPointer;
	}
	void Beep() override { }
	void StartDrag(int32 token, const BMessage& message, BRect outline, BPoint offset) override
	{
		std::lock_guard lock(fMutex);
		fDrags.push_back(Drag {token, message, outline, offset});
	}
	void BeginRectTracking(int32, BRect rect, RectTrackingMode mode) override
	{
		std::lock_guard lock(fMutex);
		fTracking.push_back(rect);
		fTrackingModes.push_back(mode);
	}
	void EndRectTracking(int32 token) override { Record("end tracking", token); }
	void SetClipboardText(const std::string&) override { }
	std::string ClipboardText() override { return {}; }
	// Timers wait until the test runs them (RunTimers).
	void PostDelayed(bigtime_t, std::function<void()> callback) override
	{
		std::lock_guard lock(fMutex);
		fTimers.push_back(std::move(callback));
	}

	// Test side.
	void SetPointer(BPoint where, uint32 buttons)
	{
		std::lock_guard lock(fMutex);
		fPointer.where = where;
		fPointer.buttons = buttons;
	}
	void ScriptPointer(std::deque<PointerState> script)
	{
		std::lock_guard lock(fMutex);
		fScript = std::move(script);
	}
	void SetDevicePixelRatio(double ratio)
	{
		std::lock_guard lock(fMutex);
		fRatio = ratio;
	}
	bool HasWindow(int32 token)
	{
		std::lock_guard lock(fMutex);
		return fWindows.count(token) != 0;
	}
	// The last published frame of a window: a copy, or with `share` the
	// image the surface holds itself, as a desktop holds it while it shows it.
	QImage Image(int32 token, bool share = false)
	{
		std::shared_ptr<WindowSurface> surface;
		{
			std::lock_guard lock(fMutex);
			auto it = fWindows.find(token);
			if (it == fWindows.end())
				return QImage();
			surface = it->second.surface;
		}
		std::lock_guard lock(surface->lock);
		return share ? surface->image : surface->image.copy();
	}
	// Runs the timers posted so far, in order; those they post wait for the
	// next call.
	void RunTimers()
	{
		std::vector<std::function<void()>> due;
		{
			std::lock_guard lock(fMutex);
			due.swap(fTimers);
		}
		for (auto& callback : due)
			callback();
	}
	int32 Count(const std::string& event, int32 token)
	{
		std::lock_guard lock(fMutex);
		int32 count = 0;
		for (const auto& [name, which] : fEvents)
			count += name == event && which == token;
		return count;
	}
	std::vector<Drag> Drags()
	{
		std::lock_guard lock(fMutex);
		return fDrags;
	}
	std::vector<BRect> Tracking()
	{
		std::lock_guard lock(fMutex);
		return fTracking;
	}

private:
	void Record(const std::string& event, int32 token)
	{
		std::lock_guard lock(fMutex);
		fEvents.emplace_back(event, token);
	}

	std::mutex fMutex;
	bigtime_t fNow = 0;
	double fRatio = 1.0;
	PointerState fPointer;
	std::deque<PointerState> fScript;
	std::map<int32, DesktopWindowSpec> fWindows;
	std::vector<std::pair<std::string, int32>> fEvents;
	std::vector<Drag> fDrags;
	std::vector<std::function<void()>> fTimers;
	std::vector<BRect> fTracking;
	std::vector<RectTrackingMode> fTrackingModes;
};

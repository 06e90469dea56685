// The state a looper reads from the Qt desktop without waiting for it.
//
// Model: Qt's thread writes every field under `lock` as events arrive (the
// pointer on every pointer event, before the event is posted; the screens on
// screen changes; the clipboard text when the clipboard changes); loopers
// copy fields out under the same lock. Nothing else is done under it.
#pragma once

#include <Desktop.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

struct DesktopSnapshot {
	std::mutex lock;
	PointerState pointer;
	std::vector<BRect> screens; // the primary screen first
	std::string clipboardText;
	double primaryRatio = 1.0;
	std::map<int32, double> windowRatios; // by window token
};

// The desktop clock: monotonic microseconds.
bigtime_t DesktopClock();

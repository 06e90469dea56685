#pragma once

#include <cstddef>
#include <functional>

// Kit-internal. One long-lived thread that takes a share of the windows'
// preparation for drawing (laying out text) beside the window's own thread.
// A desktop starts it when it expects a large first frame, with a first job
// that loads the fonts, so that by the time that frame is painted it has
// them loaded; Qt loads fonts for each thread, which a thread started for
// one paint pays for again. Without the worker, windows start threads of
// their own. Start and Stop are called by the desktop that owns the worker;
// ForEach by any thread, one caller at a time.
class TextWorker {
public:
	// Starts the worker, which runs `first` before it takes any share of
	// work. Does nothing when it runs already.
	static void Start(std::function<void()> first);
	// Ends and joins the worker; `first` must be able to return by then.
	static void Stop();
	// Runs task(i) for every i below `count`, on the calling thread and, once
	// it is free, on the worker, and returns after every task has run. The
	// tasks must not throw. Returns false without running any when no worker
	// runs or another caller is using it.
	static bool ForEach(size_t count, const std::function<void(size_t)>& task);
};

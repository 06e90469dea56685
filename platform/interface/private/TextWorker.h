#pragma once

#include <cstddef>
#include <functional>

// Kit-internal. A few long-lived threads that take a share of the windows'
// text work (laying out and drawing text views) beside the window's own
// thread. A desktop starts them when it expects a large first frame, each
// with a first job that loads the fonts, so that by the time that frame is
// painted they have them loaded; Qt loads fonts for each thread, which a
// thread started for one paint pays for again. Without workers, windows
// start threads of their own. Start, AddThread and Stop are called by the
// desktop that owns the workers; ForEach by any thread, one caller at a
// time.
class TextWorker {
public:
	// The most threads that take a share, the caller's included.
	static constexpr size_t kMaxShares = 4;

	// Starts the first worker, which runs `first` before it takes any share
	// of work. Does nothing when one runs already.
	static void Start(std::function<void()> first);
	// Starts one more worker, likewise, while one runs already, fewer than
	// kMaxShares - 1 do and the machine has a processor for each share.
	static void AddThread(std::function<void()> first);
	// Ends and joins the workers; each `first` must be able to return by
	// then.
	static void Stop();
	// Runs task(i, share) for every i below `count`, on the calling thread
	// (share 0) and, once they are free, on the workers (shares 1 and up, one
	// for each worker), and returns after every task has run. The tasks must
	// not throw. Returns false without running any when no worker runs or
	// another caller is using them.
	static bool ForEach(size_t count, const std::function<void(size_t, size_t)>& task);
	static bool ForEach(size_t count, const std::function<void(size_t)>& task);
};

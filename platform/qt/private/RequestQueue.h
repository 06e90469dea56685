// RequestQueue: carries requests from any thread to Qt's thread.
//
// Model: made and destroyed on Qt's thread; Post may be called from any
// thread and never waits. A request goes into a queue under the queue's own
// mutex, and a bare event posted to Qt's thread wakes it; there the requests
// are taken out one at a time, in the order posted, and run. Qt delivers
// posted events inside nested loops too, so a request that runs one (a drag)
// lets the requests behind it run meanwhile, still in order. The hand-over
// of each request, and of the wake-up event itself, is ordered by the
// queue's mutex: the event is allocated before the request is queued and
// Qt's thread takes the mutex before Qt frees the event, which keeps the
// hand-over visible to ThreadSanitizer although Qt's own queue locking is
// not (Qt is not built with it). Requests posted before Qt's loop runs wait
// for it, or for RunPending; those still queued when the queue is destroyed
// are dropped unrun.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class RequestQueue : public QObject {
public:
	void Post(std::function<void()> request);
	// Runs, on Qt's thread, the requests queued so far; their wake-up events
	// find nothing left when Qt delivers them.
	void RunPending();

protected:
	// Runs the queued requests; the event itself is not looked at.
	void customEvent(QEvent* event) override;

private:
	std::mutex fLock;
	std::deque<std::function<void()>> fPending; // guarded by fLock
};

// RequestQueue: carries requests from any thread to Qt's thread.
//
// Model: lives on Qt's thread; Post may be called from any thread and never
// waits. Each request travels as an event that Qt's queue owns from the
// moment it is posted, so the posting thread never touches it again (with
// QMetaObject::invokeMethod it would release a shared reference after Qt's
// thread had run the request). Requests from one thread run in the order
// posted; requests posted before Qt's loop runs wait for it. Requests still
// queued when the queue is destroyed are dropped unrun.
#pragma once

#include <QObject>

#include <functional>

class RequestQueue : public QObject {
public:
	RequestQueue();

	void Post(std::function<void()> request);

protected:
	bool event(QEvent* event) override;
};

/*
 * Wraps a function in a private event type and posts it to the queue object itself; when Qt
 * delivers that event back, event() runs the function inside it, and other events go to QObject.
 */
#include "RequestQueue.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

QEvent::Type RequestEventType()
{
	// Registered once, by the first call; every later call returns the same number.
	static const int type = QEvent::registerEventType();
	return QEvent::Type(type);
}

class RequestEvent : public QEvent {
public:
	explicit RequestEvent(std::function<void()> request)
	    : QEvent(RequestEventType()), fRequest(std::move(request))
	{
	}

	void Run() { fRequest(); }

private:
	std::function<void()> fRequest;
};

} // namespace

RequestQueue::RequestQueue()
{
	// Registered here, on Qt's thread, before any looper posts.
	RequestEventType();
}

void RequestQueue::Post(std::function<void()> request)
{
	QCoreApplication::postEvent(this, new RequestEvent(std::move(request)));
}

bool RequestQueue::event(QEvent* event)
{
	if (event->type() != RequestEventType())
		return QObject::event(event);
	static_cast<RequestEvent*>(event)->Run();
	return true;
}

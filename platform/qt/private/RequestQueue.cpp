#include "RequestQueue.h"

#include <QCoreApplication>
#include <QEvent>

void RequestQueue::Post(std::function<void()> request)
{
	auto* wake = new QEvent(QEvent::User);
	{
		std::lock_guard<std::mutex> guard(fLock);
		fPending.push_back(std::move(request));
	}
	QCoreApplication::postEvent(this, wake);
}

void RequestQueue::customEvent(QEvent*)
{
	RunPending();
}

void RequestQueue::RunPending()
{
	// One at a time: a request that runs a nested loop (a drag) comes back
	// here from inside it, and the requests behind it must keep their order.
	for (;;) {
		std::function<void()> request;
		{
			std::lock_guard<std::mutex> guard(fLock);
			if (fPending.empty())
				return;
			request = std::move(fPending.front());
			fPending.pop_front();
		}
		request();
	}
}

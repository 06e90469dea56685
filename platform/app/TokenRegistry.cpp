/*
 * Maps integer tokens to handlers and loopers in two process-wide tables. The add, remove and
 * lookup calls take no lock themselves, so the caller must hold Mutex() around them and for as
 * long as it relies on a returned pointer.
 */
#include <TokenRegistry.h>

#include <atomic>
#include <unordered_map>

namespace {

std::unordered_map<int32, BHandler*>& Handlers()
{
	static std::unordered_map<int32, BHandler*> handlers;
	return handlers;
}

std::unordered_map<int32, BLooper*>& Loopers()
{
	static std::unordered_map<int32, BLooper*> loopers;
	return loopers;
}

} // namespace

std::mutex& TokenRegistry::Mutex()
{
	static std::mutex mutex;
	return mutex;
}

int32 TokenRegistry::NewToken()
{
	// Starting at 1 keeps tokens apart from the -1 that messengers use for unset; relaxed order
	// suffices for uniqueness alone.
	static std::atomic<int32> next {1};
	return next.fetch_add(1, std::memory_order_relaxed);
}

void TokenRegistry::AddHandler(int32 token, BHandler* handler)
{
	Handlers()[token] = handler;
}

void TokenRegistry::RemoveHandler(int32 token)
{
	Handlers().erase(token);
}

BHandler* TokenRegistry::Handler(int32 token)
{
	auto found = Handlers().find(token);
	return found == Handlers().end() ? nullptr : found->second;
}

void TokenRegistry::AddLooper(int32 token, BLooper* looper)
{
	Loopers()[token] = looper;
}

void TokenRegistry::RemoveLooper(int32 token)
{
	Loopers().erase(token);
}

BLooper* TokenRegistry::Looper(int32 token)
{
	auto found = Loopers().find(token);
	return found == Loopers().end() ? nullptr : found->second;
}

/*
 * Keeps two process-wide tables from integer tokens to raw handler and looper pointers, each built
 * on first use. The functions take no lock themselves, so the caller's hold on Mutex() is what
 * keeps lookups and changes apart.
 */
#include <TokenRegistry.h>

#include <atomic>
#include <unordered_map>

// The tables are never destroyed: a looper thread that deleted its looper may
// still be finishing (it is detached) while the process exits.
namespace {

std::unordered_map<int32, BHandler*>& Handlers()
{
	static auto* handlers = new std::unordered_map<int32, BHandler*>;
	return *handlers;
}

std::unordered_map<int32, BLooper*>& Loopers()
{
	static auto* loopers = new std::unordered_map<int32, BLooper*>;
	return *loopers;
}

} // namespace

std::mutex& TokenRegistry::Mutex()
{
	static auto* mutex = new std::mutex;
	return *mutex;
}

int32 TokenRegistry::NewToken()
{
	static std::atomic<int32> next {1};
	// Relaxed order is enough: fetch_add alone gives concurrent callers different values, starting
	// at 1, and no other data is published through the counter.
	return next.fetch_add(1, std::memory_order_relaxed);
}

void TokenRegistry::AddHandler(int32 token, BHandler* handler)
{
	// A token already present has its pointer replaced; the table does not own the handler.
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

// Kit-private: the process-wide tables that map tokens to live handlers and
// loopers. Messengers and messages name their targets by token, so a lookup
// that finds nothing means the target is gone.
//
// One mutex guards both tables. It is held only for short, non-blocking work
// (a lookup, a queue append); nobody blocks on a looper lock while holding it.
// Lock order: registry mutex, then a looper's queue mutex.
#pragma once

#include <SupportDefs.h>

#include <mutex>

class BHandler;
class BLooper;

class TokenRegistry {
public:
	static std::mutex& Mutex();
	// Tokens are never reused, so a stale token never finds a newer object.
	static int32 NewToken();

	// The caller holds Mutex() for all of these.
	static void AddHandler(int32 token, BHandler* handler);
	static void RemoveHandler(int32 token);
	static BHandler* Handler(int32 token);
	static void AddLooper(int32 token, BLooper* looper);
	static void RemoveLooper(int32 token);
	static BLooper* Looper(int32 token);
};

// Loopers, handlers, messengers, replies and the application object.
#include <Application.h>
#include <Beep.h>
#include <Desktop.h>
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Resources.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

using namespace std::chrono_literals;

namespace {

constexpr uint32 kPing = FourCC('p', 'i', 'n', 'g');
constexpr uint32 kOther = FourCC('o', 't', 'h', 'r');
constexpr uint32 kAnswer = FourCC('a', 'n', 's', 'w');

// Aborts the whole test program if a test hangs, so that a deadlock fails
// loudly instead of blocking the run.
class Watchdog {
public:
	// Starts a thread that waits for the finished flag for at most the limit. The wait returns
	// false only if the time runs out with the flag still unset, so a spurious wake-up does not
	// abort the program, and a test that finishes before the wait begins is noticed too.
	explicit Watchdog(std::chrono::seconds limit)
	    : fThread([this, limit] {
		      std::unique_lock<std::mutex> lock(fMutex);
		      if (!fDone.wait_for(lock, limit, [this] { return fFinished; })) {
			      std::fprintf(stderr, "watchdog: test did not finish in time\n");
			      std::abort();
		      }
	      })
	{
	}
	// Sets the flag under the lock, so the change cannot slip in between the thread's check of it
	// and its wait. The join then keeps the mutex and the condition alive until the thread has let
	// go of them.
	~Watchdog()
	{
		{
			std::lock_guard<std::mutex> lock(fMutex);
			fFinished = true;
		}
		fDone.notify_all();
		fThread.join();
	}

private:
	std::mutex fMutex;
	std::condition_variable fDone;
	bool fFinished = false;
	// Has to stay the last member. Members are initialised in the order they are declared, and the
	// thread uses the three above as soon as it starts.
	std::thread fThread;
};

// Polls about once a millisecond on the real clock, so a virtual desktop clock does not change the
// limit. The condition is tested before the deadline, so one that already holds succeeds even with
// a limit of zero.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
	auto deadline = std::chrono::steady_clock::now() + limit;
	while (!condition()) {
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(1ms);
	}
	return true;
}

// What a looper saw, kept outside it so tests can read it after the looper
// deleted itself.
struct Log {
	// One recorded message. The sender and index are -1 when the message has no such fields, and
	// the two flags tell the state at the moment of handling.
	struct Entry {
		uint32 what;
		int32 sender;
		int32 index;
		std::string handler;
		bool locked;
		bool onLoopThread;
	};
	std::mutex mutex;
	std::vector<Entry> entries;
	// The looper's destructor sets this after it has written destroyedOn. A test that has seen it
	// true can therefore read destroyedOn without the mutex.
	std::atomic<bool> destroyed {false};
	std::thread::id destroyedOn;
	std::vector<size_t> countAtBatch; // entries seen when each batch ended

	void Add(const Entry& entry)
	{
		std::lock_guard<std::mutex> lock(mutex);
		entries.push_back(entry);
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return entries.size();
	}
	// Hands out a copy, so a test can walk through the entries while the looper goes on adding to
	// the log.
	std::vector<Entry> Entries()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return entries;
	}
	// Takes no lock itself, because Entries does. The mutex is not recursive, so holding it here
	// would deadlock.
	std::vector<uint32> Whats()
	{
		std::vector<uint32> whats;
		for (const Entry& entry : Entries())
			whats.push_back(entry.what);
		return whats;
	}
};

// Has to run while the message is being handled, since it asks the handler's looper whether it is
// locked and whether this is its loop thread. A handler without a looper is recorded with both
// flags false.
void Record(const std::shared_ptr<Log>& log, BHandler* handler, BMessage* message)
{
	int32 sender = -1;
	int32 index = -1;
	message->FindInt32("sender", &sender);
	message->FindInt32("i", &index);
	BLooper* looper = handler->Looper();
	log->Add({message->what, sender, index, handler->Name(),
	    looper != nullptr && looper->IsLocked(), looper != nullptr && looper->IsLoopThread()});
}

class TestLooper : public BLooper {
public:
	// The log is shared with the test, so it outlives a looper that deletes itself on its own
	// thread.
	explicit TestLooper(std::shared_ptr<Log> log, const char* name = "looper")
	    : BLooper(name), fLog(std::move(log))
	{
	}
	~TestLooper() override
	{
		// The thread is written before the atomic flag. The other way round, a test could see the
		// flag and read an unset thread id.
		fLog->destroyedOn = std::this_thread::get_id();
		fLog->destroyed = true;
	}

	// A message that onMessage takes is neither logged nor passed to BLooper. What it leaves is
	// logged first and then passed on, and a waiting sender is told by the base class that it was
	// not understood.
	void MessageReceived(BMessage* message) override
	{
		if (onMessage && onMessage(message))
			return;
		Record(fLog, this, message);
		BLooper::MessageReceived(message);
	}
	bool QuitRequested() override { return allowQuit.load(); }
	void Wake() { WakeUp(); }

	// Runs first for every message; returns true when it handled the message.
	std::function<bool(BMessage*)> onMessage;
	// Atomic because tests change it while the loop thread may be reading it in QuitRequested.
	std::atomic<bool> allowQuit {true};

protected:
	// Notes how many messages the log holds each time a batch ends. Count locks the same mutex, so
	// it has to be called before the lock is taken here.
	void BatchDispatched() override
	{
		size_t count = fLog->Count();
		std::lock_guard<std::mutex> lock(fLog->mutex);
		fLog->countAtBatch.push_back(count);
	}

private:
	std::shared_ptr<Log> fLog;
};

// Records the messages it handles of one what-code and passes the rest on.
class PickyHandler : public BHandler {
public:
	// The code given here is the one this handler keeps for itself. A message with another code
	// goes to BHandler and so on along the chain of next handlers.
	PickyHandler(std::shared_ptr<Log> log, const char* name, uint32 handles)
	    : BHandler(name), fLog(std::move(log)), fHandles(handles)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		if (message->what == fHandles)
			Record(fLog, this, message);
		else
			BHandler::MessageReceived(message);
	}

private:
	std::shared_ptr<Log> fLog;
	uint32 fHandles;
};

BMessage Numbered(int32 sender, int32 index)
{
	BMessage message(kPing);
	message.AddInt32("sender", sender);
	message.AddInt32("i", index);
	return message;
}

// Quit needs the looper locked by the caller, and the pointer must not be used afterwards. A
// failed ASSERT leaves just this function, so the calling test goes on without having quit the
// looper.
void QuitFromHere(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

// The watchdog is declared before the log and so is destroyed after it. It stays armed through the
// test body and TearDown, and a hang in either ends the program.
class LooperTest : public ::testing::Test {
protected:
	// Waits up to five seconds, given in microseconds. Busy loopers are counted across the whole
	// program, so one left behind by a test would upset the counts in the next.
	void TearDown() override
	{
		EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK) << "a looper was left busy";
	}

	Watchdog fWatchdog {std::chrono::seconds(60)};
	std::shared_ptr<Log> fLog = std::make_shared<Log>();
};

// #pragma mark - Dispatch

TEST_F(LooperTest, MessagesFromEachSenderArriveInOrderLockedOnTheLoopThread)
{
	auto* looper = new TestLooper(fLog);
	looper->Run();
	constexpr int32 kCount = 400;
	BMessenger messenger(looper);
	// Sender 0 posts to the looper directly and the others go through the messenger, so both ways
	// in are tried at the same time.
	auto send = [&](int32 sender) {
		for (int32 i = 0; i < kCount; i++) {
			BMessage message = Numbered(sender, i);
			if (sender == 0)
				EXPECT_EQ(looper->PostMessage(&message), B_OK);
			else
				EXPECT_EQ(messenger.SendMessage(&message), B_OK);
		}
	};
	std::thread first(send, 1);
	std::thread second(send, 2);
	// This thread is the third sender, which makes 3 times 400, or 1200 messages.
	send(0);
	first.join();
	second.join();
	ASSERT_TRUE(WaitUntil([&] { return fLog->Count() == size_t(3) * kCount; }));

	// Holds the next index expected from each sender. Messages of different senders may mix
	// freely, and only the order within one sender is checked.
	int32 next[3] = {0, 0, 0};
	for (const Log::Entry& entry : fLog->Entries()) {
		ASSERT_GE(entry.sender, 0);
		EXPECT_EQ(entry.index, next[entry.sender]) << "sender " << entry.sender;
		// Set from the index that came instead of being counted up. If 5 were lost, 6 would fail
		// once and 7 would match again.
		next[entry.sender] = entry.index + 1;
		EXPECT_TRUE(entry.locked);
		EXPECT_TRUE(entry.onLoopThread);
	}
	QuitFromHere(looper);
	EXPECT_TRUE(fLog->destroyed);
}

TEST_F(LooperTest, UnhandledMessagePassesAlongTheHandlerChain)
{
	auto* looper = new TestLooper(fLog);
	auto* first = new PickyHandler(fLog, "first", kPing);
	auto* second = new PickyHandler(fLog, "second", kOther);
	// Handlers are added and linked with the looper locked, and before it runs, so no message can
	// meet a half-built chain.
	looper->Lock();
	looper->AddHandler(first);
	looper->AddHandler(second);
	first->SetNextHandler(second); // second's next handler is the looper
	looper->Unlock();
	looper->Run();

	BMessenger toFirst(first);
	// All three go to the first handler. It keeps kPing, the second one takes kOther, and kAnswer
	// reaches the looper at the end of the chain.
	EXPECT_EQ(toFirst.SendMessage(kPing), B_OK);
	EXPECT_EQ(toFirst.SendMessage(kOther), B_OK);
	EXPECT_EQ(toFirst.SendMessage(kAnswer), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fLog->Count() == 3; }));
	std::vector<Log::Entry> entries = fLog->Entries();
	EXPECT_EQ(entries[0].handler, "first");
	EXPECT_EQ(entries[1].handler, "second");
	EXPECT_EQ(entries[2].handler, "looper");
	EXPECT_EQ(entries[2].what, kAnswer);

	// This takes the looper's lock by way of the handler. Once the handler is removed it can no
	// longer give the lock back, which is why the looper itself is unlocked below.
	ASSERT_TRUE(first->LockLooper());
	EXPECT_TRUE(looper->IsLocked());
	looper->RemoveHandler(first);
	first->UnlockLooper(); // no looper any more: does nothing
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());
	EXPECT_FALSE(first->LockLooper());

	looper->Lock();
	looper->RemoveHandler(second);
	// Both handlers have been removed by now and belong to the test, which deletes them after the
	// looper is gone.
	looper->Quit();
	delete first;
	delete second;
}

TEST_F(LooperTest, MessagesForHandlersThatLeftOrDiedAreDropped)
{
	auto* looper = new TestLooper(fLog);
	auto* other = new TestLooper(fLog, "other");
	auto* leaving = new PickyHandler(fLog, "leaving", kPing);
	auto* moving = new PickyHandler(fLog, "moving", kPing);
	auto* dying = new PickyHandler(fLog, "dying", kPing);
	looper->Lock();
	for (BHandler* handler : {static_cast<BHandler*>(leaving), static_cast<BHandler*>(moving),
	         static_cast<BHandler*>(dying)})
		looper->AddHandler(handler);
	looper->Unlock();
	looper->Run();
	other->Run();

	// Queue messages while the looper cannot dispatch, then take the handlers
	// away before it can.
	looper->Lock();
	// The messages are queued under the lock for handlers that are still attached, so the sends
	// succeed. Whether a handler may still get its message has to be decided later, at dispatch.
	for (BHandler* handler : {static_cast<BHandler*>(leaving), static_cast<BHandler*>(moving),
	         static_cast<BHandler*>(dying)})
		EXPECT_EQ(BMessenger(handler).SendMessage(kPing), B_OK);
	// Sent last and to the looper itself, as a marker: when it shows up in the log, the loop has
	// already passed the three messages ahead of it.
	looper->PostMessage(kOther);
	looper->RemoveHandler(leaving);
	looper->RemoveHandler(moving);
	delete dying;
	looper->Unlock();
	// The moved handler is attached to a running looper again, and still must not get the message
	// that was queued for it at the old one.
	other->Lock();
	other->AddHandler(moving);
	other->Unlock();

	ASSERT_TRUE(WaitUntil([&] { return fLog->Count() == 1; }));
	// The first wait could succeed just before a stray message arrives. Waiting for idle and
	// counting again catches one that comes late at either looper.
	EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
	ASSERT_EQ(fLog->Count(), 1u);
	EXPECT_EQ(fLog->Entries()[0].what, kOther);

	other->Lock();
	other->RemoveHandler(moving);
	other->Quit();
	QuitFromHere(looper);
	delete leaving;
	delete moving;
}

// #pragma mark - Messengers

TEST_F(LooperTest, MessengerToAGoneTargetFailsAndTouchesNothing)
{
	// Each case takes the target away in its own way and names the error expected. A looper that
	// still exists without the handler gives B_BAD_HANDLER, and a looper that is gone gives
	// B_BAD_PORT_ID.
	struct Case {
		const char* name;
		std::function<void(BLooper* looper, BLooper* other, BHandler* handler)> takeAway;
		status_t expected;
	};
	const Case cases[] = {
	    {"handler deleted", [](BLooper*, BLooper*, BHandler* handler) { delete handler; },
	        B_BAD_HANDLER},
	    {"handler removed",
	        [](BLooper* looper, BLooper*, BHandler* handler) {
		        looper->Lock();
		        looper->RemoveHandler(handler);
		        looper->Unlock();
		        delete handler;
	        },
	        B_BAD_HANDLER},
	    {"handler moved to another looper",
	        [](BLooper* looper, BLooper* other, BHandler* handler) {
		        looper->Lock();
		        looper->RemoveHandler(handler);
		        looper->Unlock();
		        other->Lock();
		        other->AddHandler(handler);
		        other->Unlock();
	        },
	        B_BAD_HANDLER},
	    {"looper quit",
	        [](BLooper* looper, BLooper*, BHandler*) {
		        looper->Lock();
		        looper->Quit();
	        },
	        B_BAD_PORT_ID},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		auto* looper = new TestLooper(fLog);
		auto* other = new TestLooper(fLog, "other");
		auto* handler = new PickyHandler(fLog, "handler", kPing);
		looper->Lock();
		looper->AddHandler(handler);
		looper->Unlock();
		looper->Run();
		other->Run();
		// Made while the handler is still attached, so the messenger is valid at first and loses
		// its target only through takeAway.
		BMessenger messenger(handler);
		ASSERT_TRUE(messenger.IsValid());

		test.takeAway(looper, other, handler);
		// Two of the cases delete the handler themselves. It survives the move to another looper
		// and also the quitting of its own looper, and then the test has to delete it.
		bool handlerAlive = std::string(test.name) != "handler deleted"
		    && std::string(test.name) != "handler removed";
		BMessage message(kPing);
		BMessage reply;
		// The plain send and the one that waits for a reply have to give the same error.
		EXPECT_EQ(messenger.SendMessage(&message), test.expected);
		EXPECT_EQ(
		    messenger.SendMessage(&message, &reply, B_INFINITE_TIMEOUT, 1000000), test.expected);
		BLooper* targetLooper = nullptr;
		EXPECT_EQ(messenger.Target(&targetLooper), nullptr);
		if (test.expected == B_BAD_PORT_ID) {
			EXPECT_FALSE(messenger.IsValid());
			EXPECT_EQ(targetLooper, nullptr);
			EXPECT_FALSE(messenger.LockTarget());
			EXPECT_EQ(BLooper::LockLooperForToken(messenger.LooperToken(), 0), nullptr);
		}

		if (handlerAlive) {
			// After the move the handler belongs to the other looper and must leave it before it
			// is deleted. The check for null covers a handler that has no looper any more.
			if (BLooper* owner = handler->Looper()) {
				owner->Lock();
				owner->RemoveHandler(handler);
				owner->Unlock();
			}
			delete handler;
		}
		QuitFromHere(other);
		// In the last case takeAway has already quit this looper, so its pointer is dead.
		if (test.expected != B_BAD_PORT_ID)
			QuitFromHere(looper);
	}
	EXPECT_EQ(fLog->Count(), 0u);
}

TEST_F(LooperTest, MessengerFieldSurvivesFlatteningAndStillDelivers)
{
	auto* looper = new TestLooper(fLog);
	looper->Run();
	BMessage carrier(kOther);
	ASSERT_EQ(carrier.AddMessenger("target", BMessenger(looper)), B_OK);
	EXPECT_TRUE(carrier.HasMessenger("target"));
	// The flattened bytes are all that is carried over to the second message, so the messenger
	// found there was rebuilt from them and still has to reach the live looper.
	std::vector<char> bytes(size_t(carrier.FlattenedSize()));
	ASSERT_EQ(carrier.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	BMessage restored;
	ASSERT_EQ(restored.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
	BMessenger messenger;
	ASSERT_EQ(restored.FindMessenger("target", &messenger), B_OK);
	EXPECT_TRUE(messenger == BMessenger(looper));
	EXPECT_EQ(restored.FindMessenger("missing", &messenger), B_NAME_NOT_FOUND);

	EXPECT_EQ(messenger.SendMessage(kPing), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fLog->Count() == 1; }));
	QuitFromHere(looper);
}

// #pragma mark - Replies

TEST_F(LooperTest, SynchronousSendWaitsForTheAnswer)
{
	// onMessage plays the receiver for one request and returns true when it handled it. The
	// timeout is in microseconds, and the expected code is compared only when the send itself
	// succeeds.
	struct Case {
		const char* name;
		std::function<bool(BMessage*, BLooper*)> onMessage;
		bigtime_t replyTimeout;
		status_t expectedStatus;
		uint32 expectedWhat;
	};
	// Declared ahead of the cases because one of them starts a thread and keeps it here. The
	// threads are joined after the loop, since destroying a joinable thread ends the program.
	std::vector<std::thread> deleters;
	const Case cases[] = {
	    {"answered",
	        [](BMessage* message, BLooper*) {
		        EXPECT_TRUE(message->IsSourceWaiting());
		        BMessage answer(kAnswer);
		        answer.AddInt32("value", 42);
		        EXPECT_EQ(message->SendReply(&answer), B_OK);
		        // A request takes one answer. The second is refused, and the source no longer
		        // counts as waiting.
		        EXPECT_EQ(message->SendReply(kAnswer), B_DUPLICATE_REPLY);
		        EXPECT_FALSE(message->IsSourceWaiting());
		        return true;
	        },
	        B_INFINITE_TIMEOUT, B_OK, kAnswer},
	    {"handled without an answer", [](BMessage*, BLooper*) { return true; }, B_INFINITE_TIMEOUT,
	        B_OK, B_NO_REPLY},
	    {"not handled by anyone", [](BMessage*, BLooper*) { return false; }, B_INFINITE_TIMEOUT,
	        B_OK, B_MESSAGE_NOT_UNDERSTOOD},
	    {"detached, deleted later without an answer",
	        [&](BMessage* message, BLooper* looper) {
		        EXPECT_EQ(looper->CurrentMessage(), message);
		        // Detaching hands the message over to the receiver, so it outlives the handler
		        // function. The sender goes on waiting until the message is deleted unanswered
		        // about 30 ms later, and then gets B_NO_REPLY.
		        std::unique_ptr<BMessage> kept(looper->DetachCurrentMessage());
		        EXPECT_EQ(looper->CurrentMessage(), nullptr);
		        deleters.emplace_back([kept = std::move(kept)]() mutable {
			        std::this_thread::sleep_for(30ms);
			        kept.reset();
		        });
		        return true;
	        },
	        B_INFINITE_TIMEOUT, B_OK, B_NO_REPLY},
	    {"answered too late",
	        [](BMessage* message, BLooper*) {
		        // The sender waits 20000 microseconds, which is 20 ms, so it has given up long
		        // before this 300 ms sleep ends, and the answer has nowhere to go.
		        std::this_thread::sleep_for(300ms);
		        EXPECT_NE(message->SendReply(kAnswer), B_OK);
		        return true;
	        },
	        20000, B_TIMED_OUT, 0},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.name);
		auto log = std::make_shared<Log>();
		auto* looper = new TestLooper(log);
		auto* handler = new PickyHandler(log, "handler", kOther); // passes kPing on
		// The function refers to the current row and looper, so neither may go away while a
		// message is still being handled. The wait for idle further down makes sure of that.
		looper->onMessage
		    = [&test, looper](BMessage* message) { return test.onMessage(message, looper); };
		looper->Lock();
		looper->AddHandler(handler);
		looper->Unlock();
		looper->Run();

		BMessage request(kPing);
		BMessage reply;
		// Sent to a handler that keeps another code, so the request first passes along the chain
		// to the looper, and the reply has to work from there too.
		EXPECT_EQ(BMessenger(handler).SendMessage(
		              &request, &reply, B_INFINITE_TIMEOUT, test.replyTimeout),
		    test.expectedStatus);
		if (test.expectedStatus == B_OK) {
			EXPECT_EQ(reply.what, test.expectedWhat);
			EXPECT_TRUE(reply.IsReply());
			// B_NO_REPLY stands in for an answer the receiver never gave.
			if (test.expectedWhat != B_NO_REPLY) {
				ASSERT_NE(reply.Previous(), nullptr);
				EXPECT_EQ(reply.Previous()->what, kPing);
			}
		}
		int32 value = 0;
		if (test.expectedWhat == kAnswer) {
			EXPECT_EQ(reply.FindInt32("value", &value), B_OK);
			EXPECT_EQ(value, 42);
		}
		// Needed above all for the late answer: the send has timed out by now, but the receiver is
		// still asleep in its handler.
		EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
		looper->Lock();
		looper->RemoveHandler(handler);
		looper->Quit();
		delete handler;
	}
	for (std::thread& deleter : deleters)
		deleter.join();
}

TEST_F(LooperTest, SynchronousSendToOwnLooperAndToAQuittingOne)
{
	auto* looper = new TestLooper(fLog);
	status_t toSelf = B_OK;
	looper->onMessage = [&](BMessage* message) {
		if (message->what != kPing)
			return false;
		BMessage request(kOther);
		BMessage reply;
		// The thread that would wait here is the one that would have to answer, so the send is
		// refused at once instead of blocking for good.
		toSelf = BMessenger(looper).SendMessage(&request, &reply);
		return true;
	};
	looper->Run();
	looper->PostMessage(kPing);
	EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
	EXPECT_EQ(toSelf, B_MESSAGE_TO_SELF);

	// A request still queued when the looper quits is answered B_NO_REPLY.
	looper->Lock();
	status_t status = B_OK;
	BMessage reply;
	std::thread sender([&] {
		BMessage request(kOther);
		status = BMessenger(looper).SendMessage(&request, &reply);
	});
	// The looper turns busy when the request is queued, so a count of 1 shows that the send has
	// got that far. Quitting earlier would give the sender an error for a missing looper instead.
	ASSERT_TRUE(WaitUntil([] { return BLooper::CountBusyLoopers() == 1; }));
	looper->Quit();
	sender.join();
	EXPECT_EQ(status, B_OK);
	EXPECT_EQ(reply.what, B_NO_REPLY);
	// Neither request was delivered: the one to itself was refused, and the other was still queued
	// when the looper quit.
	EXPECT_EQ(fLog->Count(), 0u);
}

TEST_F(LooperTest, ReplyGoesToTheReplyToHandler)
{
	auto* server = new TestLooper(fLog, "server");
	auto* client = new TestLooper(fLog, "client");
	auto* clientHandler = new PickyHandler(fLog, "clientHandler", kAnswer);
	BMessenger returnAddress;
	server->onMessage = [&](BMessage* message) {
		if (message->what != kPing)
			return false;
		EXPECT_FALSE(message->IsSourceWaiting());
		// Stored on the server's thread and compared by the test only after the loopers are idle.
		returnAddress = message->ReturnAddress();
		EXPECT_EQ(message->SendReply(kAnswer), B_OK);
		return true;
	};
	client->onMessage = [&](BMessage* message) {
		if (message->what == kAnswer) {
			EXPECT_TRUE(message->IsReply());
		}
		return false;
	};
	client->Lock();
	client->AddHandler(clientHandler);
	client->Unlock();
	server->Run();
	client->Run();

	BMessage request(kPing);
	// The second argument names the handler that gets the answer. This send returns without
	// waiting, so the server sees no waiting source, and the answer arrives later as an ordinary
	// message on the client's thread.
	EXPECT_EQ(BMessenger(server).SendMessage(&request, clientHandler), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fLog->Count() == 1; }));
	EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
	Log::Entry entry = fLog->Entries()[0];
	EXPECT_EQ(entry.what, kAnswer);
	EXPECT_EQ(entry.handler, "clientHandler");
	EXPECT_TRUE(returnAddress == BMessenger(clientHandler));

	BMessage unsent(kPing);
	EXPECT_EQ(unsent.SendReply(kAnswer), B_BAD_REPLY); // never delivered, no app
	EXPECT_FALSE(unsent.IsReply());
	EXPECT_EQ(unsent.Previous(), nullptr);

	client->Lock();
	client->RemoveHandler(clientHandler);
	client->Quit();
	delete clientHandler;
	QuitFromHere(server);
}

// #pragma mark - Quitting

TEST_F(LooperTest, QuitFromAnotherThreadJoinsDeletesAndDropsTheQueue)
{
	auto* looper = new TestLooper(fLog);
	looper->Run();
	// Getting one message through first shows that the loop is up and dispatching, so the quit
	// below stops a looper at work.
	looper->PostMessage(kOther);
	ASSERT_TRUE(WaitUntil([&] { return fLog->Count() == 1; }));

	// The lock is kept until Quit, so none of the twenty messages can be dispatched in between.
	// The log must still hold just the first one afterwards.
	looper->Lock();
	for (int32 i = 0; i < 20; i++)
		looper->PostMessage(kPing);
	// Read before Quit, because the looper is deleted by the time Quit returns and only the number
	// can still be looked up.
	int32 token = looper->LooperToken();
	looper->Quit();
	EXPECT_TRUE(fLog->destroyed);
	// Called from outside, Quit waits for the loop thread to end and deletes the looper on the
	// calling thread.
	EXPECT_EQ(fLog->destroyedOn, std::this_thread::get_id());
	EXPECT_EQ(fLog->Count(), 1u);
	EXPECT_FALSE(BLooper::LooperForTokenExists(token));
}

TEST_F(LooperTest, QuitRequestedDecidesAndTheLooperDeletesItselfOnItsThread)
{
	auto* looper = new TestLooper(fLog);
	std::atomic<std::thread::id> loopThread;
	looper->onMessage = [&](BMessage*) {
		loopThread = std::this_thread::get_id();
		return false;
	};
	looper->allowQuit = false;
	looper->Run();
	BMessenger messenger(looper);
	EXPECT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	// Comes after the refused quit request in the queue, so once it is logged the request has been
	// answered and the looper has lived on.
	EXPECT_EQ(messenger.SendMessage(kPing), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fLog->Count() == 1; }));
	EXPECT_FALSE(fLog->destroyed);

	looper->allowQuit = true;
	EXPECT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return fLog->destroyed.load(); }));
	EXPECT_EQ(fLog->destroyedOn, loopThread.load());
	// Polled, because the flag is set in the destructor of TestLooper, which runs before that of
	// BLooper. For a moment after it the messenger may still find the looper.
	EXPECT_TRUE(WaitUntil([&] { return !messenger.IsValid(); }));
	EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_PORT_ID);
}

TEST_F(LooperTest, LooperThatNeverRanIsDeletedByQuit)
{
	auto* looper = new TestLooper(fLog);
	// A looper accepts messages before it runs, but without a loop they do not make it busy. Quit
	// drops them and deletes the looper, though there is no thread to wait for.
	looper->PostMessage(kPing);
	EXPECT_EQ(BLooper::CountBusyLoopers(), 0); // not running, not busy
	QuitFromHere(looper);
	EXPECT_TRUE(fLog->destroyed);
	EXPECT_EQ(fLog->Count(), 0u);
}

TEST_F(LooperTest, WaitingForTheLockOfAQuittingLooperGetsNothing)
{
	auto* looper = new TestLooper(fLog);
	looper->Run();
	int32 token = looper->LooperToken();
	looper->Lock();
	std::atomic<bool> started {false};
	status_t status = B_OK;
	// Starts out as a valid pointer, so finding null afterwards proves that the failed call has
	// cleared it.
	BLooper* found = looper;
	std::thread waiter([&] {
		started = true;
		status = BLooper::LockLooperForToken(token, B_INFINITE_TIMEOUT, &found);
	});
	ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
	std::this_thread::sleep_for(20ms); // let it block on the lock
	// The waiter is blocked on the lock of a looper that is being deleted. It has to wake with an
	// error and no looper instead of getting the lock.
	looper->Quit();
	waiter.join();
	EXPECT_EQ(status, B_BAD_PORT_ID);
	EXPECT_EQ(found, nullptr);
}

// #pragma mark - Queue access and idleness

TEST_F(LooperTest, TakeQueuedMessagesFromTheQueueAndTheRestOfTheBatch)
{
	auto* looper = new TestLooper(fLog);
	size_t takenInHandler = 0;
	looper->onMessage = [&](BMessage* message) {
		if (message->what != kAnswer)
			return false;
		// Called from inside a handler, so it must also reach messages the loop has already taken
		// from the queue for the current batch. Just the number taken is kept.
		takenInHandler
		    = looper->TakeQueuedMessages(
		                [](const BMessage& queued) { return queued.what == kPing; })
		          .size();
		return true;
	};

	// Not running: taken from the queue, in order.
	for (int32 i = 0; i < 4; i++) {
		BMessage message = Numbered(0, i);
		// Even numbers become kPing and odd ones kOther. Taking kPing removes 0 and 2 in that
		// order and leaves 1 and 3 in the queue for the second half of the test.
		message.what = i % 2 == 0 ? kPing : kOther;
		looper->PostMessage(&message);
	}
	auto taken = looper->TakeQueuedMessages([](const BMessage& m) { return m.what == kPing; });
	ASSERT_EQ(taken.size(), 2u);
	int32 index = -1;
	taken[0]->FindInt32("i", &index);
	EXPECT_EQ(index, 0);
	taken[1]->FindInt32("i", &index);
	EXPECT_EQ(index, 2);

	// Running: a handler takes the later messages of its own batch.
	looper->Lock();
	looper->Run();
	looper->PostMessage(kAnswer);
	looper->PostMessage(kPing);
	looper->PostMessage(kPing);
	looper->PostMessage(kOther);
	looper->Unlock();
	EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
	EXPECT_EQ(takenInHandler, 2u);
	// The two left over and the last one posted. The kAnswer message was handled without being
	// logged, and its handler took both kPing messages before their turn.
	std::vector<uint32> expected = {kOther, kOther, kOther};
	EXPECT_EQ(fLog->Whats(), expected);
	QuitFromHere(looper);
}

TEST_F(LooperTest, WaitForAllIdleCoversQueuesDispatchAndPostsBetweenLoopers)
{
	auto* first = new TestLooper(fLog, "first");
	auto* second = new TestLooper(fLog, "second");
	first->onMessage = [&](BMessage* message) {
		std::this_thread::sleep_for(30ms);
		// Posted while the first looper is still handling the message, so at each moment at least
		// one of the two is busy. A wait that looked at the queues alone could report idle in the
		// middle of the hand-over.
		second->PostMessage(message);
		return true;
	};
	second->onMessage = [&](BMessage*) {
		std::this_thread::sleep_for(30ms);
		return false;
	};
	first->Run();
	second->Run();
	first->Lock();
	for (int32 i = 0; i < 3; i++)
		first->PostMessage(kPing);
	first->Unlock();
	// One millisecond is far less than the 30 ms each message takes in the first looper, so the
	// wait has to time out with work still going on.
	EXPECT_EQ(BLooper::WaitForAllIdle(1000), B_TIMED_OUT);
	EXPECT_GE(BLooper::CountBusyLoopers(), 1);
	EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
	EXPECT_EQ(fLog->Count(), 3u);
	EXPECT_EQ(BLooper::CountBusyLoopers(), 0);
	QuitFromHere(first);
	QuitFromHere(second);
}

TEST_F(LooperTest, BatchDispatchedRunsOncePerLoopTurnAfterTheWholeBatch)
{
	auto* looper = new TestLooper(fLog);
	for (int32 i = 0; i < 5; i++)
		looper->PostMessage(kPing);
	looper->Run(); // the five wait in the queue: one batch
	EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
	// Starts a turn of the loop without a message. The hook runs for this empty batch as well, so
	// the second count is again 5.
	looper->Wake();
	EXPECT_EQ(BLooper::WaitForAllIdle(5000000), B_OK);
	{
		std::lock_guard<std::mutex> lock(fLog->mutex);
		std::vector<size_t> expected = {5, 5};
		EXPECT_EQ(fLog->countAtBatch, expected);
	}
	QuitFromHere(looper);
}

// #pragma mark - Application

class FakeWindow : public TestLooper {
public:
	// Registers with be_app, so the application object has to exist before a window is made.
	FakeWindow(std::shared_ptr<Log> log, const char* name, bool postsQuitToApp)
	    : TestLooper(std::move(log), name), fPostsQuitToApp(postsQuitToApp)
	{
		be_app->RegisterWindow(this);
	}
	// Runs before the destructor of TestLooper marks the log, so a window shown there as destroyed
	// has already left the application's list.
	~FakeWindow() override { be_app->UnregisterWindow(this); }

	bool QuitRequested() override
	{
		// Counts on the window's side how often it was asked, so a test can tell a window that
		// refused from one that was not reached.
		asked++;
		if (fPostsQuitToApp)
			be_app->PostMessage(B_QUIT_REQUESTED);
		return allowQuit.load();
	}
	std::atomic<int32> asked {0};

private:
	bool fPostsQuitToApp;
};

class TestApp : public BApplication {
public:
	explicit TestApp(std::shared_ptr<Log> log)
	    : BApplication("application/x-vnd.test-looper"), fLog(std::move(log))
	{
	}
	void ReadyToRun() override
	{
		readyOn = std::this_thread::get_id();
		if (onReady)
			onReady();
	}
	// Tests put their first action here because Run blocks the thread that calls it. ReadyToRun
	// also notes its thread, which shows where the application's loop runs.
	std::function<void()> onReady;
	std::thread::id readyOn;

private:
	std::shared_ptr<Log> fLog;
};

TEST_F(LooperTest, ApplicationRunReturnsAfterTheQuitProtocolClosedEveryWindow)
{
	// The main window closes itself while the application asks every window;
	// repeated so that the two meet at different moments. In odd rounds the
	// main window is the only one, so the last window leaves on its own thread
	// while Run is about to return.
	for (int round = 0; round < 20; round++) {
		SCOPED_TRACE(round);
		auto* app = new TestApp(fLog);
		EXPECT_EQ(be_app, app);
		EXPECT_EQ(app->InitCheck(), B_OK);
		auto mainLog = std::make_shared<Log>();
		auto otherLog = std::make_shared<Log>();
		bool alone = round % 2 == 1;
		auto* mainWindow = new FakeWindow(mainLog, "main", true);
		mainWindow->Run();
		if (alone) {
			// There is no other window in this round, so its log is marked beforehand and the
			// check after Run can stay the same for both kinds of round.
			otherLog->destroyed = true;
		} else {
			(new FakeWindow(otherLog, "other", false))->Run();
		}
		EXPECT_EQ(app->CountWindows(), alone ? 1 : 2);
		EXPECT_EQ(app->WindowAt(0), mainWindow);

		// The close button of the main window, as the desktop would send it.
		app->onReady = [&] { BMessenger(mainWindow).SendMessage(B_QUIT_REQUESTED); };
		app->Run();
		EXPECT_EQ(app->readyOn, std::this_thread::get_id());
		EXPECT_TRUE(mainLog->destroyed);
		EXPECT_TRUE(otherLog->destroyed);
		EXPECT_EQ(app->CountWindows(), 0);
		// Run returns without deleting the application. The test does it, and be_app has to be
		// null again before the next round makes a new one.
		delete app;
		EXPECT_EQ(be_app, nullptr);
	}
	// The signature lacks the "application/" part, which has to be reported by InitCheck.
	EXPECT_EQ(BApplication("not-an-application").InitCheck(), B_BAD_VALUE);
}

// Set on a window's thread; its destructor runs as that thread ends, after
// the window is gone, and takes a while, as Qt's thread data may.
struct ThreadEndMark {
	std::atomic<bool>* ended = nullptr;
	~ThreadEndMark()
	{
		// Null on threads where no window set it, and the destructor then returns at once instead
		// of delaying them.
		if (ended == nullptr)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		ended->store(true);
	}
};
thread_local ThreadEndMark tThreadEndMark;

class MarkedWindow : public FakeWindow {
public:
	MarkedWindow(std::shared_ptr<Log> log, std::atomic<bool>* ended)
	    : FakeWindow(std::move(log), "marked", true), fEnded(ended)
	{
	}
	// Runs on the window's thread, so it sets that thread's own copy of the mark. The copy is
	// destroyed as the thread ends, later than the window itself.
	bool QuitRequested() override
	{
		tThreadEndMark.ended = fEnded;
		return FakeWindow::QuitRequested();
	}

private:
	std::atomic<bool>* fEnded;
};

TEST_F(LooperTest, ApplicationRunReturnsOnceTheWindowsThreadsHaveEnded)
{
	auto* app = new TestApp(fLog);
	std::atomic<bool> ended {false};
	auto* window = new MarkedWindow(std::make_shared<Log>(), &ended);
	window->Run();
	app->onReady = [&] { BMessenger(window).SendMessage(B_QUIT_REQUESTED); };
	app->Run();
	// The flag is set about 50 ms after the window is gone. If Run waited just for the windows to
	// leave the list and not for their threads, it would still be false here.
	EXPECT_TRUE(ended.load()) << "Run returned while the window's thread was still ending";
	delete app;
}

TEST_F(LooperTest, WindowThatRefusesKeepsTheApplicationRunning)
{
	auto* app = new TestApp(fLog);
	auto firstLog = std::make_shared<Log>();
	auto stubbornLog = std::make_shared<Log>();
	auto* first = new FakeWindow(firstLog, "first", false);
	auto* stubborn = new FakeWindow(stubbornLog, "stubborn", false);
	auto* last = new FakeWindow(std::make_shared<Log>(), "last", false);
	stubborn->allowQuit = false;
	first->Run();
	stubborn->Run();
	// `last` never runs: the application quits it all the same.

	std::atomic<bool> refused {false};
	// Run blocks this thread, so another one plays the user: it asks to quit, checks the refusal,
	// and then lets the window agree and asks again.
	std::thread user([&] {
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
		refused = WaitUntil([&] { return stubborn->asked.load() == 1; });
		std::this_thread::sleep_for(20ms);
		// The window that refused is still there, and the one after it was not asked: the first
		// refusal ends the round. The short sleep before gives a wrong extra question time to show
		// up.
		refused = refused && !stubbornLog->destroyed && last->asked.load() == 0;
		stubborn->allowQuit = true;
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	});
	app->Run();
	user.join();
	EXPECT_TRUE(refused);
	EXPECT_TRUE(firstLog->destroyed);
	EXPECT_TRUE(stubbornLog->destroyed);
	EXPECT_EQ(app->CountWindows(), 0);
	delete app;
}

TEST_F(LooperTest, QuitCalledDirectlyClosesTheWindowsWithoutAsking)
{
	auto* app = new TestApp(fLog);
	auto windowLog = std::make_shared<Log>();
	auto* window = new FakeWindow(windowLog, "window", false);
	// The window would refuse if asked, so its being destroyed shows that Quit does not put the
	// question to it.
	window->allowQuit = false;
	window->Run();
	app->onReady = [app] { app->Quit(); };
	app->Run();
	EXPECT_TRUE(windowLog->destroyed);
	EXPECT_EQ(app->CountWindows(), 0);
	// The application object still exists after Run, but its loop has ended and it takes no more
	// messages.
	EXPECT_EQ(app->PostMessage(kPing), B_BAD_PORT_ID);
	delete app;
}

// A desktop with a main loop and a virtual clock.
class FakeDesktop : public Desktop {
public:
	bigtime_t Now() override { return fNow.load(); }
	void Sleep(bigtime_t microseconds) override { fNow += microseconds; }
	bool HasMainLoop() const override { return hasMainLoop; }
	// Blocks the calling thread until QuitMainLoop. The flag is kept, so a quit that comes before
	// the wait is not lost, but a second run on the same desktop would return at once.
	void RunMainLoop() override
	{
		mainLoopOn = std::this_thread::get_id();
		std::unique_lock<std::mutex> lock(fMutex);
		fQuit.wait(lock, [this] { return fQuitRequested; });
	}
	void QuitMainLoop() override
	{
		{
			std::lock_guard<std::mutex> lock(fMutex);
			fQuitRequested = true;
		}
		fQuit.notify_all();
	}
	bool ClaimSingleInstance(const std::string&) override { return claimSucceeds; }
	void Beep() override { beeps++; }

	void CreateWindow(const DesktopWindowSpec&) override { }
	void ShowWindow(int32) override { }
	void HideWindow(int32) override { }
	void DestroyWindow(int32) override { }
	void SetWindowFrame(int32, BRect) override { }
	void PresentWindow(int32, BRect) override { }
	BRect ScreenFrame(int32) override { return BRect(0, 0, 639, 479); }
	PointerState Pointer() override { return {}; }
	void StartDrag(int32, const BMessage&, BRect, BPoint) override { }
	void BeginRectTracking(int32, BRect, RectTrackingMode) override { }
	void EndRectTracking(int32) override { }
	void SetClipboardText(const std::string&) override { }
	std::string ClipboardText() override { return {}; }

	bool hasMainLoop = true;
	bool claimSucceeds = true;
	std::atomic<int32> beeps {0};
	std::thread::id mainLoopOn;

private:
	// Starts at 1000 so that a time read from this desktop can be told from the real clock. Only
	// Sleep moves it on.
	std::atomic<bigtime_t> fNow {1000};
	std::mutex fMutex;
	std::condition_variable fQuit;
	bool fQuitRequested = false;
};

// Installs the desktop for the length of a scope. Declared after the desktop in a test, it is
// destroyed first, so the pointer is withdrawn before the desktop dies, even when an ASSERT leaves
// the test early.
struct InstalledDesktop {
	explicit InstalledDesktop(Desktop* desktop) { Desktop::Install(desktop); }
	~InstalledDesktop() { Desktop::Install(nullptr); }
};

TEST_F(LooperTest, DesktopMainLoopRunsOnTheCallingThreadAndTheAppLoopBeside)
{
	FakeDesktop desktop;
	InstalledDesktop installed(&desktop);
	auto* app = new TestApp(fLog);
	auto windowLog = std::make_shared<Log>();
	auto* window = new FakeWindow(windowLog, "window", false);
	window->Run();
	app->onReady = [] { be_app->PostMessage(B_QUIT_REQUESTED); };
	app->Run();
	// With a main loop the calling thread belongs to the desktop and the application's own loop
	// runs on another thread. In the tests without a desktop both are the same thread.
	EXPECT_EQ(desktop.mainLoopOn, std::this_thread::get_id());
	EXPECT_NE(app->readyOn, std::this_thread::get_id());
	EXPECT_TRUE(windowLog->destroyed);
	delete app;
}

TEST_F(LooperTest, ExclusiveLaunchEndsASecondInstanceInTheConstructor)
{
	// The watchdog already has a thread running, so a plain fork would be unreliable. In this
	// style the test program is started again for the death test.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// Static because the lookup gives back this very object, so its address must stay good after
	// the test ends.
	static app_resources resources;
	resources.signature = "application/x-vnd.test-exclusive";
	resources.app_flags = B_EXCLUSIVE_LAUNCH;
	register_app_resources(&resources);
	// Found under different capitals, so the lookup of a signature ignores case.
	EXPECT_EQ(find_app_resources("Application/X-Vnd.Test-Exclusive"), &resources);
	EXPECT_EQ(find_app_resources("application/x-vnd.unknown"), nullptr);

	FakeDesktop desktop;
	InstalledDesktop installed(&desktop);
	// Makes the desktop say that another instance already runs. The constructor must then end the
	// process with code 0, and if it returned the child would exit with 3 instead.
	desktop.claimSucceeds = false;
	EXPECT_EXIT(
	    {
		    new BApplication("application/x-vnd.test-exclusive");
		    std::fprintf(stderr, "constructor returned\n");
		    std::exit(3);
	    },
	    ::testing::ExitedWithCode(0), "");

	desktop.claimSucceeds = true;
	auto* app = new BApplication("application/x-vnd.test-exclusive");
	EXPECT_EQ(app->AppResources(), &resources);
	delete app;
}

// #pragma mark - Time and beep

TEST_F(LooperTest, TimeSleepAndBeepGoThroughTheDesktopWhenOneIsInstalled)
{
	// No desktop is installed yet, so this half runs against the real clock. A negative sleep
	// succeeds, and beep fails because there is nothing to make the sound.
	bigtime_t before = system_time();
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(snooze(5000), B_OK);
	EXPECT_GE(std::chrono::steady_clock::now() - start, 5ms);
	EXPECT_GE(system_time() - before, 5000);
	EXPECT_EQ(snooze(-1), B_OK);
	EXPECT_EQ(beep(), B_ERROR);

	FakeDesktop desktop;
	InstalledDesktop installed(&desktop);
	EXPECT_EQ(system_time(), 1000);
	start = std::chrono::steady_clock::now();
	// Ten virtual seconds that pass at once. The clock goes from 1000 to 1000 + 10000000 =
	// 10001000 microseconds.
	EXPECT_EQ(snooze(10000000), B_OK);
	EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
	EXPECT_EQ(system_time(), 10001000);
	EXPECT_EQ(beep(), B_OK);
	EXPECT_EQ(desktop.beeps.load(), 1);
}

} // namespace

// A thread confined to one processor counts one, whatever the machine has.
TEST(AvailableProcessors, FollowTheAffinityMask)
{
	cpu_set_t mask;
	CPU_ZERO(&mask);
	ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
	EXPECT_EQ(available_processors(), unsigned(CPU_COUNT(&mask)));
	// Looks for a processor this thread may use, since processor 0 need not be one: with a mask of
	// 2 and 3 it picks 2. The mask holds at least one, so the loop ends.
	int first = 0;
	while (!CPU_ISSET(first, &mask))
		first++;
	unsigned confined = 0;
	// Confines a thread of its own, because on Linux a pid of 0 means the calling thread. The
	// test's thread keeps its mask, and later tests are not slowed down.
	std::thread thread([&] {
		cpu_set_t one;
		CPU_ZERO(&one);
		CPU_SET(first, &one);
		// A failed ASSERT leaves only the lambda. The count then stays 0, so the comparison after
		// the join fails too.
		ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
		confined = available_processors();
	});
	thread.join();
	EXPECT_EQ(confined, 1u);
}

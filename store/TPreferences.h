// TPreferences: a message bound to one file of the settings directory.
//
// Model: a store lives within one operation of its owner, on one thread, and
// takes no lock. The constructor reads the file into the message and records
// the outcome in `status`; the destructor writes the message back only when
// `changed` is set and the file's path is known. No file stays open in
// between. The write replaces the file atomically with a new one of mode 0600
// (a crash or a full disk leaves the old complete file or the new one), and a
// file that was present but could not be read as a message is first moved
// aside to "<name>.bad" (then "<name>.bad.1", ".2", ...) so that it is never
// lost; so is a file that is there but cannot be opened (no permission, a
// node that is not a regular file). A directory at the path is left alone,
// and the save fails. Reading alone never changes a file.
//
// A file set aside, a file that cannot be set aside and a save that cannot be
// made are told once per cause in a run: a line on standard error, and the
// notice handler, when one is set, with the same text, called on the thread
// that destroyed the store.
#pragma once

#include <Message.h>
#include <Path.h>

#include <functional>
#include <memory>
#include <string>

class BFlattenable;

class TPreferences : public BMessage {
public:
	explicit TPreferences(const char* name);
	~TPreferences() override;

	// Each setter replaces item 0 of the named field, or adds the value when
	// the field holds no item of that type. SetRect, SetString and SetInt32
	// mark the store changed, whatever the outcome.
	status_t SetData(const char* name, type_code type, const void* data, ssize_t size);
	status_t SetFlat(const char* name, const BFlattenable* object);
	status_t SetMessage(const char* name, const BMessage* message);
	status_t SetRect(const char* name, BRect rect);
	status_t SetPoint(const char* name, BPoint point);
	status_t SetString(const char* name, const char* string);
	status_t SetDouble(const char* name, double value);
	status_t SetFloat(const char* name, float value);
	status_t SetInt64(const char* name, int64 value);
	status_t SetInt32(const char* name, int32 value);
	status_t SetInt16(const char* name, int16 value);
	status_t SetInt8(const char* name, int8 value);
	status_t SetBool(const char* name, bool value);

	// Hands what this store read to the next store made for the same file,
	// which takes it instead of reading the file again, provided the file has
	// not changed in between (same file, size and times) and this store was
	// not changed. Whatever store is made next takes or drops it, so nothing
	// is kept longer than that.
	void HandOver();
	// Starts reading the named file on another thread. The next store made
	// waits for that read and takes what it read as it takes a hand-over,
	// so a program that calls this first thing reads its settings while the
	// rest of its start goes on. True when the file is there to be read.
	//
	// `prepare`, when given, runs on that thread on the message read, and
	// what it makes goes to the store that takes the message (TakePrepared):
	// work a program would do on its settings as soon as it has them is done
	// meanwhile. It may keep pointers into the message's items, which stay
	// good while that store is not changed.
	using Preparation = std::function<std::shared_ptr<void>(const BMessage& message)>;
	static bool ReadAhead(const char* name, Preparation prepare = nullptr);
	// What the read-ahead's preparation made of the message this store took,
	// directly or through unchanged stores' hand-overs (once; null after
	// that, and for a store that read the file itself).
	std::shared_ptr<void> TakePrepared();

	using NoticeHandler = std::function<void(const std::string& text)>;
	static void SetNoticeHandler(NoticeHandler handler);

	BPath path;
	status_t status;
	bool changed;

private:
	status_t Save();
	status_t MoveUnreadableAside(std::string* keptAs);
	void Notify(const char* cause, status_t error, const std::string& text) const;

	bool fUnreadable;
	bool fHandOver = false;
	std::shared_ptr<void> fPrepared;
	// What the file was when it was read: device, inode, size and the two
	// times in nanoseconds; size -1 when unknown.
	struct FileStamp {
		uint64 device = 0;
		uint64 inode = 0;
		int64 size = -1;
		int64 modified = 0;
		int64 statusChanged = 0;
		bool operator==(const FileStamp&) const = default;
	};
	FileStamp fStamp;
	static bool StampOf(const char* path, FileStamp* stamp);
	struct HandedOver;
	static HandedOver& Handed();
};

// TPreferences: a message bound to one file of the settings directory.
//
// Model: a store lives within one operation of its owner, or is handed on
// whole to one other owner, on one thread at a time, and takes no lock. The
// constructor reads the file into the message and records the outcome in
// `status`; the destructor writes the message back only when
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
#include <thread>

class BFlattenable;
class TPreferencesReadAhead;

class TPreferences : public BMessage {
public:
	explicit TPreferences(const char* name);
	// The same, taking what `readAhead` read of the same file when the file
	// is unchanged since.
	TPreferences(const char* name, TPreferencesReadAhead* readAhead);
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

	// True while this store holds what its file holds: the store read the
	// file, was not changed since, and the file is still the one it read
	// (same file, size and times). An owner that passes a store on to be read
	// again checks this first.
	bool Current() const;

	using NoticeHandler = std::function<void(const std::string& text)>;
	static void SetNoticeHandler(NoticeHandler handler);

	BPath path;
	status_t status;
	bool changed;

private:
	status_t Save();
	status_t MoveUnreadableAside(std::string* keptAs);
	void Notify(const char* cause, status_t error, const std::string& text) const;

	friend class TPreferencesReadAhead;

	bool fUnreadable;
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
};

// A read of one settings file started on another thread, for the one store
// that is made from it: that store waits for the read and takes what it read
// instead of reading the file itself, provided the file has not changed in
// between. A program that starts it first thing reads its settings while the
// rest of its start goes on. Destroying it waits for the read.
class TPreferencesReadAhead {
public:
	// Reads nothing; a store made from it reads its file itself.
	TPreferencesReadAhead();
	// Starts reading the named file of the settings directory, when it is
	// there.
	explicit TPreferencesReadAhead(const char* name);
	TPreferencesReadAhead(TPreferencesReadAhead&& other) noexcept;
	TPreferencesReadAhead& operator=(TPreferencesReadAhead&&) = delete;
	~TPreferencesReadAhead();

	// True when a read was started (the file was there).
	bool Started() const;

private:
	friend class TPreferences;
	struct Read;

	// Waits for the read and gives what it read (no message when the file
	// could not be read whole); null after the first call, or when no read
	// was started.
	std::unique_ptr<Read> Take();

	std::unique_ptr<Read> fRead;
	std::thread fReader;
};

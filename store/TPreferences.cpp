#include "TPreferences.h"

#include <AtomicFile.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kPreferencesWhat = FourCC('p', 'r', 'e', 'f');
constexpr int kMaxBadCopies = 100;

int64 Nanoseconds(const timespec& time)
{
	return int64(time.tv_sec) * 1000000000 + int64(time.tv_nsec);
}

// The notice handler and the causes told so far in this run.
struct Notices {
	std::mutex lock;
	TPreferences::NoticeHandler handler;
	std::set<std::string> told;
};

Notices& TheNotices()
{
	static Notices notices;
	return notices;
}

} // namespace

// What a read-ahead read: the whole message, with the path and stamp of the
// file it was read from.
struct TPreferencesReadAhead::Read {
	std::string path;
	TPreferences::FileStamp stamp;
	std::unique_ptr<BMessage> message;
};

bool TPreferences::StampOf(const char* path, FileStamp* stamp)
{
	struct stat info;
	if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode))
		return false;
	stamp->device = uint64(info.st_dev);
	stamp->inode = uint64(info.st_ino);
	stamp->size = int64(info.st_size);
	stamp->modified = Nanoseconds(info.st_mtim);
	stamp->statusChanged = Nanoseconds(info.st_ctim);
	return true;
}

TPreferencesReadAhead::TPreferencesReadAhead() = default;

TPreferencesReadAhead::TPreferencesReadAhead(const char* name)
{
	BPath path;
	if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false, nullptr) != B_OK
	    || path.Append(name, false) != B_OK)
		return;
	// The stamp is taken before the file is read, as the store takes its own.
	auto read = std::make_unique<Read>();
	read->path = path.Path();
	if (!TPreferences::StampOf(read->path.c_str(), &read->stamp))
		return;
	fRead = std::move(read);
	fReader = std::thread([read = fRead.get()] {
		// Only a complete read is taken; anything else is left to the
		// store, which reads the file and deals with it as usual.
		BFile input;
		auto message = std::make_unique<BMessage>();
		if (input.SetTo(read->path.c_str(), B_READ_ONLY) == B_OK
		    && message->Unflatten(&input) == B_OK)
			read->message = std::move(message);
	});
}

TPreferencesReadAhead::TPreferencesReadAhead(TPreferencesReadAhead&& other) noexcept = default;

TPreferencesReadAhead::~TPreferencesReadAhead()
{
	if (fReader.joinable())
		fReader.join();
}

bool TPreferencesReadAhead::Started() const
{
	return fRead != nullptr;
}

std::unique_ptr<TPreferencesReadAhead::Read> TPreferencesReadAhead::Take()
{
	if (fReader.joinable())
		fReader.join();
	return std::move(fRead);
}

TPreferences::TPreferences(const char* name) : TPreferences(name, nullptr)
{
}

TPreferences::TPreferences(const char* name, TPreferencesReadAhead* readAhead)
    : BMessage(kPreferencesWhat), status(B_OK), changed(false), fUnreadable(false)
{
	// A read-ahead under way finishes first: what it read is this store's to
	// take or drop.
	std::unique_ptr<TPreferencesReadAhead::Read> read;
	if (readAhead != nullptr)
		read = readAhead->Take();

	status = find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false, nullptr);
	if (status != B_OK) {
		path.Unset();
		return;
	}
	// A failed append leaves the path unset, so such a store never writes.
	path.Append(name, false);

	// The stamp is taken before the file is read: should the file be
	// replaced in between, the stamp is the old file's, and Current() says
	// the store no longer holds what the file holds.
	FileStamp stamp;
	const bool stamped = path.InitCheck() == B_OK && StampOf(path.Path(), &stamp);
	if (read != nullptr && read->message != nullptr && stamped && read->path == path.Path()
	    && read->stamp == stamp) {
		static_cast<BMessage&>(*this) = std::move(*read->message);
		fStamp = stamp;
		return;
	}

	BFile file;
	status = file.SetTo(path.Path(), B_READ_ONLY);
	if (status != B_OK) {
		// Only a missing file may be written over. One that is there but
		// cannot be opened (no permission, say, or a node that is not a
		// regular file) is kept like one that cannot be read; a directory is
		// left alone, and the save's rename fails on it.
		struct stat info;
		const bool present = lstat(path.Path(), &info) == 0 || errno != ENOENT;
		fUnreadable = status != B_ENTRY_NOT_FOUND && status != B_IS_A_DIRECTORY && present;
		return;
	}

	status = Unflatten(&file);
	if (status == B_OK && stamped)
		fStamp = stamp;
	if (status != B_OK) {
		// Whatever was read before the fault is dropped: owners read nothing
		// from a store whose file could not be read.
		MakeEmpty();
		what = kPreferencesWhat;
		fUnreadable = true;
	}
}

TPreferences::~TPreferences()
{
	if (changed && path.InitCheck() == B_OK)
		Save();
}

bool TPreferences::Current() const
{
	if (changed || status != B_OK || fStamp.size < 0 || path.InitCheck() != B_OK)
		return false;
	FileStamp now;
	return StampOf(path.Path(), &now) && now == fStamp;
}

status_t TPreferences::Save()
{
	ssize_t size = FlattenedSize();
	if (size < 0)
		return status_t(size);
	std::vector<char> bytes(static_cast<size_t>(size));
	status_t result = Flatten(bytes.data(), size);
	if (result != B_OK)
		return result;

	const std::string file = path.Path();
	std::string keptAs;
	if (fUnreadable) {
		result = MoveUnreadableAside(&keptAs);
		if (result != B_OK) {
			Notify("not kept aside", result,
			    file + " could not be read and could not be kept aside (" + strerror_status(result)
			        + "); nothing was saved over it");
			return result;
		}
	}
	result = replace_file_atomically(file.c_str(), bytes.data(), bytes.size());
	if (!keptAs.empty()) {
		Notify("kept aside", B_OK,
		    file + " could not be read; it was kept as " + keptAs
		        + (result == B_OK ? ", and a new one was saved" : ""));
	}
	if (result != B_OK) {
		Notify("not saved", result,
		    "the settings could not be saved to " + file + " (" + strerror_status(result)
		        + "); what was there is unchanged, and saving is tried again at the next change");
	}
	return result;
}

void TPreferences::SetNoticeHandler(NoticeHandler handler)
{
	Notices& notices = TheNotices();
	std::lock_guard guard(notices.lock);
	notices.handler = std::move(handler);
}

void TPreferences::Notify(const char* cause, status_t error, const std::string& text) const
{
	NoticeHandler handler;
	{
		Notices& notices = TheNotices();
		std::lock_guard guard(notices.lock);
		if (!notices.told.insert(std::string(cause) + " " + std::to_string(error)).second)
			return;
		handler = notices.handler;
	}
	std::fprintf(stderr, "Clipfen: %s\n", text.c_str());
	if (handler)
		handler(text);
}

// Renames the unreadable file to the first free "<name>.bad", "<name>.bad.1",
// ... next to it, whose name goes to `keptAs`. When that is impossible nothing
// may be written over it.
status_t TPreferences::MoveUnreadableAside(std::string* keptAs)
{
	struct stat info;
	if (lstat(path.Path(), &info) != 0)
		return errno == ENOENT ? B_OK : status_from_errno(errno);
	BEntry entry(path.Path(), false);
	if (entry.InitCheck() != B_OK)
		return entry.InitCheck();

	std::string base = std::string(path.Leaf()) + ".bad";
	for (int copy = 0; copy < kMaxBadCopies; copy++) {
		std::string name = copy == 0 ? base : base + "." + std::to_string(copy);
		status_t result = entry.Rename(name.c_str(), false);
		if (result == B_OK) {
			*keptAs = name;
			return B_OK;
		}
		if (result != B_FILE_EXISTS)
			return result;
	}
	return B_FILE_EXISTS;
}

status_t TPreferences::SetData(const char* name, type_code type, const void* data, ssize_t size)
{
	return BMessage::SetData(name, type, data, size, true);
}

status_t TPreferences::SetFlat(const char* name, const BFlattenable* object)
{
	if (HasFlat(name, object))
		return ReplaceFlat(name, 0, object);
	return AddFlat(name, object, 1);
}

status_t TPreferences::SetMessage(const char* name, const BMessage* message)
{
	if (HasMessage(name, 0))
		return ReplaceMessage(name, 0, message);
	return AddMessage(name, message);
}

status_t TPreferences::SetRect(const char* name, BRect rect)
{
	changed = true;
	return BMessage::SetRect(name, rect);
}

status_t TPreferences::SetPoint(const char* name, BPoint point)
{
	if (HasPoint(name, 0))
		return ReplacePoint(name, 0, point);
	return AddPoint(name, point);
}

status_t TPreferences::SetString(const char* name, const char* string)
{
	changed = true;
	return BMessage::SetString(name, string);
}

status_t TPreferences::SetDouble(const char* name, double value)
{
	if (HasDouble(name, 0))
		return ReplaceDouble(name, 0, value);
	return AddDouble(name, value);
}

status_t TPreferences::SetFloat(const char* name, float value)
{
	if (HasFloat(name, 0))
		return ReplaceFloat(name, 0, value);
	return AddFloat(name, value);
}

status_t TPreferences::SetInt64(const char* name, int64 value)
{
	if (HasInt64(name, 0))
		return ReplaceInt64(name, 0, value);
	return AddInt64(name, value);
}

status_t TPreferences::SetInt32(const char* name, int32 value)
{
	changed = true;
	return BMessage::SetInt32(name, value);
}

status_t TPreferences::SetInt16(const char* name, int16 value)
{
	if (HasInt16(name, 0))
		return ReplaceInt16(name, 0, value);
	return AddInt16(name, value);
}

status_t TPreferences::SetInt8(const char* name, int8 value)
{
	if (HasInt8(name, 0))
		return ReplaceInt8(name, 0, value);
	return AddInt8(name, value);
}

status_t TPreferences::SetBool(const char* name, bool value)
{
	if (HasBool(name, 0))
		return ReplaceBool(name, 0, value);
	return AddBool(name, value);
}

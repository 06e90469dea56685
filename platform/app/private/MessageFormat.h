// Kit-private: the flattened form of a BMessage (docs/message-format.md) and
// its reader, which validates every byte before the message sees it.
//
// The reader never trusts a count or a length: each is checked against the
// bytes that remain before anything is allocated or read, so memory use stays
// proportional to the input and a read never passes the end of the buffer.
#pragma once

#include <Message.h>

#include <string_view>
#include <unordered_set>

class BDataIO;
class FieldBytes;

class MessageFormat {
public:
	static constexpr size_t kHeaderSize = 20;
	static constexpr size_t kMaxNameLength = 255;
	// Messages nested inside messages deeper than this are refused on reading.
	static constexpr int kMaxDepth = 64;

	static ssize_t FlattenedSize(const BMessage& message);
	// Writes exactly FlattenedSize(message) bytes, which `buffer` must hold.
	static void Write(const BMessage& message, char* buffer);

	// Parses one message at the start of `data` into `out` (a fresh message),
	// or only validates it when `out` is null. `used` receives the message's
	// length. B_BAD_DATA for any malformed input.
	static status_t Read(
	    const char* data, size_t size, int depth, BMessage* out, size_t* used = nullptr);
	// Reads one message from the stream into `out` (a fresh message, not
	// null) without reading past its end.
	static status_t ReadStream(BDataIO* stream, BMessage* out);

	// True when `size` bytes are a valid item of `type`: the size a type with a
	// known size must have, a string's terminating NUL, a nested message.
	static bool IsValidItem(type_code type, const char* data, size_t size, int depth);
	// The size of every item of `type`, or 0 when items of it may have any size.
	static size_t KnownItemSize(type_code type);

private:
	// What reading one field came to.
	static constexpr int kFieldDone = 0;
	static constexpr int kFieldBad = 1;
	static constexpr int kFieldShort = 2;
	// Reads the field at data[*position], below `size`. Done: *position is
	// past it and the field is in `out` (or, validating only, its name in
	// `seen`). Short: the field goes on past `size`. Bad: it is malformed.
	// Nothing of a field reaches `out` or `seen` before the whole of it has
	// been checked, so a field found short can be read again once more bytes
	// are there.
	static int ReadField(const char* data, size_t size, size_t* position, int depth, BMessage* out,
	    std::unordered_set<std::string_view>* seen);
	// Puts a checked item of a field for `out` into `bytes`: in the message's
	// arena when it has one with room for it, else in a buffer of its own.
	static void StoreItem(BMessage* out, FieldBytes* bytes, const char* data, size_t size);
	// Reads into `out` the fields of a message whose header has been read
	// from the stream; `unread` of its bytes are still in it. `holdsAll`: the
	// stream is known to hold all of them.
	static status_t ReadFields(BDataIO* stream, uint32 what, uint32 fieldCount, size_t unread,
	    bool holdsAll, BMessage* out);
};

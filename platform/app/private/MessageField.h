// Kit-private: how a BMessage stores one field. Shared by the message and its
// flattener (MessageFormat).
//
// Fixed-size fields keep their items back to back in one buffer, so a field of
// a million int32 values is one allocation; variable-size fields keep one
// buffer per item, so replacing an item never moves the others. A buffer holds
// a small payload (a rectangle, a number, a short string) inside itself, so
// the commonest fields, which hold one such item, allocate nothing of their
// own.
#pragma once

#include <Message.h>

#include <cstddef>
#include <string>
#include <vector>

class FieldBytes {
public:
	FieldBytes() noexcept { }
	FieldBytes(const char* data, size_t size) { Assign(data, size); }
	FieldBytes(const FieldBytes& other) : FieldBytes(other.Data(), other.fSize) { }
	FieldBytes(FieldBytes&& other) noexcept;
	FieldBytes& operator=(const FieldBytes& other);
	FieldBytes& operator=(FieldBytes&& other) noexcept;
	~FieldBytes() { Release(); }

	const char* Data() const { return IsInline() ? fInline : fHeap; }
	char* Data() { return IsInline() ? fInline : fHeap; }
	size_t Size() const { return fSize; }

	void Assign(const char* data, size_t size);
	// The same, for more than kInline bytes, into `storage` (room for `size`
	// bytes that outlives this, which never frees it); a later growth moves
	// the bytes to a buffer of their own.
	void AssignInto(char* storage, const char* data, size_t size);
	void Append(const char* data, size_t size);
	void Erase(size_t offset, size_t size);
	void Clear() noexcept;
	bool operator==(const FieldBytes& other) const;

	static constexpr size_t kInline = 16;

private:
	// Set in fCapacity when the buffer is someone else's (AssignInto).
	static constexpr size_t kBorrowed = ~(~size_t(0) >> 1);

	bool IsInline() const { return fCapacity == kInline; }
	bool IsBorrowed() const { return (fCapacity & kBorrowed) != 0; }
	bool OwnsHeap() const { return !IsInline() && !IsBorrowed(); }
	size_t Capacity() const { return fCapacity & ~kBorrowed; }
	void Reserve(size_t capacity);
	void Release() noexcept;
	// Takes other's bytes; this holds nothing beforehand, other nothing after.
	void Steal(FieldBytes& other) noexcept;

	size_t fSize = 0;
	size_t fCapacity = kInline;
	union {
		char fInline[kInline] = {};
		char* fHeap;
	};
};

// Room for the items of a message read from a large stream: one bulk block,
// handed out in order and given back with the message, so that reading a
// settings file of thousands of clippings fills a few huge pages instead of
// allocating each item on its own.
class FieldArena {
public:
	explicit FieldArena(size_t capacity);
	~FieldArena();
	FieldArena(const FieldArena&) = delete;
	FieldArena& operator=(const FieldArena&) = delete;

	// Room for `size` bytes, or null once the block is used up (or there is
	// none).
	char* Take(size_t size);

private:
	char* fBlock;
	size_t fCapacity;
	size_t fUsed = 0;
};

struct BMessage::Field {
	std::string name;
	size_t hash = 0;
	type_code type = 0;
	bool fixedSize = false;
	int32 count = 0;
	size_t itemSize = 0; // fixed-size fields only
	// Fixed-size fields: every item, back to back. Variable-size fields: the
	// first item, with the others in `more`.
	FieldBytes bytes;
	std::vector<FieldBytes> more;

	const char* ItemAt(int32 index, size_t* size) const;
	// B_BAD_VALUE when an item of a fixed-size field has another size.
	status_t Append(const void* data, size_t size);
	status_t Replace(int32 index, const void* data, size_t size);
	void Remove(int32 index);
	bool SameAs(const Field& other) const;
};

// The hash the message's name index uses.
size_t message_name_hash(const char* name, size_t length);

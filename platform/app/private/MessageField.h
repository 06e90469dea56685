// Kit-private: how a BMessage stores one field. Shared by the message and its
// flattener (MessageFormat).
//
// Fixed-size fields keep their items back to back in one buffer, so a field of
// a million int32 values is one allocation; variable-size fields keep one
// buffer per item, so replacing an item never moves the others. A buffer holds
// a small payload (a rectangle, a number, a short string) inside itself, so
// the commonest fields, which hold one such item, allocate nothing of their
// own. A buffer may also share a SharedText's block rather than hold its own
// copy: copying such a buffer shares the block again, and any change copies
// the bytes into a block of the buffer's own first, so that the other holders
// never see it.
#pragma once

#include <Message.h>
#include <SharedText.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class FieldBytes {
public:
	FieldBytes() noexcept { }
	FieldBytes(const char* data, size_t size) { Assign(data, size); }
	explicit FieldBytes(const SharedText& text) { Share(text); }
	FieldBytes(const FieldBytes& other);
	FieldBytes(FieldBytes&& other) noexcept;
	FieldBytes& operator=(const FieldBytes& other);
	FieldBytes& operator=(FieldBytes&& other) noexcept;
	~FieldBytes() { Release(); }

	const char* Data() const { return IsInline() ? fInline : IsShared() ? fShared.Data() : fHeap; }
	// The bytes to change in place; a shared block is copied first.
	char* Data();
	size_t Size() const { return fSize; }
	bool IsShared() const { return fCapacity == kShared; }
	// The bytes as a shared block: this buffer's own when it shares one,
	// a new copy otherwise.
	SharedText ToShared() const;

	void Assign(const char* data, size_t size);
	// Holds the text's bytes by sharing its block; a text small enough to
	// lie inline is copied, as Assign does.
	void Share(const SharedText& text);
	void Append(const char* data, size_t size);
	void Erase(size_t offset, size_t size);
	void Clear() noexcept;
	bool operator==(const FieldBytes& other) const;

	static constexpr size_t kInline = 16;

private:
	// fCapacity of a buffer that shares a block (fShared).
	static constexpr size_t kShared = SIZE_MAX;

	bool IsInline() const { return fCapacity == kInline; }
	// Gives a shared block up for a copy in a block of this buffer's own.
	void Unshare();
	void Reserve(size_t capacity);
	void Release() noexcept;
	// Takes other's bytes; this holds nothing beforehand, other nothing after.
	void Steal(FieldBytes& other) noexcept;

	size_t fSize = 0;
	size_t fCapacity = kInline;
	union {
		char fInline[kInline] = {};
		char* fHeap;
		SharedText fShared;
	};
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
	// Appends the text's bytes, sharing its block where the item is a
	// buffer of its own (any item of a variable-size field, the first of a
	// fixed-size one).
	status_t AppendShared(const SharedText& text);
	// Item `index` as a shared block, without a copy where it shares one.
	SharedText SharedItemAt(int32 index) const;
	status_t Replace(int32 index, const void* data, size_t size);
	void Remove(int32 index);
	bool SameAs(const Field& other) const;
};

// The hash the message's name index uses.
size_t message_name_hash(const char* name, size_t length);

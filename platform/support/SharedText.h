// SharedText: bytes of text shared by reference count (kit extension).
//
// Model: a SharedText is a handle to one buffer; copying a handle shares the
// buffer and the last handle to go frees it. A buffer that more than one
// handle holds never changes, so a thread may read through its own handle
// while other threads copy, edit or drop theirs. One handle is used by one
// thread at a time. Insert and Erase change the text in place, copying it
// first while another handle shares it; the handles that shared it keep the
// old bytes. The bytes are always followed by a zero byte. The count, the
// length and the bytes lie in one block, except for adopted bytes: those
// stay where their owner keeps them, the block holds a pointer to them and
// the owner, and the first write copies them into a block of the handle's
// own.
#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <cstddef>
#include <memory>

class SharedText {
public:
	// Keeps adopted bytes alive; destroyed, on whichever thread lets go of
	// the last handle, once no handle reads them any more.
	class Owner {
	public:
		virtual ~Owner() = default;
	};

	// The empty text; allocates nothing.
	SharedText() noexcept = default;
	SharedText(const char* text, size_t length);
	// A text of `length` bytes that `fill(char* bytes)` writes before any
	// other handle can share them.
	template <typename Fill>
	static SharedText Filled(size_t length, Fill&& fill)
	{
		SharedText text;
		if (length > 0) {
			text.fBuffer = Allocate(nullptr, 0, length);
			text.fBuffer->length = length;
			BytesOf(text.fBuffer)[length] = '\0';
			fill(BytesOf(text.fBuffer));
		}
		return text;
	}
	// Shares `length` bytes that `owner` keeps alive, without copying them;
	// bytes[length] must be a zero byte. Nothing may change the bytes while
	// the owner lives. Without bytes the owner is destroyed at once.
	static SharedText Adopt(const char* bytes, size_t length, std::unique_ptr<Owner> owner);
	SharedText(const SharedText& other) noexcept;
	SharedText(SharedText&& other) noexcept;
	SharedText& operator=(const SharedText& other) noexcept;
	SharedText& operator=(SharedText&& other) noexcept;
	~SharedText();

	const char* Data() const noexcept { return fBuffer != nullptr ? Bytes(fBuffer) : ""; }
	size_t Length() const noexcept { return fBuffer != nullptr ? fBuffer->length : 0; }
	// Inserts `length` bytes at `offset` (at most Length()).
	void Insert(size_t offset, const char* text, size_t length);
	// Erases `length` bytes from `offset` (the range within the text).
	void Erase(size_t offset, size_t length);

private:
	// The block's head; `capacity` bytes and a zero byte follow it, unless
	// the block is an Adopted one.
	struct Buffer {
		std::atomic<int32> references;
		bool adopted;
		size_t length;
		size_t capacity;
	};
	// A block of bytes that lie elsewhere; its capacity is 0, so that any
	// write makes a block of the handle's own first.
	struct Adopted : Buffer {
		const char* bytes;
		std::unique_ptr<Owner> owner;
	};
	// The bytes of a block of the handle's own.
	static char* BytesOf(Buffer* buffer) noexcept { return reinterpret_cast<char*>(buffer + 1); }
	static const char* Bytes(Buffer* buffer) noexcept
	{
		return buffer->adopted ? static_cast<Adopted*>(buffer)->bytes : BytesOf(buffer);
	}
	// A buffer held by one handle, holding `length` bytes of `text` and room
	// for `capacity` in all.
	static Buffer* Allocate(const char* text, size_t length, size_t capacity);
	// Makes the buffer this handle's alone with room for `capacity` bytes.
	void Own(size_t capacity);
	void Release() noexcept;

	Buffer* fBuffer = nullptr;
};

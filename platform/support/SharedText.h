// SharedText: bytes of text shared by reference count (kit extension).
//
// Model: a SharedText is a handle to one buffer; copying a handle shares the
// buffer and the last handle to go frees it. A buffer that more than one
// handle holds never changes, so a thread may read through its own handle
// while other threads copy, edit or drop theirs. One handle is used by one
// thread at a time. Insert and Erase change the text in place, copying it
// first while another handle shares it; the handles that shared it keep the
// old bytes. The bytes are always followed by a zero byte. The count, the
// length and the bytes lie in one block.
#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <cstddef>

class SharedText {
public:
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
	SharedText(const SharedText& other) noexcept;
	SharedText(SharedText&& other) noexcept;
	SharedText& operator=(const SharedText& other) noexcept;
	SharedText& operator=(SharedText&& other) noexcept;
	~SharedText();

	const char* Data() const noexcept { return fBuffer != nullptr ? BytesOf(fBuffer) : ""; }
	size_t Length() const noexcept { return fBuffer != nullptr ? fBuffer->length : 0; }
	// Inserts `length` bytes at `offset` (at most Length()).
	void Insert(size_t offset, const char* text, size_t length);
	// Erases `length` bytes from `offset` (the range within the text).
	void Erase(size_t offset, size_t length);

private:
	// The block's head; `capacity` bytes and a zero byte follow it.
	struct Buffer {
		std::atomic<int32> references;
		size_t length;
		size_t capacity;
	};
	static char* BytesOf(Buffer* buffer) noexcept { return reinterpret_cast<char*>(buffer + 1); }
	// A buffer held by one handle, holding `length` bytes of `text` and room
	// for `capacity` in all.
	static Buffer* Allocate(const char* text, size_t length, size_t capacity);
	// Makes the buffer this handle's alone with room for `capacity` bytes.
	void Own(size_t capacity);
	void Release() noexcept;

	Buffer* fBuffer = nullptr;
};

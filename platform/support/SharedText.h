// SharedText: bytes of text shared by reference count (kit extension).
//
// Model: a SharedText is a handle to one buffer; copying a handle shares the
// buffer and the last handle to go frees it. A buffer that more than one
// handle holds never changes, so a thread may read through its own handle
// while other threads copy, edit or drop theirs. One handle is used by one
// thread at a time. Edit gives the text to change in place, copying it first
// while another handle shares it; the handles that shared it keep the old
// bytes. The bytes are always followed by a zero byte.
#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <string>

class SharedText {
public:
	// The empty text; allocates nothing.
	SharedText() noexcept = default;
	SharedText(const char* text, size_t length);
	SharedText(const SharedText& other) noexcept;
	SharedText(SharedText&& other) noexcept;
	SharedText& operator=(const SharedText& other) noexcept;
	SharedText& operator=(SharedText&& other) noexcept;
	~SharedText();

	const char* Data() const noexcept { return fBuffer != nullptr ? fBuffer->text.c_str() : ""; }
	size_t Length() const noexcept { return fBuffer != nullptr ? fBuffer->text.size() : 0; }
	// The text to change, held by this handle alone.
	std::string& Edit();

private:
	struct Buffer {
		std::atomic<int32> references;
		std::string text;
	};
	void Release() noexcept;

	Buffer* fBuffer = nullptr;
};

#include "SharedText.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>

SharedText::SharedText(const char* text, size_t length)
    : fBuffer(length > 0 ? Allocate(text, length, length) : nullptr)
{
}

SharedText SharedText::Adopt(const char* bytes, size_t length, std::unique_ptr<Owner> owner)
{
	SharedText text;
	if (length > 0)
		text.fBuffer = new Adopted {{{1}, true, length, 0}, bytes, std::move(owner)};
	return text;
}

SharedText::SharedText(const SharedText& other) noexcept : fBuffer(other.fBuffer)
{
	if (fBuffer != nullptr)
		fBuffer->references.fetch_add(1, std::memory_order_relaxed);
}

SharedText::SharedText(SharedText&& other) noexcept : fBuffer(std::exchange(other.fBuffer, nullptr))
{
}

SharedText& SharedText::operator=(const SharedText& other) noexcept
{
	SharedText copy(other);
	std::swap(fBuffer, copy.fBuffer);
	return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept
{
	if (this != &other) {
		Release();
		fBuffer = std::exchange(other.fBuffer, nullptr);
	}
	return *this;
}

SharedText::~SharedText()
{
	Release();
}

SharedText::Buffer* SharedText::Allocate(const char* text, size_t length, size_t capacity)
{
	void* block = ::operator new(sizeof(Buffer) + capacity + 1);
	auto* buffer = new (block) Buffer {{1}, false, length, capacity};
	char* bytes = BytesOf(buffer);
	if (length > 0)
		std::memcpy(bytes, text, length);
	bytes[length] = '\0';
	return buffer;
}

void SharedText::Release() noexcept
{
	// The last handle's release follows every other handle's reads of the
	// bytes, so the buffer is freed only after all of them.
	if (fBuffer != nullptr && fBuffer->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
		if (fBuffer->adopted) {
			delete static_cast<Adopted*>(fBuffer);
		} else {
			fBuffer->~Buffer();
			::operator delete(fBuffer);
		}
	}
	fBuffer = nullptr;
}

void SharedText::Own(size_t capacity)
{
	// Seeing one reference with acquire also sees every read made by the
	// handles that let go of it, so changing the bytes races with none.
	if (fBuffer != nullptr && fBuffer->references.load(std::memory_order_acquire) == 1
	    && fBuffer->capacity >= capacity)
		return;
	// Growing at least doubles the room, so that text typed a character at
	// a time is copied a bounded number of times over.
	const size_t length = Length();
	if (fBuffer != nullptr && capacity > fBuffer->capacity)
		capacity = std::max(capacity, 2 * fBuffer->capacity);
	Buffer* own = Allocate(Data(), length, std::max(capacity, length));
	Release();
	fBuffer = own;
}

void SharedText::Insert(size_t offset, const char* text, size_t length)
{
	if (length == 0)
		return;
	const size_t oldLength = Length();
	const char* data = Data();
	if (std::less_equal<const char*>()(data, text)
	    && std::less_equal<const char*>()(text, data + oldLength)) {
		// Bytes of this text itself move or go while it changes.
		const std::string copy(text, length);
		Insert(offset, copy.data(), length);
		return;
	}
	Own(oldLength + length);
	char* bytes = BytesOf(fBuffer);
	std::memmove(bytes + offset + length, bytes + offset, oldLength - offset + 1);
	std::memcpy(bytes + offset, text, length);
	fBuffer->length = oldLength + length;
}

void SharedText::Erase(size_t offset, size_t length)
{
	if (length == 0)
		return;
	const size_t oldLength = Length();
	Own(oldLength);
	char* bytes = BytesOf(fBuffer);
	std::memmove(bytes + offset, bytes + offset + length, oldLength - offset - length + 1);
	fBuffer->length = oldLength - length;
}

#include "SharedText.h"

#include <utility>

SharedText::SharedText(const char* text, size_t length)
    : fBuffer(length > 0 ? new Buffer {{1}, std::string(text, length)} : nullptr)
{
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

void SharedText::Release() noexcept
{
	// The last handle's release follows every other handle's reads of the
	// bytes, so the buffer is freed only after all of them.
	if (fBuffer != nullptr && fBuffer->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
		delete fBuffer;
	fBuffer = nullptr;
}

std::string& SharedText::Edit()
{
	if (fBuffer == nullptr) {
		fBuffer = new Buffer {{1}, std::string()};
	} else if (fBuffer->references.load(std::memory_order_acquire) != 1) {
		// Seeing one reference with acquire also sees every read made by the
		// handles that let go of it, so changing the bytes races with none.
		Buffer* own = new Buffer {{1}, fBuffer->text};
		Release();
		fBuffer = own;
	}
	return fBuffer->text;
}

/*
 * Stores a message field's items in byte buffers that lie inline, on the heap or in a shared text
 * block. fCapacity tells which union member is alive: 16 means inline, SIZE_MAX shared, any other
 * value an owned heap block, so it must change together with the storage. A change to a shared
 * buffer first copies the block or lets go of it. Field builds on this with one packed buffer for
 * fixed-size items, or `bytes` for the first item and `more` for the rest.
 */
#include "MessageField.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string_view>

size_t message_name_hash(const char* name, size_t length)
{
	return std::hash<std::string_view> {}(std::string_view(name, length));
}

// #pragma mark - FieldBytes

FieldBytes::FieldBytes(const FieldBytes& other)
{
	if (other.IsShared())
		Share(other.fShared);
	else
		Assign(other.Data(), other.fSize);
}

// Being noexcept lets the vector `more` move its buffers when it grows instead of copying them.
FieldBytes::FieldBytes(FieldBytes&& other) noexcept
{
	Steal(other);
}

FieldBytes& FieldBytes::operator=(const FieldBytes& other)
{
	if (this == &other)
		return *this;
	if (other.IsShared())
		Share(other.fShared);
	else
		Assign(other.Data(), other.fSize);
	return *this;
}

FieldBytes& FieldBytes::operator=(FieldBytes&& other) noexcept
{
	if (this != &other) {
		Release();
		Steal(other);
	}
	return *this;
}

void FieldBytes::Steal(FieldBytes& other) noexcept
{
	fSize = other.fSize;
	fCapacity = other.fCapacity;
	if (other.IsInline()) {
		std::memcpy(fInline, other.fInline, kInline);
	} else if (other.IsShared()) {
		// The union does not construct or destroy its SharedText, so both are done by hand;
		// marking `other` inline then keeps its destructor from doing it again.
		new (&fShared) SharedText(std::move(other.fShared));
		other.fShared.~SharedText();
		other.fCapacity = kInline;
	} else {
		fHeap = other.fHeap;
		other.fCapacity = kInline;
	}
	other.fSize = 0;
}

void FieldBytes::Release() noexcept
{
	if (IsInline()) {
		// Nothing of its own to free.
	} else if (IsShared()) {
		fShared.~SharedText();
	} else {
		delete[] fHeap;
	}
	fCapacity = kInline;
	fSize = 0;
}

void FieldBytes::Clear() noexcept
{
	Release();
}

char* FieldBytes::Data()
{
	if (IsShared())
		Unshare();
	return IsInline() ? fInline : fHeap;
}

void FieldBytes::Unshare()
{
	// A shared block is never inline-sized (see Share), so the copy's
	// capacity cannot be taken for the inline mark.
	const size_t capacity = std::max(fSize, kInline + 1);
	// The pointer waits in a local because fHeap occupies the same storage as fShared, which is
	// still needed for the copy.
	char* heap = new char[capacity];
	std::memcpy(heap, fShared.Data(), fSize);
	fShared.~SharedText();
	fHeap = heap;
	fCapacity = capacity;
}

void FieldBytes::Share(const SharedText& text)
{
	if (text.Length() <= kInline) {
		Assign(text.Data(), text.Length());
		return;
	}
	// `text` may be this buffer's own block.
	SharedText kept(text);
	Release();
	new (&fShared) SharedText(std::move(kept));
	fCapacity = kShared;
	fSize = fShared.Length();
}

SharedText FieldBytes::ToShared() const
{
	return IsShared() ? fShared : SharedText(Data(), fSize);
}

void FieldBytes::Reserve(size_t capacity)
{
	if (IsShared())
		Unshare();
	if (capacity <= fCapacity)
		return;
	// Appends grow geometrically, so a field of many items stays linear.
	size_t grown = std::max(capacity, fCapacity * 2);
	// With four-byte items, four fit inline; the fifth asks for 20 and gets max(20, 32) = 32, the
	// ninth asks for 36 and gets 64.
	char* heap = new char[grown];
	if (fSize > 0)
		std::memcpy(heap, Data(), fSize);
	if (!IsInline())
		delete[] fHeap;
	fHeap = heap;
	fCapacity = grown;
}

void FieldBytes::Assign(const char* data, size_t size)
{
	if (IsShared()) {
		// `data` may lie in the shared block, which must outlive the copy.
		const SharedText kept(fShared);
		Release();
		Assign(data, size);
		return;
	}
	// fCapacity is at least 16 here, so a new block is 17 bytes or more and its capacity cannot be
	// mistaken for the inline mark.
	if (size > fCapacity) {
		// Nothing old is worth keeping.
		Release();
		char* heap = new char[size];
		fHeap = heap;
		fCapacity = size;
	}
	if (size > 0)
		std::memmove(Data(), data, size);
	fSize = size;
}

void FieldBytes::Append(const char* data, size_t size)
{
	// A wrapped sum would make Reserve see a small capacity and the copy run past the block.
	if (size > SIZE_MAX - fSize)
		throw std::bad_alloc();
	Reserve(fSize + size);
	if (size > 0)
		std::memcpy(Data() + fSize, data, size);
	fSize += size;
}

void FieldBytes::Erase(size_t offset, size_t size)
{
	if (IsShared() && size == fSize) {
		Release();
		return;
	}
	char* data = Data();
	// The range must lie within fSize, or the unsigned length wraps. Erasing 4 bytes at offset 4
	// of 12 moves the last 4 down and leaves 8.
	std::memmove(data + offset, data + offset + size, fSize - offset - size);
	fSize -= size;
}

bool FieldBytes::operator==(const FieldBytes& other) const
{
	return fSize == other.fSize && (fSize == 0 || std::memcmp(Data(), other.Data(), fSize) == 0);
}

// #pragma mark - Field

const char* BMessage::Field::ItemAt(int32 index, size_t* size) const
{
	if (fixedSize) {
		*size = itemSize;
		return bytes.Data() + static_cast<size_t>(index) * itemSize;
	}
	// Item 3 of a variable-size field is more[2]; the index is not checked here.
	const FieldBytes& item = index == 0 ? bytes : more[static_cast<size_t>(index) - 1];
	*size = item.Size();
	return item.Data();
}

status_t BMessage::Field::Append(const void* data, size_t size)
{
	if (count == INT32_MAX)
		return B_NO_MEMORY;
	const char* in = static_cast<const char*>(data);
	if (fixedSize) {
		if (count == 0)
			itemSize = size;
		else if (size != itemSize)
			return B_BAD_VALUE;
		bytes.Append(in, size);
	} else if (count == 0) {
		bytes.Assign(in, size);
	} else {
		more.emplace_back(in, size);
	}
	count++;
	return B_OK;
}

status_t BMessage::Field::AppendShared(const SharedText& text)
{
	if (count == INT32_MAX)
		return B_NO_MEMORY;
	const size_t size = text.Length();
	// Later items must join the packed buffer, so they are copied; Append also checks the size and
	// raises the count.
	if (fixedSize && count > 0)
		return Append(text.Data(), size);
	if (fixedSize)
		itemSize = size;
	if (count == 0)
		bytes.Share(text);
	else
		more.emplace_back(text);
	count++;
	return B_OK;
}

SharedText BMessage::Field::SharedItemAt(int32 index) const
{
	// With several packed items, one item is only a slice of the block and has to be copied out.
	if (fixedSize && count > 1)
		return SharedText(bytes.Data() + static_cast<size_t>(index) * itemSize, itemSize);
	if (fixedSize || index == 0)
		return bytes.ToShared();
	return more[static_cast<size_t>(index) - 1].ToShared();
}

status_t BMessage::Field::Replace(int32 index, const void* data, size_t size)
{
	const char* in = static_cast<const char*>(data);
	if (fixedSize) {
		if (size != itemSize)
			return B_BAD_VALUE;
		if (size > 0)
			std::memcpy(bytes.Data() + static_cast<size_t>(index) * itemSize, in, size);
	} else if (index == 0) {
		bytes.Assign(in, size);
	} else {
		more[static_cast<size_t>(index) - 1].Assign(in, size);
	}
	return B_OK;
}

void BMessage::Field::Remove(int32 index)
{
	if (fixedSize) {
		bytes.Erase(static_cast<size_t>(index) * itemSize, itemSize);
	} else if (index == 0) {
		if (more.empty()) {
			bytes.Clear();
		} else {
			// The second item becomes the first, which keeps item 0 in `bytes` while others
			// remain.
			bytes = std::move(more.front());
			more.erase(more.begin());
		}
	} else {
		more.erase(more.begin() + (index - 1));
	}
	count--;
}

bool BMessage::Field::SameAs(const Field& other) const
{
	return name == other.name && type == other.type && fixedSize == other.fixedSize
	    && count == other.count && itemSize == other.itemSize && bytes == other.bytes
	    && more == other.more;
}

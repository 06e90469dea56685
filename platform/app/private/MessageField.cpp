#include "MessageField.h"

#include <BulkMemory.h>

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

FieldBytes::FieldBytes(FieldBytes&& other) noexcept
{
	Steal(other);
}

FieldBytes& FieldBytes::operator=(const FieldBytes& other)
{
	if (this != &other)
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
	} else {
		fHeap = other.fHeap;
		other.fCapacity = kInline;
	}
	other.fSize = 0;
}

void FieldBytes::Release() noexcept
{
	if (OwnsHeap())
		delete[] fHeap;
	fCapacity = kInline;
	fSize = 0;
}

void FieldBytes::Clear() noexcept
{
	Release();
}

void FieldBytes::Reserve(size_t capacity)
{
	if (capacity <= Capacity())
		return;
	// Appends grow geometrically, so a field of many items stays linear.
	size_t grown = std::max(capacity, Capacity() * 2);
	char* heap = new char[grown];
	if (fSize > 0)
		std::memcpy(heap, Data(), fSize);
	if (OwnsHeap())
		delete[] fHeap;
	fHeap = heap;
	fCapacity = grown;
}

void FieldBytes::Assign(const char* data, size_t size)
{
	if (size > Capacity()) {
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

void FieldBytes::AssignInto(char* storage, const char* data, size_t size)
{
	Release();
	std::memcpy(storage, data, size);
	fHeap = storage;
	fCapacity = size | kBorrowed;
	fSize = size;
}

void FieldBytes::Append(const char* data, size_t size)
{
	if (size > SIZE_MAX - fSize)
		throw std::bad_alloc();
	Reserve(fSize + size);
	if (size > 0)
		std::memcpy(Data() + fSize, data, size);
	fSize += size;
}

void FieldBytes::Erase(size_t offset, size_t size)
{
	char* data = Data();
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

// #pragma mark - FieldArena

FieldArena::FieldArena(size_t capacity)
    : fBlock(static_cast<char*>(bulk_allocate(capacity))),
      fCapacity(fBlock != nullptr ? capacity : 0)
{
}

FieldArena::~FieldArena()
{
	bulk_free(fBlock, fCapacity);
}

char* FieldArena::Take(size_t size)
{
	if (size > fCapacity - fUsed)
		return nullptr;
	char* room = fBlock + fUsed;
	fUsed += size;
	return room;
}

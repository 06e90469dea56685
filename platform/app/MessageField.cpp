/*
 * Stores and compares the items of one message field in either of two layouts, chosen by
 * fixedSize: one packed buffer, or one vector per item. Append, Replace and Remove keep count in
 * step with the active layout. Indexes are not checked here, so callers must pass one from 0 to
 * count - 1.
 */
#include "MessageField.h"

#include <climits>
#include <cstring>
#include <string_view>

size_t message_name_hash(const char* name, size_t length)
{
	return std::hash<std::string_view> {}(std::string_view(name, length));
}

// With an itemSize of 4, item 2 starts at byte 8. The pointer lasts only until the field's storage
// changes.
const char* BMessage::Field::ItemAt(int32 index, size_t* size) const
{
	if (fixedSize) {
		*size = itemSize;
		return fixedData.data() + static_cast<size_t>(index) * itemSize;
	}
	const std::vector<char>& item = items[static_cast<size_t>(index)];
	*size = item.size();
	return item.data();
}

status_t BMessage::Field::Append(const void* data, size_t size)
{
	if (count == INT32_MAX)
		return B_NO_MEMORY;
	const char* bytes = static_cast<const char*>(data);
	if (fixedSize) {
		// The first item sets the size for the rest; a field emptied by Remove takes a new size
		// the same way.
		if (count == 0)
			itemSize = size;
		else if (size != itemSize)
			return B_BAD_VALUE;
		fixedData.insert(fixedData.end(), bytes, bytes + size);
	} else {
		items.emplace_back(bytes, bytes + size);
	}
	count++;
	return B_OK;
}

status_t BMessage::Field::Replace(int32 index, const void* data, size_t size)
{
	const char* bytes = static_cast<const char*>(data);
	if (fixedSize) {
		if (size != itemSize)
			return B_BAD_VALUE;
		// An empty item may come with null pointers, which memcpy must not be given even for zero
		// bytes.
		if (size > 0)
			std::memcpy(fixedData.data() + static_cast<size_t>(index) * itemSize, bytes, size);
	} else {
		items[static_cast<size_t>(index)].assign(bytes, bytes + size);
	}
	return B_OK;
}

void BMessage::Field::Remove(int32 index)
{
	if (fixedSize) {
		auto first
		    = fixedData.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(index) * itemSize);
		fixedData.erase(first, first + static_cast<ptrdiff_t>(itemSize));
	} else {
		items.erase(items.begin() + index);
	}
	count--;
}

bool BMessage::Field::SameAs(const Field& other) const
{
	return name == other.name && type == other.type && fixedSize == other.fixedSize
	    && count == other.count && itemSize == other.itemSize && fixedData == other.fixedData
	    && items == other.items;
}

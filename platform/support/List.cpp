/*
 * Keeps untyped pointers in order in a vector and checks each index before using it; a bad one
 * gives false or nullptr and leaves the list alone. Insertion accepts the count as an index, while
 * access and removal stop one short of it. Pointers are compared by address and never followed, so
 * removing or clearing entries frees nothing they point to.
 */
#include <List.h>

#include <algorithm>

BList::BList(int32 count)
{
	// The count only reserves room; the list still starts empty.
	if (count > 0)
		fItems.reserve(static_cast<size_t>(count));
}

BList::~BList() = default;

bool BList::AddItem(void* item)
{
	fItems.push_back(item);
	return true;
}

bool BList::AddItem(void* item, int32 index)
{
	if (index < 0 || static_cast<size_t>(index) > fItems.size())
		return false;
	fItems.insert(fItems.begin() + index, item);
	return true;
}

bool BList::AddList(const BList* list, int32 index)
{
	if (list == nullptr || index < 0 || static_cast<size_t>(index) > fItems.size())
		return false;
	// A list added into itself is copied first.
	const std::vector<void*> items = list->fItems;
	// Inserting may reallocate the vector, so iterators into fItems itself would dangle here; the
	// range comes from the copy.
	fItems.insert(fItems.begin() + index, items.begin(), items.end());
	return true;
}

bool BList::RemoveItem(void* item)
{
	// Only the first match goes: removing A from A, B, A leaves B, A.
	auto it = std::find(fItems.begin(), fItems.end(), item);
	if (it == fItems.end())
		return false;
	fItems.erase(it);
	return true;
}

void* BList::RemoveItem(int32 index)
{
	if (index < 0 || static_cast<size_t>(index) >= fItems.size())
		return nullptr;
	// Read before the erase, which moves the next item into this slot.
	void* item = fItems[static_cast<size_t>(index)];
	fItems.erase(fItems.begin() + index);
	return item;
}

void BList::MakeEmpty()
{
	fItems.clear();
}

void* BList::ItemAt(int32 index) const
{
	// A nullptr result is ambiguous when the list holds null pointers; compare the index with
	// CountItems() to tell the cases apart.
	if (index < 0 || static_cast<size_t>(index) >= fItems.size())
		return nullptr;
	return fItems[static_cast<size_t>(index)];
}

void* BList::LastItem() const
{
	return fItems.empty() ? nullptr : fItems.back();
}

int32 BList::IndexOf(void* item) const
{
	auto it = std::find(fItems.begin(), fItems.end(), item);
	return it == fItems.end() ? -1 : static_cast<int32>(it - fItems.begin());
}

int32 BList::CountItems() const
{
	return static_cast<int32>(fItems.size());
}

// An ordered list of untyped pointers. The list never owns its items.
#pragma once

#include <SupportDefs.h>

#include <vector>

class BList {
public:
	explicit BList(int32 count = 20);
	BList(const BList& other) = default;
	BList& operator=(const BList& other) = default;
	virtual ~BList();

	bool AddItem(void* item);
	// Inserts the item before the one at `index`; `index` may be the count,
	// which appends. False, with the list unchanged, for any other index.
	bool AddItem(void* item, int32 index);
	// Inserts the items of `list`, in their order, before the one at
	// `index`, moving the items after it once; the same indexes as AddItem.
	bool AddList(const BList* list, int32 index);
	bool RemoveItem(void* item);
	// The item that was at `index`, or nullptr when there is none.
	void* RemoveItem(int32 index);
	void MakeEmpty();

	void* ItemAt(int32 index) const;
	void* LastItem() const;
	// The index of the first occurrence of the item, or -1.
	int32 IndexOf(void* item) const;
	int32 CountItems() const;

private:
	std::vector<void*> fItems;
};

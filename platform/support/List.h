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
	bool RemoveItem(void* item);
	// The item that was at `index`, or nullptr when there is none.
	void* RemoveItem(int32 index);
	void MakeEmpty();

	void* ItemAt(int32 index) const;
	void* LastItem() const;
	int32 CountItems() const;

private:
	std::vector<void*> fItems;
};

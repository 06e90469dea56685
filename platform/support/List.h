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
	bool AddItem(void* item, int32 index);
	bool RemoveItem(void* item);
	void* RemoveItem(int32 index);
	void MakeEmpty();

	void* ItemAt(int32 index) const;
	void* FirstItem() const;
	void* LastItem() const;
	int32 IndexOf(const void* item) const;
	bool HasItem(const void* item) const;
	int32 CountItems() const;
	bool IsEmpty() const;

private:
	std::vector<void*> fItems;
};

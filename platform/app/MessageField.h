// Kit-private: how a BMessage stores one field. Shared by the message and its
// flattener (MessageFormat).
//
// Fixed-size fields keep their items back to back in one buffer, so a field of
// a million int32 values is one allocation; variable-size fields keep one
// buffer per item, so replacing an item never moves the others.
#pragma once

#include <Message.h>

#include <string>
#include <vector>

struct BMessage::Field {
	std::string name;
	size_t hash = 0;
	type_code type = 0;
	bool fixedSize = false;
	int32 count = 0;
	size_t itemSize = 0; // fixed-size fields only
	std::vector<char> fixedData;
	std::vector<std::vector<char>> items;

	const char* ItemAt(int32 index, size_t* size) const;
	// B_BAD_VALUE when an item of a fixed-size field has another size.
	status_t Append(const void* data, size_t size);
	status_t Replace(int32 index, const void* data, size_t size);
	void Remove(int32 index);
	bool SameAs(const Field& other) const;
};

// The hash the message's name index uses.
size_t message_name_hash(const char* name, size_t length);

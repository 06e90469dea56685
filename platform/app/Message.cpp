/*
 * Keeps a message as a command code plus an ordered list of named, typed fields, each holding one
 * or more items, and searches, edits, compares, flattens and reads back that list. Typed values,
 * raw data and flattened objects are all turned into bytes that pass through AddItem, SetItem or
 * ReplaceItem, while finding an item by name passes through FindField, which resolves the name
 * with IndexOf. Larger messages also keep a hash table of field positions, fIndex, so any change
 * to the order or number of fields must be followed there. Delivery details sit in a separate
 * record made on demand, which comparing and unflattening leave alone.
 */
#include <Message.h>

#include "MessageField.h"
#include "MessageFormat.h"

#include <DataIO.h>
#include <Flattenable.h>
#include <MessageDelivery.h>
#include <Messenger.h>

#include <bit>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Messages with up to this many fields are searched in order instead of
// through the hash index.
constexpr size_t kLinearSearchLimit = 8;

// The upper bits of a name's hash, kept in its index entry; the lower bits
// already chose the slot.
uint32 IndexTag(size_t hash)
{
	// The same name gives the same tag, so a different tag proves a different name. Equal tags
	// prove nothing, which is why IndexOf still compares the name itself.
	return static_cast<uint32>(hash >> 32) ^ static_cast<uint32>(hash);
}

} // namespace

BMessage::BMessage() = default;

BMessage::BMessage(uint32 what_) : what(what_)
{
}

// The index can be copied as it is because it holds positions in the field list, not pointers into
// it. Of the delivery record only the drop state is carried over; the rest stays with the
// original.
BMessage::BMessage(const BMessage& other)
    : what(other.what), fFields(other.fFields), fIndex(other.fIndex)
{
	CopyDropState(other);
}

BMessage& BMessage::operator=(const BMessage& other)
{
	// Without this test, assigning a message to itself would destroy its own delivery record
	// before CopyDropState could read it.
	if (this != &other) {
		what = other.what;
		fFields = other.fFields;
		fIndex = other.fIndex;
		// The old record must go first: CopyDropState returns early when the other message was not
		// dropped, and this one would otherwise keep its earlier drop state.
		fDelivery.reset();
		CopyDropState(other);
	}
	return *this;
}

BMessage::BMessage(BMessage&& other) noexcept = default;

BMessage& BMessage::operator=(BMessage&& other) noexcept = default;

BMessage::~BMessage() = default;

// Makes a delivery record only when the other message was dropped, so copying an ordinary message
// allocates none.
void BMessage::CopyDropState(const BMessage& other)
{
	if (other.fDelivery == nullptr || !other.fDelivery->dropped)
		return;
	Delivery& delivery = DeliveryInfo();
	delivery.dropped = true;
	delivery.dropPoint = other.fDelivery->dropPoint;
	delivery.dropOffset = other.fDelivery->dropOffset;
}

// #pragma mark - Field lookup

ssize_t BMessage::IndexOf(const char* name) const
{
	size_t length = std::strlen(name);
	std::string_view key(name, length);
	// An empty index means the field list is short enough to search in order. The index can also
	// exist while there are few fields, after ReserveFields, and is then used at once.
	if (fIndex.empty()) {
		for (size_t i = 0; i < fFields.size(); i++) {
			if (fFields[i].name == key)
				return static_cast<ssize_t>(i);
		}
		return -1;
	}
	size_t hash = message_name_hash(name, length);
	uint32 tag = IndexTag(hash);
	// The table size is a power of two, so masking with size - 1 picks a slot and also wraps a
	// probe from the last slot to the first: with 32 slots, (31 + 1) & 31 is 0.
	size_t mask = fIndex.size() - 1;
	// There is no bound on this loop; it ends because the table is never more than half full, so a
	// probe must reach an empty slot. The hash must come from the same function that AppendField
	// uses to fill Field::hash.
	for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
		uint64 entry = fIndex[slot];
		uint32 position = static_cast<uint32>(entry);
		// Entries store the position plus one, so zero can mean an empty slot: field 0 is stored
		// as 1. Meeting an empty slot proves the name absent, since InsertIndex would have used
		// that slot.
		if (position == 0)
			return -1;
		// The tag spares a visit to the field (a cache miss in a large
		// message) for most slots that hold another name.
		if (static_cast<uint32>(entry >> 32) == tag && fFields[position - 1].name == key)
			return static_cast<ssize_t>(position - 1);
	}
}

// Needs a table with a free slot and a field whose hash is already set. It does not look for an
// equal name; the caller must know that the name is new. The upper 32 bits of the entry take the
// tag, the lower 32 bits the position plus one.
void BMessage::InsertIndex(size_t position)
{
	size_t hash = fFields[position].hash;
	size_t mask = fIndex.size() - 1;
	size_t slot = hash & mask;
	while (fIndex[slot] != 0)
		slot = (slot + 1) & mask;
	fIndex[slot] = (uint64(IndexTag(hash)) << 32) | uint64(position + 1);
}

// Builds the table afresh from the hashes kept in the fields, without hashing any name again. With
// 9 fields it asks for bit_ceil(19), which is 32 slots; with 8 or fewer it leaves the index empty,
// which sends IndexOf to the search in order.
void BMessage::RebuildIndex()
{
	fIndex.clear();
	if (fFields.size() <= kLinearSearchLimit)
		return;
	// At most half full, so probe sequences stay short.
	fIndex.assign(std::bit_ceil(fFields.size() * 2 + 1), 0);
	for (size_t i = 0; i < fFields.size(); i++)
		InsertIndex(i);
}

// Takes over a finished field whose name is not yet in the message, and sets its hash. Adding
// through this method is what keeps the list and the index in step.
void BMessage::AppendField(Field&& field)
{
	field.hash = message_name_hash(field.name.data(), field.name.size());
	fFields.push_back(std::move(field));
	// The field is already in the list here, so its count includes it. A table of 32 slots serves
	// 16 fields; the 17th gives 34 > 32 and RebuildIndex makes one of 64, inserting the new field
	// too. With no table and at most 8 fields there is nothing to update.
	if (fIndex.empty() || fFields.size() * 2 > fIndex.size()) {
		// Doubling the table keeps a long run of adds linear overall.
		if (fFields.size() > kLinearSearchLimit)
			RebuildIndex();
		return;
	}
	InsertIndex(fFields.size() - 1);
}

// Prepares for a known number of fields, so that adding them neither regrows the table nor
// rebuilds it. For 20 fields the table gets bit_ceil(41), which is 64 slots, enough for 32.
void BMessage::ReserveFields(size_t count)
{
	// The table made below starts blank, so existing fields would vanish from lookups; a message
	// that already has fields is therefore left as it is.
	if (!fFields.empty())
		return;
	fFields.reserve(count);
	if (count > kLinearSearchLimit)
		fIndex.assign(std::bit_ceil(count * 2 + 1), 0);
}

// Erasing moves every later field down by one, which makes their index entries wrong, and blanking
// a single slot could also cut a probe sequence short. Hence the full rebuild. References to
// fields held by the caller must not be used afterwards.
void BMessage::RemoveField(size_t position)
{
	fFields.erase(fFields.begin() + static_cast<ptrdiff_t>(position));
	RebuildIndex();
}

// The order of the checks decides which error a caller sees: a missing name comes before a wrong
// type, and a wrong type before a bad index. B_ANY_TYPE accepts a field of any type. `field` is
// set only on B_OK and points into the field list, so it must not be kept across a change to the
// message.
status_t BMessage::FindField(
    const char* name, type_code type, int32 index, const Field** field) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	ssize_t position = IndexOf(name);
	if (position < 0)
		return B_NAME_NOT_FOUND;
	const Field& found = fFields[static_cast<size_t>(position)];
	if (type != B_ANY_TYPE && found.type != type)
		return B_BAD_TYPE;
	if (index < 0 || index >= found.count)
		return B_BAD_INDEX;
	*field = &found;
	return B_OK;
}

// #pragma mark - Fields

status_t BMessage::FindDataAt(
    int32 index, const char** name, type_code* type, const void** data, ssize_t* numBytes) const
{
	// The index counts fields, not items; the data returned is the first item of that field. Each
	// output may be null when the caller does not want it.
	if (index < 0 || static_cast<size_t>(index) >= fFields.size())
		return B_BAD_INDEX;
	const Field& field = fFields[static_cast<size_t>(index)];
	size_t size = 0;
	const char* first = field.count > 0 ? field.ItemAt(0, &size) : nullptr;
	if (name != nullptr)
		*name = field.name.c_str();
	if (type != nullptr)
		*type = field.type;
	if (data != nullptr)
		*data = first;
	if (numBytes != nullptr)
		*numBytes = static_cast<ssize_t>(size);
	return B_OK;
}

// With a type given, the index counts only the fields of that type. For fields of types int32,
// string, int32, asking for int32 at index 1 finds the third field, and index 2 gives B_BAD_INDEX.
// B_BAD_TYPE means that no field has the type, or, for B_ANY_TYPE, that the message is empty.
status_t BMessage::GetInfo(type_code typeRequested, int32 index, const char** nameFound,
    type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	const Field* field = nullptr;
	if (typeRequested == B_ANY_TYPE) {
		if (static_cast<size_t>(index) >= fFields.size())
			return fFields.empty() ? B_BAD_TYPE : B_BAD_INDEX;
		field = &fFields[static_cast<size_t>(index)];
	} else {
		int32 seen = 0;
		for (const Field& candidate : fFields) {
			if (candidate.type != typeRequested)
				continue;
			// The count goes up on every matching field, even when it is not the wanted one. If
			// the loop runs to its end, `seen` is the total for the type, which the choice of
			// error below relies on.
			if (seen++ == index) {
				field = &candidate;
				break;
			}
		}
		if (field == nullptr)
			return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
	}
	if (nameFound != nullptr)
		*nameFound = field->name.c_str();
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = field->count;
	return B_OK;
}

// Asking for item 0 serves as a test for the field itself, since a field always has at least one
// item.
status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	const Field* field;
	status_t status = FindField(name, B_ANY_TYPE, 0, &field);
	if (status != B_OK)
		return status;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = field->count;
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	const Field* field;
	status_t status = FindField(name, B_ANY_TYPE, 0, &field);
	if (status != B_OK)
		return status;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}

int32 BMessage::CountNames(type_code type) const
{
	if (type == B_ANY_TYPE)
		return static_cast<int32>(fFields.size());
	int32 count = 0;
	for (const Field& field : fFields) {
		if (field.type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fFields.empty();
}

// Drops the fields but keeps `what` and the delivery record. The index has to be cleared as well,
// or its entries would name positions that no longer exist.
status_t BMessage::MakeEmpty()
{
	fFields.clear();
	fIndex.clear();
	return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	ssize_t position = IndexOf(name);
	if (position < 0)
		return B_NAME_NOT_FOUND;
	RemoveField(static_cast<size_t>(position));
	return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	ssize_t position = IndexOf(name);
	if (position < 0)
		return B_NAME_NOT_FOUND;
	// This reference dies when RemoveField erases the field, so nothing below may use it after
	// that call. Removing the last item removes the name too, and later lookups then give
	// B_NAME_NOT_FOUND.
	Field& field = fFields[static_cast<size_t>(position)];
	if (index < 0 || index >= field.count)
		return B_BAD_INDEX;
	// A field never exists without items.
	if (field.count == 1)
		RemoveField(static_cast<size_t>(position));
	else
		field.Remove(index);
	return B_OK;
}

// Compares fields pairwise by position, so two messages with the same fields added in a different
// order are not the same. Drop state and other delivery details do not count.
bool BMessage::HasSameData(const BMessage& other) const
{
	if (what != other.what || fFields.size() != other.fFields.size())
		return false;
	for (size_t i = 0; i < fFields.size(); i++) {
		if (!fFields[i].SameAs(other.fFields[i]))
			return false;
	}
	return true;
}

// #pragma mark - Delivery

BMessage::Delivery& BMessage::DeliveryInfo()
{
	// Creates the record on first use, so calling this just to look would allocate one. Readers
	// use DeliveryInfoIfAny, which may return null.
	if (fDelivery == nullptr)
		fDelivery = std::make_unique<Delivery>();
	return *fDelivery;
}

const BMessage::Delivery* BMessage::DeliveryInfoIfAny() const
{
	return fDelivery.get();
}

void BMessage::SetDropped(BPoint dropPoint, BPoint offset)
{
	Delivery& delivery = DeliveryInfo();
	delivery.dropped = true;
	delivery.dropPoint = dropPoint;
	delivery.dropOffset = offset;
}

bool BMessage::WasDropped() const
{
	return fDelivery != nullptr && fDelivery->dropped;
}

BPoint BMessage::DropPoint(BPoint* offset) const
{
	// A message that was not dropped may have no delivery record at all, so this test has to come
	// before fDelivery is used.
	if (!WasDropped()) {
		if (offset != nullptr)
			*offset = B_ORIGIN;
		return B_ORIGIN;
	}
	if (offset != nullptr)
		*offset = fDelivery->dropOffset;
	return fDelivery->dropPoint;
}

// #pragma mark - Flattening

ssize_t BMessage::FlattenedSize() const
{
	return MessageFormat::FlattenedSize(*this);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	// A negative size is an error code and is passed on. The writer is not told how large the
	// buffer is, so the comparison with `size` below must come before the write.
	ssize_t needed = FlattenedSize();
	if (needed < 0)
		return static_cast<status_t>(needed);
	if (size < needed)
		return B_BAD_VALUE;
	MessageFormat::Write(*this, buffer);
	return B_OK;
}

// Flattens into memory first, so an error in sizing the message leaves the stream untouched. Once
// writing has begun, `size` receives the number of bytes reported as written even if the write
// failed; on the earlier errors it is not set.
status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	ssize_t needed = FlattenedSize();
	if (needed < 0)
		return static_cast<status_t>(needed);
	std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(needed)]);
	MessageFormat::Write(*this, buffer.get());
	size_t written = 0;
	status_t status = stream->WriteExactly(buffer.get(), static_cast<size_t>(needed), &written);
	if (size != nullptr)
		*size = static_cast<ssize_t>(written);
	return status;
}

status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;
	// Reads into a temporary message, so bad data leaves this one as it was. Only `what`, the
	// fields and the index are taken over. The last two must be swapped together, because the
	// index describes exactly that field list.
	BMessage result;
	status_t status = MessageFormat::Read(buffer, static_cast<size_t>(size), 0, &result);
	if (status != B_OK)
		return status;
	what = result.what;
	fFields.swap(result.fFields);
	fIndex.swap(result.fIndex);
	return B_OK;
}

status_t BMessage::Unflatten(BDataIO* stream)
{
	if (stream == nullptr)
		return B_BAD_VALUE;
	// As with a buffer, a failed read leaves the message unchanged, but the stream may already
	// have been read from.
	BMessage result;
	status_t status = MessageFormat::ReadStream(stream, &result);
	if (status != B_OK)
		return status;
	what = result.what;
	fFields.swap(result.fFields);
	fIndex.swap(result.fIndex);
	return B_OK;
}

// #pragma mark - Adding

status_t BMessage::AddItem(const char* name, type_code type, const void* data, size_t numBytes,
    bool isFixedSize, bool checked, bool knownNew, const SharedText* shared)
{
	// B_ANY_TYPE is the wildcard for lookups, so no field may have it as its own type. Null data
	// is accepted only together with a size of zero.
	if (name == nullptr || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE
	    || numBytes > UINT32_MAX)
		return B_BAD_VALUE;
	size_t length = std::strlen(name);
	if (length == 0 || length > MessageFormat::kMaxNameLength)
		return B_BAD_VALUE;
	// `checked` promises that the bytes are valid for the type, as the typed accessors do; data
	// from a caller has to be tested here. When `shared` is given, `data` and `numBytes` describe
	// the same bytes, so this test covers both ways of appending.
	if (!checked && !MessageFormat::IsValidItem(type, static_cast<const char*>(data), numBytes, 1))
		return B_BAD_VALUE;

	// `knownNew` saves a second search when the caller has just looked the name up, as SetItem
	// does. Passing true for a name that exists would make a second field with that name.
	ssize_t position = knownNew ? -1 : IndexOf(name);
	if (position >= 0) {
		// Adding to an existing name appends another item. The type must match, while
		// `isFixedSize` is ignored: the field keeps the setting it was created with.
		Field& field = fFields[static_cast<size_t>(position)];
		if (field.type != type)
			return B_BAD_TYPE;
		return shared != nullptr ? field.AppendShared(*shared) : field.Append(data, numBytes);
	}
	if (isFixedSize && numBytes == 0)
		return B_BAD_VALUE;
	// Field indexes and counts are handed out as int32, so the list must not grow past that range.
	if (fFields.size() >= INT32_MAX)
		return B_NO_MEMORY;
	// The field is filled before it joins the message. If appending the item fails, the message is
	// unchanged and no field without items is left behind.
	Field field;
	field.name.assign(name, length);
	field.type = type;
	field.fixedSize = isFixedSize;
	status_t status
	    = shared != nullptr ? field.AppendShared(*shared) : field.Append(data, numBytes);
	if (status != B_OK)
		return status;
	AppendField(std::move(field));
	return B_OK;
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
    bool isFixedSize, int32 count)
{
	if (numBytes < 0)
		return B_BAD_VALUE;
	return AddItem(name, type, data, static_cast<size_t>(numBytes), isFixedSize, false);
}

status_t BMessage::AddSharedData(
    const char* name, type_code type, const SharedText& data, bool isFixedSize)
{
	return AddItem(name, type, data.Data(), data.Length(), isFixedSize, false, false, &data);
}

// Flattens the object into a temporary buffer and adds that as one item under the object's own
// type code. A negative FlattenedSize is returned as the error.
status_t BMessage::AddFlat(const char* name, const BFlattenable* object, int32 count)
{
	if (object == nullptr)
		return B_BAD_VALUE;
	ssize_t size = object->FlattenedSize();
	if (size < 0)
		return static_cast<status_t>(size);
	std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size) + 1]);
	status_t status = object->Flatten(buffer.get(), size);
	if (status != B_OK)
		return status;
	return AddItem(name, object->TypeCode(), buffer.get(), static_cast<size_t>(size),
	    object->IsFixedSize(), false);
}

// #pragma mark - Finding

status_t BMessage::FindData(
    const char* name, type_code type, int32 index, const void** data, ssize_t* numBytes) const
{
	// The pointer handed back refers to the item inside the message, so the caller must not free
	// it or use it after the message has changed or gone.
	if (data == nullptr)
		return B_BAD_VALUE;
	const Field* field;
	status_t status = FindField(name, type, index, &field);
	if (status != B_OK)
		return status;
	size_t size;
	*data = field->ItemAt(index, &size);
	if (numBytes != nullptr)
		*numBytes = static_cast<ssize_t>(size);
	return B_OK;
}

status_t BMessage::FindData(
    const char* name, type_code type, const void** data, ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindSharedData(
    const char* name, type_code type, int32 index, SharedText* data) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	const Field* field;
	status_t status = FindField(name, type, index, &field);
	if (status != B_OK)
		return status;
	*data = field->SharedItemAt(index);
	return B_OK;
}

// Searches with B_ANY_TYPE and lets the object decide whether it accepts the field's type, so an
// object can read types other than the one it writes. HasFlat applies the same rule.
status_t BMessage::FindFlat(const char* name, int32 index, BFlattenable* object) const
{
	if (object == nullptr)
		return B_BAD_VALUE;
	const Field* field;
	status_t status = FindField(name, B_ANY_TYPE, index, &field);
	if (status != B_OK)
		return status;
	if (!object->AllowsTypeCode(field->type))
		return B_BAD_TYPE;
	size_t size;
	const char* data = field->ItemAt(index, &size);
	return object->Unflatten(field->type, data, static_cast<ssize_t>(size));
}

// #pragma mark - Replacing

status_t BMessage::ReplaceItem(
    const char* name, type_code type, int32 index, const void* data, size_t numBytes, bool checked)
{
	if (name == nullptr || (data == nullptr && numBytes > 0) || numBytes > UINT32_MAX)
		return B_BAD_VALUE;
	// Replacing works only on an item that exists; unlike SetItem it never creates a field. The
	// search comes before the validity test, so a missing name is reported even when the data is
	// bad too.
	const Field* found;
	status_t status = FindField(name, type, index, &found);
	if (status != B_OK)
		return status;
	if (!checked && !MessageFormat::IsValidItem(type, static_cast<const char*>(data), numBytes, 1))
		return B_BAD_VALUE;
	// FindField is const and so returns a const pointer, but this method is not const and the
	// field belongs to this message, so it may be changed.
	return const_cast<Field*>(found)->Replace(index, data, numBytes);
}

// #pragma mark - Setting

status_t BMessage::SetItem(const char* name, type_code type, const void* data, size_t numBytes,
    bool isFixedSize, bool checked)
{
	// Adds the field if the name is new, otherwise overwrites its first item. Later items stay:
	// setting 9 in a field holding 5, 6, 7 gives 9, 6, 7. An existing field of another type is not
	// converted but gives B_BAD_TYPE.
	if (name == nullptr || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE
	    || numBytes > UINT32_MAX)
		return B_BAD_VALUE;
	const ssize_t position = IndexOf(name);
	if (position < 0)
		return AddItem(name, type, data, numBytes, isFixedSize, checked, true);
	Field& field = fFields[static_cast<size_t>(position)];
	if (field.type != type)
		return B_BAD_TYPE;
	if (!checked && !MessageFormat::IsValidItem(type, static_cast<const char*>(data), numBytes, 1))
		return B_BAD_VALUE;
	return field.count > 0 ? field.Replace(0, data, numBytes) : field.Append(data, numBytes);
}

status_t BMessage::SetData(
    const char* name, type_code type, const void* data, ssize_t numBytes, bool isFixedSize)
{
	if (numBytes < 0)
		return B_BAD_VALUE;
	return SetItem(name, type, data, static_cast<size_t>(numBytes), isFixedSize, false);
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

status_t BMessage::ReplaceData(
    const char* name, type_code type, int32 index, const void* data, ssize_t numBytes)
{
	// The data is validated against the type passed in, so the wildcard is refused: it would match
	// any field without saying which rules the bytes must meet.
	if (numBytes < 0 || type == B_ANY_TYPE)
		return B_BAD_VALUE;
	return ReplaceItem(name, type, index, data, static_cast<size_t>(numBytes), false);
}

// Looks for a field of the object's TypeCode, so an item that FindFlat can read through
// AllowsTypeCode may still give B_BAD_TYPE here if it was stored under another type.
status_t BMessage::ReplaceFlat(const char* name, int32 index, const BFlattenable* object)
{
	if (object == nullptr)
		return B_BAD_VALUE;
	ssize_t size = object->FlattenedSize();
	if (size < 0)
		return static_cast<status_t>(size);
	std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size) + 1]);
	status_t status = object->Flatten(buffer.get(), size);
	if (status != B_OK)
		return status;
	return ReplaceItem(
	    name, object->TypeCode(), index, buffer.get(), static_cast<size_t>(size), false);
}

// #pragma mark - Presence

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	const Field* field;
	return FindField(name, type, index, &field) == B_OK;
}

bool BMessage::HasFlat(const char* name, const BFlattenable* object) const
{
	return HasFlat(name, 0, object);
}

bool BMessage::HasFlat(const char* name, int32 index, const BFlattenable* object) const
{
	const Field* field;
	return object != nullptr && FindField(name, B_ANY_TYPE, index, &field) == B_OK
	    && object->AllowsTypeCode(field->type);
}

// #pragma mark - Typed values

namespace {

// The table of value types behind the typed accessors. A row gives the field
// type a value is stored as and whether its fields are fixed-size; Write hands
// the value to `use` as one item's bytes, and Read turns an item found in a
// field of that type back into a value.
template <typename T>
struct ValueTraits;

// For values whose stored bytes are their bytes in memory. Use it only for types that can be
// copied byte by byte.
template <typename T, type_code Code>
struct FixedValue {
	static constexpr type_code kType = Code;
	static constexpr bool kFixedSize = true;

	template <typename Use>
	static status_t Write(const T& value, Use&& use)
	{
		return use(&value, sizeof(T));
	}

	// The message refuses items of another size for these types.
	static status_t Read(const void* data, size_t, T* value)
	{
		// Copying works whatever the alignment of the stored bytes, where reading through a cast
		// pointer would need them aligned for T.
		std::memcpy(value, data, sizeof(T));
		return B_OK;
	}
};

template <>
struct ValueTraits<BRect> : FixedValue<BRect, B_RECT_TYPE> {
};
template <>
struct ValueTraits<BPoint> : FixedValue<BPoint, B_POINT_TYPE> {
};
template <>
struct ValueTraits<double> : FixedValue<double, B_DOUBLE_TYPE> {
};
template <>
struct ValueTraits<float> : FixedValue<float, B_FLOAT_TYPE> {
};
template <>
struct ValueTraits<int64> : FixedValue<int64, B_INT64_TYPE> {
};
template <>
struct ValueTraits<int32> : FixedValue<int32, B_INT32_TYPE> {
};
template <>
struct ValueTraits<int16> : FixedValue<int16, B_INT16_TYPE> {
};
template <>
struct ValueTraits<int8> : FixedValue<int8, B_INT8_TYPE> {
};
// Pointers are added as const and found as mutable.
template <>
struct ValueTraits<const void*> : FixedValue<const void*, B_POINTER_TYPE> {
};
template <>
struct ValueTraits<void*> : FixedValue<void*, B_POINTER_TYPE> {
};

// A bool is one byte, 1 or 0; any other byte read back is true.
template <>
struct ValueTraits<bool> {
	static constexpr type_code kType = B_BOOL_TYPE;
	static constexpr bool kFixedSize = true;

	template <typename Use>
	static status_t Write(bool value, Use&& use)
	{
		uint8 byte = value ? 1 : 0;
		return use(&byte, sizeof(byte));
	}

	static status_t Read(const void* data, size_t, bool* value)
	{
		// Goes through a uint8 because a bool object may hold only true or false; copying a byte
		// such as 2 straight into it would be undefined.
		uint8 byte;
		std::memcpy(&byte, data, sizeof(byte));
		*value = byte != 0;
		return B_OK;
	}
};

// A string item keeps its NUL; a found C string points into the message.
template <>
struct ValueTraits<const char*> {
	static constexpr type_code kType = B_STRING_TYPE;
	static constexpr bool kFixedSize = false;

	template <typename Use>
	static status_t Write(const char* string, Use&& use)
	{
		if (string == nullptr)
			return B_BAD_VALUE;
		// The NUL is counted in the size: "abc" is stored as 4 bytes and an empty string as 1, so
		// a string item is never empty.
		return use(string, std::strlen(string) + 1);
	}

	static status_t Read(const void* data, size_t, const char** string)
	{
		*string = static_cast<const char*>(data);
		return B_OK;
	}
};

template <>
struct ValueTraits<std::string> {
	static constexpr type_code kType = B_STRING_TYPE;
	static constexpr bool kFixedSize = false;

	template <typename Use>
	static status_t Write(const std::string& string, Use&& use)
	{
		// Takes the length from the std::string, so NULs inside it are stored and come back
		// through the std::string finder. Found as a C string, the same item appears to end at the
		// first NUL.
		return use(string.c_str(), string.size() + 1);
	}

	// Every string item ends with its NUL, which the std::string leaves out.
	static status_t Read(const void* data, size_t size, std::string* string)
	{
		string->assign(static_cast<const char*>(data), size - 1);
		return B_OK;
	}
};

// A message item is the message flattened; it is added from a pointer and
// found into a message.
template <>
struct ValueTraits<const BMessage*> {
	static constexpr type_code kType = B_MESSAGE_TYPE;
	static constexpr bool kFixedSize = false;

	template <typename Use>
	static status_t Write(const BMessage* message, Use&& use)
	{
		// The item is a snapshot: later changes to the added message do not reach it. Flattening
		// is finished before `use` touches the receiving message, so a message can be added to
		// itself. The buffer lives only until `use` returns.
		if (message == nullptr)
			return B_BAD_VALUE;
		ssize_t size = message->FlattenedSize();
		if (size < 0)
			return static_cast<status_t>(size);
		std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
		MessageFormat::Write(*message, buffer.get());
		return use(buffer.get(), static_cast<size_t>(size));
	}
};

// Has only the reading half, since adding uses the pointer row above. A nested message that cannot
// be read leaves the destination as it was, because Unflatten works on a temporary.
template <>
struct ValueTraits<BMessage> {
	static constexpr type_code kType = B_MESSAGE_TYPE;

	static status_t Read(const void* data, size_t size, BMessage* message)
	{
		return message->Unflatten(static_cast<const char*>(data), static_cast<ssize_t>(size));
	}
};

// A messenger item holds the looper token then the handler token.
template <>
struct ValueTraits<BMessenger> {
	static constexpr type_code kType = B_MESSENGER_TYPE;
	static constexpr bool kFixedSize = true;

	template <typename Use>
	static status_t Write(const BMessenger& messenger, Use&& use)
	{
		// Two int32 tokens make an item of 8 bytes. Read takes them in this same order, so the two
		// must change together.
		int32 tokens[2] = {messenger.LooperToken(), messenger.HandlerToken()};
		return use(tokens, sizeof(tokens));
	}

	// The item size of this type is not fixed by the format, so an item
	// read from outside may have another.
	static status_t Read(const void* data, size_t size, BMessenger* messenger)
	{
		int32 tokens[2];
		if (size != sizeof(tokens))
			return B_BAD_DATA;
		std::memcpy(tokens, data, sizeof(tokens));
		*messenger = BMessenger::ForTokens(tokens[0], tokens[1]);
		return B_OK;
	}
};

} // namespace

// The bytes a row writes are a valid item of its type, so the adds, sets and
// replaces below skip the check that AddData makes.

template <typename T>
status_t BMessage::AddValue(const char* name, const T& value)
{
	using Traits = ValueTraits<T>;
	// Write calls the lambda while its bytes are still valid and passes the lambda's status back.
	// If Write refuses the value, such as a null string, the lambda never runs and the message is
	// not touched.
	return Traits::Write(value, [&](const void* data, size_t size) {
		return AddItem(name, Traits::kType, data, size, Traits::kFixedSize, true);
	});
}

// Searches for exactly the type of the row, without converting: an int32 field looked up as int64
// gives B_BAD_TYPE. `value` is left alone when the item is not found.
template <typename T>
status_t BMessage::FindValue(const char* name, int32 index, T* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	const void* data;
	ssize_t size;
	status_t status = FindData(name, ValueTraits<T>::kType, index, &data, &size);
	if (status != B_OK)
		return status;
	return ValueTraits<T>::Read(data, static_cast<size_t>(size), value);
}

template <typename T>
status_t BMessage::ReplaceValue(const char* name, int32 index, const T& value)
{
	using Traits = ValueTraits<T>;
	return Traits::Write(value, [&](const void* data, size_t size) {
		return ReplaceItem(name, Traits::kType, index, data, size, true);
	});
}

// Follows SetItem's rule of adding or overwriting the first item, and so needs kFixedSize for a
// field it may have to create. ReplaceValue does not, as it only changes fields that exist.
template <typename T>
status_t BMessage::SetValue(const char* name, const T& value)
{
	using Traits = ValueTraits<T>;
	return Traits::Write(value, [&](const void* data, size_t size) {
		return SetItem(name, Traits::kType, data, size, Traits::kFixedSize, true);
	});
}

template <typename T>
bool BMessage::HasValue(const char* name, int32 index) const
{
	return HasData(name, ValueTraits<T>::kType, index);
}

// The types each family is declared for in Message.h.
template status_t BMessage::AddValue(const char*, const BRect&);
template status_t BMessage::AddValue(const char*, const BPoint&);
template status_t BMessage::AddValue(const char*, const double&);
template status_t BMessage::AddValue(const char*, const float&);
template status_t BMessage::AddValue(const char*, const int64&);
template status_t BMessage::AddValue(const char*, const int32&);
template status_t BMessage::AddValue(const char*, const int16&);
template status_t BMessage::AddValue(const char*, const int8&);
template status_t BMessage::AddValue(const char*, const bool&);
template status_t BMessage::AddValue(const char*, const void* const&);
template status_t BMessage::AddValue(const char*, const char* const&);
template status_t BMessage::AddValue(const char*, const std::string&);
template status_t BMessage::AddValue(const char*, const BMessage* const&);
template status_t BMessage::AddValue(const char*, const BMessenger&);

// The template bodies are visible only here, so a type missing from these lists fails at link time
// in other source files. Supporting a new one takes a ValueTraits row as well as a line in each
// family that needs it. Finding uses void* and BMessage where adding uses const void* and const
// BMessage*.
template status_t BMessage::FindValue(const char*, int32, BRect*) const;
template status_t BMessage::FindValue(const char*, int32, BPoint*) const;
template status_t BMessage::FindValue(const char*, int32, double*) const;
template status_t BMessage::FindValue(const char*, int32, float*) const;
template status_t BMessage::FindValue(const char*, int32, int64*) const;
template status_t BMessage::FindValue(const char*, int32, int32*) const;
template status_t BMessage::FindValue(const char*, int32, int16*) const;
template status_t BMessage::FindValue(const char*, int32, int8*) const;
template status_t BMessage::FindValue(const char*, int32, bool*) const;
template status_t BMessage::FindValue(const char*, int32, void**) const;
template status_t BMessage::FindValue(const char*, int32, const char**) const;
template status_t BMessage::FindValue(const char*, int32, std::string*) const;
template status_t BMessage::FindValue(const char*, int32, BMessage*) const;
template status_t BMessage::FindValue(const char*, int32, BMessenger*) const;

template status_t BMessage::ReplaceValue(const char*, int32, const BRect&);
template status_t BMessage::ReplaceValue(const char*, int32, const BPoint&);
template status_t BMessage::ReplaceValue(const char*, int32, const double&);
template status_t BMessage::ReplaceValue(const char*, int32, const float&);
template status_t BMessage::ReplaceValue(const char*, int32, const int64&);
template status_t BMessage::ReplaceValue(const char*, int32, const int32&);
template status_t BMessage::ReplaceValue(const char*, int32, const int16&);
template status_t BMessage::ReplaceValue(const char*, int32, const int8&);
template status_t BMessage::ReplaceValue(const char*, int32, const bool&);
template status_t BMessage::ReplaceValue(const char*, int32, const char* const&);
template status_t BMessage::ReplaceValue(const char*, int32, const BMessage* const&);

template status_t BMessage::SetValue(const char*, const BRect&);
template status_t BMessage::SetValue(const char*, const int32&);
template status_t BMessage::SetValue(const char*, const char* const&);

// T appears in none of the parameters, so it has to be spelled out. Only kType is used, which is
// why the read-only BMessage row is enough, and const char* answers for std::string fields too,
// both being B_STRING_TYPE.
template bool BMessage::HasValue<BRect>(const char*, int32) const;
template bool BMessage::HasValue<BPoint>(const char*, int32) const;
template bool BMessage::HasValue<double>(const char*, int32) const;
template bool BMessage::HasValue<float>(const char*, int32) const;
template bool BMessage::HasValue<int64>(const char*, int32) const;
template bool BMessage::HasValue<int32>(const char*, int32) const;
template bool BMessage::HasValue<int16>(const char*, int32) const;
template bool BMessage::HasValue<int8>(const char*, int32) const;
template bool BMessage::HasValue<bool>(const char*, int32) const;
template bool BMessage::HasValue<void*>(const char*, int32) const;
template bool BMessage::HasValue<const char*>(const char*, int32) const;
template bool BMessage::HasValue<BMessage>(const char*, int32) const;
template bool BMessage::HasValue<BMessenger>(const char*, int32) const;

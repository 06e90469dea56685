// BMessage: a what-code and named, typed fields, each holding one or more
// items in order (item 0 first).
//
// Model: a message is a plain value owned by whoever holds it; the kit copies
// messages when it posts or drags them, so a sender may delete its message
// right after handing it over. A field has one type for its life: an add of
// another type to an existing name is refused with B_BAD_TYPE, and a find of a
// missing name or of another type fails (B_NAME_NOT_FOUND, B_BAD_TYPE,
// B_BAD_INDEX) and leaves the output untouched. Messages are not thread-safe;
// one thread uses a message at a time.
//
// Flatten writes the project's own versioned, little-endian format (see
// docs/message-format.md); Unflatten reads exactly one message and validates
// every byte: malformed input gives an error status, never a read past the
// buffer or an allocation the input does not warrant.
#pragma once

#include <AppDefs.h>
#include <Point.h>
#include <Rect.h>
#include <SharedText.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

#include <memory>
#include <string>
#include <vector>

class BDataIO;
class BFlattenable;
class BHandler;
class BLooper;
class BMessenger;

class BMessage {
public:
	uint32 what = 0;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	BMessage(BMessage&& other) noexcept;
	BMessage& operator=(BMessage&& other) noexcept;
	virtual ~BMessage();

	// Fields.
	status_t GetInfo(type_code typeRequested, int32 index, const char** nameFound,
	    type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	// Kit extension: the name, type and first item of the field at `index`,
	// counted as GetInfo(B_ANY_TYPE, index, ...) counts them, so that a
	// reader of a large message can go over it once rather than find each
	// field by name. B_BAD_INDEX past the last field.
	status_t FindDataAt(int32 index, const char** name, type_code* type, const void** data,
	    ssize_t* numBytes) const;
	int32 CountNames(type_code type) const; // B_ANY_TYPE counts all
	bool IsEmpty() const;
	status_t MakeEmpty();
	status_t RemoveName(const char* name);
	status_t RemoveData(const char* name, int32 index = 0);
	bool HasSameData(const BMessage& other) const; // same what, fields, types and items in order

	// Drag and drop. A message delivered by a drop carries the drop point (in
	// screen coordinates) and the offset of the pointer inside the dragged
	// outline; the kit sets these when it delivers a drop.
	bool WasDropped() const;
	BPoint DropPoint(BPoint* offset = nullptr) const;

	// Replies.
	status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
	status_t SendReply(
	    BMessage* reply, BHandler* replyTo = nullptr, bigtime_t timeout = B_INFINITE_TIMEOUT);
	bool IsSourceWaiting() const;
	BMessenger ReturnAddress() const;
	bool IsReply() const;
	const BMessage* Previous() const;

	// Flattening.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
	// Reads one message from the buffer; bytes after its end are ignored.
	// Both Unflatten calls leave the message unchanged when they fail (B_BAD_DATA
	// for malformed input); on success they replace the what-code and fields
	// and keep the delivery state.
	status_t Unflatten(const char* buffer, ssize_t size);
	// Reads exactly one message from the stream and stops at its end.
	status_t Unflatten(BDataIO* stream);

	// A readable dump of the what-code and every field.
	std::string ToString() const;

	// Adding. A field keeps the fixed-size flag of its first add; all items of
	// a fixed-size field have the same size. `count` is only a capacity hint.
	// Items of types with a known size (B_INT32_TYPE: 4 bytes, B_RECT_TYPE: 16,
	// ...) must have that size, strings must end with their NUL, and message
	// items must be valid flattened messages (B_BAD_VALUE otherwise).
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	    bool isFixedSize = true, int32 count = 1);
	// Kit extension: adds the text's bytes as one item, as AddData adds
	// them, but shares the text's block rather than copying it (a large
	// text, that is; a few bytes are copied). The item keeps its value: a
	// later change to it copies the bytes first, and the text's other holders
	// never see a change to the message. Checked as AddData checks its items.
	status_t AddSharedData(
	    const char* name, type_code type, const SharedText& data, bool isFixedSize = true);
	status_t AddFlat(const char* name, const BFlattenable* object, int32 count = 1);
	status_t AddMessage(const char* name, const BMessage* message)
	{
		return AddValue(name, message);
	}
	status_t AddRect(const char* name, BRect rect) { return AddValue(name, rect); }
	status_t AddPoint(const char* name, BPoint point) { return AddValue(name, point); }
	status_t AddString(const char* name, const char* string) { return AddValue(name, string); }
	status_t AddString(const char* name, const std::string& string)
	{
		return AddValue(name, string);
	}
	status_t AddDouble(const char* name, double value) { return AddValue(name, value); }
	status_t AddFloat(const char* name, float value) { return AddValue(name, value); }
	status_t AddInt64(const char* name, int64 value) { return AddValue(name, value); }
	status_t AddInt32(const char* name, int32 value) { return AddValue(name, value); }
	status_t AddInt16(const char* name, int16 value) { return AddValue(name, value); }
	status_t AddInt8(const char* name, int8 value) { return AddValue(name, value); }
	status_t AddBool(const char* name, bool value) { return AddValue(name, value); }
	status_t AddPointer(const char* name, const void* pointer) { return AddValue(name, pointer); }
	status_t AddMessenger(const char* name, const BMessenger& messenger)
	{
		return AddValue(name, messenger);
	}

	// Finding. Data and strings point into the message and stay valid until
	// the field is changed or the message is destroyed.
	status_t FindData(
	    const char* name, type_code type, int32 index, const void** data, ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	// Kit extension: item `index` as a text handle. An item added by
	// AddSharedData, or copied from one, is handed out without a copy; any
	// other item is copied into a new text.
	status_t FindSharedData(const char* name, type_code type, int32 index, SharedText* data) const;
	status_t FindFlat(const char* name, int32 index, BFlattenable* object) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const
	{
		return FindValue(name, index, message);
	}
	status_t FindMessage(const char* name, BMessage* message) const
	{
		return FindValue(name, 0, message);
	}
	status_t FindRect(const char* name, int32 index, BRect* rect) const
	{
		return FindValue(name, index, rect);
	}
	status_t FindRect(const char* name, BRect* rect) const { return FindValue(name, 0, rect); }
	status_t FindPoint(const char* name, int32 index, BPoint* point) const
	{
		return FindValue(name, index, point);
	}
	status_t FindPoint(const char* name, BPoint* point) const { return FindValue(name, 0, point); }
	status_t FindString(const char* name, int32 index, const char** string) const
	{
		return FindValue(name, index, string);
	}
	status_t FindString(const char* name, const char** string) const
	{
		return FindValue(name, 0, string);
	}
	status_t FindString(const char* name, int32 index, std::string* string) const
	{
		return FindValue(name, index, string);
	}
	status_t FindString(const char* name, std::string* string) const
	{
		return FindValue(name, 0, string);
	}
	status_t FindDouble(const char* name, int32 index, double* value) const
	{
		return FindValue(name, index, value);
	}
	status_t FindDouble(const char* name, double* value) const { return FindValue(name, 0, value); }
	status_t FindFloat(const char* name, int32 index, float* value) const
	{
		return FindValue(name, index, value);
	}
	status_t FindFloat(const char* name, float* value) const { return FindValue(name, 0, value); }
	status_t FindInt64(const char* name, int32 index, int64* value) const
	{
		return FindValue(name, index, value);
	}
	status_t FindInt64(const char* name, int64* value) const { return FindValue(name, 0, value); }
	status_t FindInt32(const char* name, int32 index, int32* value) const
	{
		return FindValue(name, index, value);
	}
	status_t FindInt32(const char* name, int32* value) const { return FindValue(name, 0, value); }
	status_t FindInt16(const char* name, int32 index, int16* value) const
	{
		return FindValue(name, index, value);
	}
	status_t FindInt16(const char* name, int16* value) const { return FindValue(name, 0, value); }
	status_t FindInt8(const char* name, int32 index, int8* value) const
	{
		return FindValue(name, index, value);
	}
	status_t FindInt8(const char* name, int8* value) const { return FindValue(name, 0, value); }
	status_t FindBool(const char* name, int32 index, bool* value) const
	{
		return FindValue(name, index, value);
	}
	status_t FindBool(const char* name, bool* value) const { return FindValue(name, 0, value); }
	status_t FindPointer(const char* name, int32 index, void** pointer) const
	{
		return FindValue(name, index, pointer);
	}
	status_t FindPointer(const char* name, void** pointer) const
	{
		return FindValue(name, 0, pointer);
	}
	status_t FindMessenger(const char* name, BMessenger* messenger) const
	{
		return FindValue(name, 0, messenger);
	}

	// Replacing item `index` (0 when not given) of an existing field of the
	// same type; B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX otherwise.
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(
	    const char* name, type_code type, int32 index, const void* data, ssize_t numBytes);
	status_t ReplaceFlat(const char* name, int32 index, const BFlattenable* object);
	status_t ReplaceMessage(const char* name, int32 index, const BMessage* message)
	{
		return ReplaceValue(name, index, message);
	}
	status_t ReplaceRect(const char* name, int32 index, BRect rect)
	{
		return ReplaceValue(name, index, rect);
	}
	status_t ReplacePoint(const char* name, int32 index, BPoint point)
	{
		return ReplaceValue(name, index, point);
	}
	status_t ReplaceString(const char* name, const char* string)
	{
		return ReplaceValue(name, 0, string);
	}
	status_t ReplaceString(const char* name, int32 index, const char* string)
	{
		return ReplaceValue(name, index, string);
	}
	status_t ReplaceDouble(const char* name, int32 index, double value)
	{
		return ReplaceValue(name, index, value);
	}
	status_t ReplaceFloat(const char* name, int32 index, float value)
	{
		return ReplaceValue(name, index, value);
	}
	status_t ReplaceInt64(const char* name, int32 index, int64 value)
	{
		return ReplaceValue(name, index, value);
	}
	status_t ReplaceInt32(const char* name, int32 index, int32 value)
	{
		return ReplaceValue(name, index, value);
	}
	status_t ReplaceInt16(const char* name, int32 index, int16 value)
	{
		return ReplaceValue(name, index, value);
	}
	status_t ReplaceInt8(const char* name, int32 index, int8 value)
	{
		return ReplaceValue(name, index, value);
	}
	status_t ReplaceBool(const char* name, int32 index, bool value)
	{
		return ReplaceValue(name, index, value);
	}

	// Setting the first item of a field: replaced when the field exists with
	// the same type, added as a new field when there is none; B_BAD_TYPE
	// for a field of another type. One lookup of the name either way.
	status_t SetData(const char* name, type_code type, const void* data, ssize_t numBytes,
	    bool isFixedSize = true);
	status_t SetRect(const char* name, BRect rect) { return SetValue(name, rect); }
	status_t SetString(const char* name, const char* string) { return SetValue(name, string); }
	status_t SetInt32(const char* name, int32 value) { return SetValue(name, value); }

	// Presence of item `index` of the given type.
	bool HasData(const char* name, type_code type, int32 index = 0) const;
	bool HasFlat(const char* name, const BFlattenable* object) const;
	bool HasFlat(const char* name, int32 index, const BFlattenable* object) const;
	bool HasMessage(const char* name, int32 index = 0) const
	{
		return HasValue<BMessage>(name, index);
	}
	bool HasRect(const char* name, int32 index = 0) const { return HasValue<BRect>(name, index); }
	bool HasPoint(const char* name, int32 index = 0) const { return HasValue<BPoint>(name, index); }
	bool HasString(const char* name, int32 index = 0) const
	{
		return HasValue<const char*>(name, index);
	}
	bool HasDouble(const char* name, int32 index = 0) const
	{
		return HasValue<double>(name, index);
	}
	bool HasFloat(const char* name, int32 index = 0) const { return HasValue<float>(name, index); }
	bool HasInt64(const char* name, int32 index = 0) const { return HasValue<int64>(name, index); }
	bool HasInt32(const char* name, int32 index = 0) const { return HasValue<int32>(name, index); }
	bool HasInt16(const char* name, int32 index = 0) const { return HasValue<int16>(name, index); }
	bool HasInt8(const char* name, int32 index = 0) const { return HasValue<int8>(name, index); }
	bool HasBool(const char* name, int32 index = 0) const { return HasValue<bool>(name, index); }
	bool HasPointer(const char* name, int32 index = 0) const
	{
		return HasValue<void*>(name, index);
	}
	bool HasMessenger(const char* name, int32 index = 0) const
	{
		return HasValue<BMessenger>(name, index);
	}

	// Kit-private: delivery state set by loopers, messengers and desktops.
	struct Delivery;
	Delivery& DeliveryInfo();
	const Delivery* DeliveryInfoIfAny() const;
	void SetDropped(BPoint dropPoint, BPoint offset);

private:
	friend class MessageFormat;
	struct Field;

	// Position of the field in fFields, or -1.
	ssize_t IndexOf(const char* name) const;
	status_t FindField(const char* name, type_code type, int32 index, const Field** field) const;
	// `knownNew`: the caller has just looked the name up and found no field.
	// `shared`: the item shares this text's block; `data` and `numBytes`
	// are its bytes.
	status_t AddItem(const char* name, type_code type, const void* data, size_t numBytes,
	    bool isFixedSize, bool checked, bool knownNew = false, const SharedText* shared = nullptr);
	status_t ReplaceItem(const char* name, type_code type, int32 index, const void* data,
	    size_t numBytes, bool checked);
	status_t SetItem(const char* name, type_code type, const void* data, size_t numBytes,
	    bool isFixedSize, bool checked);
	// The typed accessors: one template per family over a table of value
	// types (type code, fixed size, how a value becomes an item and back),
	// defined and instantiated in Message.cpp for the types above.
	template <typename T>
	status_t AddValue(const char* name, const T& value);
	template <typename T>
	status_t FindValue(const char* name, int32 index, T* value) const;
	template <typename T>
	status_t ReplaceValue(const char* name, int32 index, const T& value);
	template <typename T>
	status_t SetValue(const char* name, const T& value);
	template <typename T>
	bool HasValue(const char* name, int32 index) const;
	void AppendField(Field&& field);
	// Room for `count` more fields in an empty message, so that building it
	// neither moves the fields nor rebuilds the index.
	void ReserveFields(size_t count);
	void RemoveField(size_t position);
	void InsertIndex(size_t position);
	void RebuildIndex();
	void CopyDropState(const BMessage& other);

	// Fields in the order they were added; flattening keeps this order.
	std::vector<Field> fFields;
	// Open-addressing hash table over fFields (entry: hash tag in the upper
	// half, position + 1 in the lower, 0 = free), kept only once the message
	// has more than a handful of fields; smaller messages are searched in
	// order, which is faster and cheaper to copy.
	std::vector<uint64> fIndex;
	std::unique_ptr<Delivery> fDelivery;
};

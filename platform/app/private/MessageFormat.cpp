#include "MessageFormat.h"

#include "MessageField.h"

#include <DataIO.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_set>

// Items are stored in the message in host byte order and written as they are;
// the format's byte order is little-endian, so hosts must be too.
static_assert(std::endian::native == std::endian::little,
    "the flattened message format stores items in little-endian order");

namespace {

constexpr char kMagic[4] = {'C', 'F', 'M', 'G'};
constexpr uint16 kVersion = 1;
constexpr uint8 kFieldFixedSize = 0x01;

// Bytes a field takes before its items: type, flags, name length, count.
constexpr size_t kFieldHeaderSize = 4 + 1 + 1 + 4;

// The stream reader grows its buffer by at most this much, or by what it has
// already read, so a header claiming a huge length costs nothing until the
// bytes actually arrive.
constexpr size_t kStreamChunk = size_t {64} * 1024;
// What the stream reader takes from the stream at a time when it builds a
// message: a settings file of thousands of clippings is read through it
// rather than into memory of its own size.
constexpr size_t kStreamBuffer = size_t {256} * 1024;
// Every page of any page size has a byte at a multiple of this.
constexpr size_t kSmallestPage = 4096;

void PutU16(char*& out, uint16 value)
{
	out[0] = static_cast<char>(value & 0xff);
	out[1] = static_cast<char>(value >> 8);
	out += 2;
}

void PutU32(char*& out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
	out += 4;
}

void PutBytes(char*& out, const void* data, size_t size)
{
	if (size > 0)
		std::memcpy(out, data, size);
	out += size;
}

uint32 GetU32(const char* in)
{
	const auto* bytes = reinterpret_cast<const uint8*>(in);
	return uint32(bytes[0]) | (uint32(bytes[1]) << 8) | (uint32(bytes[2]) << 16)
	    | (uint32(bytes[3]) << 24);
}

uint16 GetU16(const char* in)
{
	const auto* bytes = reinterpret_cast<const uint8*>(in);
	return static_cast<uint16>(bytes[0] | (bytes[1] << 8));
}

// Bounds-checked reading from [data, data + size): every accessor fails instead
// of passing the end.
class Reader {
public:
	Reader(const char* data, size_t size) : fData(data), fSize(size) { }

	size_t Remaining() const { return fSize - fPosition; }
	size_t Position() const { return fPosition; }

	bool Bytes(size_t count, const char** bytes)
	{
		if (count > Remaining())
			return false;
		*bytes = fData + fPosition;
		fPosition += count;
		return true;
	}
	bool U8(uint8* value)
	{
		const char* bytes;
		if (!Bytes(1, &bytes))
			return false;
		*value = static_cast<uint8>(*bytes);
		return true;
	}
	bool U32(uint32* value)
	{
		const char* bytes;
		if (!Bytes(4, &bytes))
			return false;
		*value = GetU32(bytes);
		return true;
	}

private:
	const char* fData;
	size_t fSize;
	size_t fPosition = 0;
};

struct Header {
	uint32 totalLength;
	uint32 what;
	uint32 fieldCount;
};

status_t ParseHeader(const char* bytes, Header* header)
{
	if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0)
		return B_BAD_DATA;
	if (GetU16(bytes + 4) != kVersion || GetU16(bytes + 6) != 0)
		return B_BAD_DATA;
	header->totalLength = GetU32(bytes + 8);
	header->what = GetU32(bytes + 12);
	header->fieldCount = GetU32(bytes + 16);
	if (header->totalLength < MessageFormat::kHeaderSize)
		return B_BAD_DATA;
	return B_OK;
}

} // namespace

size_t MessageFormat::KnownItemSize(type_code type)
{
	switch (type) {
	case B_BOOL_TYPE:
	case B_CHAR_TYPE:
	case B_INT8_TYPE:
	case B_UINT8_TYPE:
		return 1;
	case B_INT16_TYPE:
	case B_UINT16_TYPE:
		return 2;
	case B_INT32_TYPE:
	case B_UINT32_TYPE:
	case B_FLOAT_TYPE:
	case B_RGB_COLOR_TYPE:
		return 4;
	case B_INT64_TYPE:
	case B_UINT64_TYPE:
	case B_DOUBLE_TYPE:
	case B_SIZE_T_TYPE:
	case B_SSIZE_T_TYPE:
		return 8;
	case B_POINTER_TYPE:
		return sizeof(void*);
	case B_POINT_TYPE:
		return sizeof(BPoint);
	case B_RECT_TYPE:
		return sizeof(BRect);
	default:
		return 0;
	}
}

bool MessageFormat::IsValidItem(type_code type, const char* data, size_t size, int depth)
{
	size_t known = KnownItemSize(type);
	if (known != 0)
		return size == known;
	if (type == B_STRING_TYPE)
		return size >= 1 && data[size - 1] == '\0';
	if (type == B_MESSAGE_TYPE) {
		size_t used = 0;
		return Read(data, size, depth, nullptr, &used) == B_OK && used == size;
	}
	return true;
}

ssize_t MessageFormat::FlattenedSize(const BMessage& message)
{
	uint64 total = kHeaderSize;
	for (const BMessage::Field& field : message.fFields) {
		total += kFieldHeaderSize + field.name.size() + 1;
		if (field.fixedSize) {
			total += 4 + field.bytes.Size();
		} else {
			total += 4 + field.bytes.Size();
			for (const FieldBytes& item : field.more)
				total += 4 + item.Size();
		}
		// Lengths in the format are 32 bits wide.
		if (total > UINT32_MAX)
			return B_BAD_VALUE;
	}
	return static_cast<ssize_t>(total);
}

void MessageFormat::Write(const BMessage& message, char* buffer)
{
	char* out = buffer;
	PutBytes(out, kMagic, sizeof(kMagic));
	PutU16(out, kVersion);
	PutU16(out, 0);
	PutU32(out, static_cast<uint32>(FlattenedSize(message)));
	PutU32(out, message.what);
	PutU32(out, static_cast<uint32>(message.fFields.size()));
	for (const BMessage::Field& field : message.fFields) {
		PutU32(out, field.type);
		*out++ = static_cast<char>(field.fixedSize ? kFieldFixedSize : 0);
		*out++ = static_cast<char>(field.name.size());
		PutBytes(out, field.name.c_str(), field.name.size() + 1);
		PutU32(out, static_cast<uint32>(field.count));
		if (field.fixedSize) {
			PutU32(out, static_cast<uint32>(field.itemSize));
			PutBytes(out, field.bytes.Data(), field.bytes.Size());
		} else {
			for (int32 i = 0; i < field.count; i++) {
				size_t size = 0;
				const char* item = field.ItemAt(i, &size);
				PutU32(out, static_cast<uint32>(size));
				PutBytes(out, item, size);
			}
		}
	}
}

void MessageFormat::StoreItem(BMessage* out, FieldBytes* bytes, const char* data, size_t size)
{
	if (out->fArena != nullptr && size > FieldBytes::kInline) {
		if (char* room = out->fArena->Take(size)) {
			bytes->AssignInto(room, data, size);
			return;
		}
	}
	bytes->Assign(data, size);
}

int MessageFormat::ReadField(const char* data, size_t size, size_t* position, int depth,
    BMessage* out, std::unordered_set<std::string_view>* seen)
{
	Reader reader(data + *position, size - *position);
	uint32 type;
	uint8 flags;
	uint8 nameLength;
	const char* name;
	uint32 count;
	if (!reader.U32(&type) || !reader.U8(&flags) || !reader.U8(&nameLength)
	    || !reader.Bytes(size_t(nameLength) + 1, &name) || !reader.U32(&count))
		return kFieldShort;
	if ((flags & ~kFieldFixedSize) != 0 || type == B_ANY_TYPE || nameLength == 0
	    || name[nameLength] != '\0' || std::memchr(name, '\0', nameLength) != nullptr || count == 0
	    || count > INT32_MAX)
		return kFieldBad;
	std::string_view key(name, nameLength);
	if (out != nullptr ? out->IndexOf(name) >= 0 : seen->count(key) != 0)
		return kFieldBad;

	BMessage::Field field;
	bool fixedSize = (flags & kFieldFixedSize) != 0;
	if (fixedSize) {
		uint32 itemSize;
		if (!reader.U32(&itemSize))
			return kFieldShort;
		if (itemSize == 0)
			return kFieldBad;
		uint64 bytes = uint64(count) * itemSize;
		const char* items;
		if (bytes > reader.Remaining() || !reader.Bytes(static_cast<size_t>(bytes), &items))
			return kFieldShort;
		size_t known = KnownItemSize(type);
		if (known != 0) {
			if (itemSize != known)
				return kFieldBad;
		} else {
			for (uint32 i = 0; i < count; i++) {
				if (!IsValidItem(type, items + size_t(i) * itemSize, itemSize, depth + 1))
					return kFieldBad;
			}
		}
		if (out != nullptr) {
			field.itemSize = itemSize;
			StoreItem(out, &field.bytes, items, static_cast<size_t>(bytes));
		}
	} else {
		// Every item is checked before any is stored, so that a field found
		// short takes nothing of the message's arena.
		const Reader itemsStart = reader;
		for (uint32 i = 0; i < count; i++) {
			uint32 itemSize;
			const char* item;
			if (!reader.U32(&itemSize) || !reader.Bytes(itemSize, &item))
				return kFieldShort;
			if (!IsValidItem(type, item, itemSize, depth + 1))
				return kFieldBad;
		}
		if (out != nullptr) {
			Reader items = itemsStart;
			field.more.reserve(count - 1);
			for (uint32 i = 0; i < count; i++) {
				uint32 itemSize = 0;
				const char* item = nullptr;
				items.U32(&itemSize);
				items.Bytes(itemSize, &item);
				FieldBytes* bytes = &field.bytes;
				if (i > 0)
					bytes = &field.more.emplace_back();
				StoreItem(out, bytes, item, itemSize);
			}
		}
	}
	*position += reader.Position();
	if (out == nullptr) {
		seen->insert(key);
		return kFieldDone;
	}
	field.name.assign(name, nameLength);
	field.type = type;
	field.fixedSize = fixedSize;
	field.count = static_cast<int32>(count);
	out->AppendField(std::move(field));
	return kFieldDone;
}

namespace {

// A field takes at least its header, a one-letter name and one item length,
// so the bytes bound what a hostile count can reserve.
constexpr size_t kSmallestField = kFieldHeaderSize + 2 + 4;

// Messages read from a stream from this size on keep their items in an arena.
constexpr size_t kArenaMinimum = size_t(1) << 20;

} // namespace

status_t MessageFormat::Read(const char* data, size_t size, int depth, BMessage* out, size_t* used)
{
	if (depth > kMaxDepth || data == nullptr || size < kHeaderSize)
		return B_BAD_DATA;
	Header header;
	if (ParseHeader(data, &header) != B_OK || header.totalLength > size)
		return B_BAD_DATA;

	// Names already seen, for refusing duplicates when only validating; a
	// message being built finds them through its own index.
	std::unordered_set<std::string_view> seen;
	if (out != nullptr) {
		out->what = header.what;
		out->ReserveFields(std::min<size_t>(
		    header.fieldCount, (header.totalLength - kHeaderSize) / kSmallestField));
	}
	const char* fields = data + kHeaderSize;
	const size_t fieldBytes = header.totalLength - kHeaderSize;
	size_t position = 0;
	for (uint32 fieldNumber = 0; fieldNumber < header.fieldCount; fieldNumber++) {
		if (ReadField(fields, fieldBytes, &position, depth, out, &seen) != kFieldDone)
			return B_BAD_DATA;
	}
	if (position != fieldBytes)
		return B_BAD_DATA;
	if (used != nullptr)
		*used = header.totalLength;
	return B_OK;
}

namespace {

// Maps the buffer's pages by writing to them. A page that the kernel's copy
// into the buffer finds unmapped is mapped under the lock of the whole
// address space, page by page, so a large read waits on every other thread
// that maps memory meanwhile (at start-up, the toolkit loading its plugins)
// and holds that thread up in turn; a page this code touches is mapped
// without that lock.
std::unique_ptr<char[]> MappedBuffer(size_t size)
{
	auto buffer = std::make_unique_for_overwrite<char[]>(size);
	volatile char* bytes = buffer.get();
	for (size_t offset = 0; offset < size; offset += kSmallestPage)
		bytes[offset] = 0;
	return buffer;
}

// Reads exactly `size` bytes; an early end of the stream means the message
// is truncated.
status_t ReadFully(BDataIO* stream, char* buffer, size_t size)
{
	size_t done = 0;
	while (done < size) {
		ssize_t moved = stream->Read(buffer + done, size - done);
		if (moved < 0)
			return static_cast<status_t>(moved);
		if (moved == 0)
			return B_BAD_DATA;
		done += static_cast<size_t>(moved);
	}
	return B_OK;
}

} // namespace

// The fields are read a buffer at a time: the buffer holds what has been
// read and not yet taken apart, and a field that goes on past its end moves
// to its front before the next read. It grows only for a field larger than
// itself, by chunks, so a length a hostile header claims costs nothing until
// the bytes arrive.
status_t MessageFormat::ReadFields(
    BDataIO* stream, uint32 what, uint32 fieldCount, size_t unread, bool holdsAll, BMessage* out)
{
	size_t capacity = std::min(unread, kStreamBuffer);
	auto buffer = MappedBuffer(std::max<size_t>(capacity, 1));
	size_t kept = 0; // bytes in the buffer
	size_t next = 0; // where the next field starts in it
	auto fill = [&]() -> status_t {
		const size_t count = std::min(capacity - kept, unread);
		const status_t status = ReadFully(stream, buffer.get() + kept, count);
		if (status != B_OK)
			return status;
		kept += count;
		unread -= count;
		return B_OK;
	};
	status_t status = fill();
	if (status != B_OK)
		return status;
	out->what = what;
	// A field count is trusted as far as the bytes known to be there allow.
	const size_t known = holdsAll ? kept + unread : kept;
	out->ReserveFields(std::min<size_t>(fieldCount, known / kSmallestField));
	// A large message that is known to be all there keeps its items in one
	// block, which its bytes bound.
	if (holdsAll && kept + unread >= kArenaMinimum && out->fArena == nullptr)
		out->fArena = std::make_unique<FieldArena>(kept + unread);

	for (uint32 fieldNumber = 0; fieldNumber < fieldCount;) {
		const int result = ReadField(buffer.get(), kept, &next, 0, out, nullptr);
		if (result == kFieldDone) {
			fieldNumber++;
			continue;
		}
		if (result == kFieldBad || unread == 0)
			return B_BAD_DATA;
		const size_t left = kept - next;
		if (left == capacity) {
			const size_t grown
			    = std::min(left + unread, capacity + std::max(kStreamChunk, capacity));
			auto larger = MappedBuffer(grown);
			std::memcpy(larger.get(), buffer.get() + next, left);
			buffer = std::move(larger);
			capacity = grown;
		} else if (next > 0) {
			std::memmove(buffer.get(), buffer.get() + next, left);
		}
		next = 0;
		kept = left;
		status = fill();
		if (status != B_OK)
			return status;
	}
	// Bytes after the last field are not part of any field.
	if (next != kept || unread != 0)
		return B_BAD_DATA;
	return B_OK;
}

status_t MessageFormat::ReadStream(BDataIO* stream, BMessage* out)
{
	if (out == nullptr)
		return B_BAD_VALUE;
	char head[kHeaderSize];
	status_t status = ReadFully(stream, head, kHeaderSize);
	if (status != B_OK)
		return status;
	Header header;
	if (ParseHeader(head, &header) != B_OK)
		return B_BAD_DATA;

	// How many of the message's bytes the stream is known to hold: all of
	// them for a file that holds the message, else none beyond what is read.
	const size_t total = header.totalLength;
	bool holdsAll = false;
	if (auto* positioned = dynamic_cast<BPositionIO*>(stream)) {
		off_t size = 0;
		const off_t position = positioned->Position();
		holdsAll = position >= 0 && positioned->GetSize(&size) == B_OK && size >= position
		    && uint64(size - position) >= total - kHeaderSize;
	}
	return ReadFields(stream, header.what, header.fieldCount, total - kHeaderSize, holdsAll, out);
}

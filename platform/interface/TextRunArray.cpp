#include <TextRunArray.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint8 kMagic[4] = {'C', 'f', 'R', 'A'};
constexpr uint16 kVersion = 1;
constexpr size_t kHeaderSize = 16;
// offset, two name lengths, size, shear, rotation, false-bold width, face,
// spacing, encoding, flags and colour, with empty names.
constexpr size_t kMinRunSize = 4 + 1 + 1 + 4 * 4 + 2 + 1 + 1 + 4 + 4;

// Fonts cross the array through their public accessors; a name is read from
// its fixed array only up to the array's end.
struct FontNames {
	font_family family;
	font_style style;
};

FontNames NamesOf(const BFont& font)
{
	FontNames names;
	font.GetFamilyAndStyle(&names.family, &names.style);
	return names;
}

bool Terminated(const char* name, size_t capacity)
{
	return memchr(name, '\0', capacity) != nullptr;
}

// Keeps the runs that style the text, in order: of runs at the same offset
// the last wins, runs at or beyond a known text length go (one always stays),
// and the first starts at 0. Returns false for offsets that go backwards.
bool NormalizeOffsets(text_run_array* runs, int32 textLength, int32* outCount)
{
	int32 kept = 0;
	int32 previous = 0;
	for (int32 i = 0; i < runs->count; i++) {
		text_run run = runs->runs[i];
		if (i > 0 && run.offset < previous)
			return false;
		previous = run.offset;
		if (i == 0)
			run.offset = 0;
		if (kept > 0 && run.offset < 0)
			return false;
		if (kept > 0 && textLength >= 0 && run.offset >= textLength)
			break;
		if (kept > 0 && run.offset == runs->runs[kept - 1].offset)
			kept--;
		runs->runs[kept++] = run;
	}
	*outCount = kept;
	return true;
}

void PutUint16(std::string& out, uint16 value)
{
	out.push_back(char(value & 0xff));
	out.push_back(char(value >> 8));
}

void PutUint32(std::string& out, uint32 value)
{
	for (int shift = 0; shift < 32; shift += 8)
		out.push_back(char((value >> shift) & 0xff));
}

void PutFloat(std::string& out, float value)
{
	uint32 bits;
	memcpy(&bits, &value, sizeof(bits));
	PutUint32(out, bits);
}

void PutName(std::string& out, const char* name, size_t capacity)
{
	const size_t length = strnlen(name, capacity - 1);
	out.push_back(char(uint8(length)));
	out.append(name, length);
}

// Reads little-endian values from a byte range without ever passing its end.
class Reader {
public:
	Reader(const uint8* data, size_t size) : fData(data), fSize(size) { }

	bool Bytes(void* out, size_t count)
	{
		if (count > fSize - fPosition)
			return false;
		memcpy(out, fData + fPosition, count);
		fPosition += count;
		return true;
	}
	bool Uint8(uint8* value) { return Bytes(value, 1); }
	bool Uint16(uint16* value)
	{
		uint8 bytes[2];
		if (!Bytes(bytes, 2))
			return false;
		*value = uint16(bytes[0] | (bytes[1] << 8));
		return true;
	}
	bool Uint32(uint32* value)
	{
		uint8 bytes[4];
		if (!Bytes(bytes, 4))
			return false;
		*value = uint32(bytes[0]) | (uint32(bytes[1]) << 8) | (uint32(bytes[2]) << 16)
		    | (uint32(bytes[3]) << 24);
		return true;
	}
	bool Float(float* value)
	{
		uint32 bits;
		if (!Uint32(&bits))
			return false;
		memcpy(value, &bits, sizeof(bits));
		return true;
	}
	// A name of at most `capacity` - 1 bytes with no zero byte inside.
	bool Name(char* out, size_t capacity)
	{
		uint8 length;
		if (!Uint8(&length) || length >= capacity)
			return false;
		memset(out, 0, capacity);
		if (!Bytes(out, length))
			return false;
		return memchr(out, '\0', length) == nullptr;
	}
	size_t Remaining() const { return fSize - fPosition; }

private:
	const uint8* fData;
	size_t fSize;
	size_t fPosition = 0;
};

} // namespace

size_t RunArraySize(int32 count)
{
	if (count < 1 || count > kMaxRunCount)
		return 0;
	return offsetof(text_run_array, runs) + size_t(count) * sizeof(text_run);
}

text_run_array* alloc_run_array(int32 count, int32* outSize)
{
	const size_t size = RunArraySize(count);
	if (size == 0)
		return nullptr;
	auto* runs = static_cast<text_run_array*>(calloc(1, size));
	if (runs == nullptr)
		return nullptr;
	runs->count = count;
	if (outSize != nullptr)
		*outSize = int32(size);
	return runs;
}

void sanitize_run_font(BFont* font)
{
	// Sanitizing is idempotent, and nearly every font that comes here is one
	// of the last two that came out (a view's default font and the font then
	// set on it, for thousands of views): a font whose bytes equal one of
	// them is already sane.
	// Raw bytes, so that no font is made before the desktop has its fonts.
	alignas(BFont) thread_local unsigned char lastSane[2][sizeof(BFont)];
	thread_local int sane = 0; // how many of lastSane hold a font
	for (int i = 0; i < sane; i++) {
		// Byte equality on purpose: the bytes kept are a sane font's whole
		// object, padding included, and a false mismatch only sanitizes again.
		// NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
		if (memcmp(font, lastSane[i], sizeof(BFont)) == 0)
			return;
	}
	// The setters clamp, and put defaults in place of values that are not
	// numbers.
	font->SetSize(font->Size());
	font->SetShear(font->Shear());
	font->SetRotation(font->Rotation());
	font->SetFalseBoldWidth(font->FalseBoldWidth());
	// Rewriting the names zeroes whatever followed their terminators; the face
	// bits win over a style name that disagrees with them.
	const uint16 face = font->Face();
	FontNames names = NamesOf(*font);
	font->SetFamilyAndStyle(names.family, names.style);
	font->SetFace(face);
	memcpy(lastSane[1], lastSane[0], sizeof(BFont));
	memcpy(lastSane[0], font, sizeof(BFont));
	sane = std::min(sane + 1, 2);
}

bool validate_run_array(
    const void* bytes, size_t size, int32 textLength, text_run_array** sanitizedOut)
{
	if (sanitizedOut == nullptr)
		return false;
	*sanitizedOut = nullptr;
	if (bytes == nullptr || size < offsetof(text_run_array, runs))
		return false;
	int32 count;
	memcpy(&count, bytes, sizeof(count));
	const size_t needed = RunArraySize(count);
	if (needed == 0 || needed > size)
		return false;

	text_run_array* runs = alloc_run_array(count);
	if (runs == nullptr)
		return false;
	memcpy(runs, bytes, needed);
	for (int32 i = 0; i < count; i++) {
		// GetFamilyAndStyle copies the whole arrays, so the names can be
		// checked before anything reads them as strings.
		const FontNames names = NamesOf(runs->runs[i].font);
		if (!Terminated(names.family, sizeof(names.family))
		    || !Terminated(names.style, sizeof(names.style))) {
			free(runs);
			return false;
		}
	}
	int32 kept;
	if (!NormalizeOffsets(runs, textLength, &kept)) {
		free(runs);
		return false;
	}
	runs->count = kept;
	for (int32 i = 0; i < kept; i++)
		sanitize_run_font(&runs->runs[i].font);
	*sanitizedOut = runs;
	return true;
}

char* flatten_run_array(const text_run_array* runs, int32* outSize)
{
	if (runs == nullptr || runs->count < 1 || runs->count > kMaxRunCount)
		return nullptr;
	std::string out;
	out.append(reinterpret_cast<const char*>(kMagic), sizeof(kMagic));
	PutUint16(out, kVersion);
	PutUint16(out, 0);
	PutUint32(out, 0); // total length, filled in below
	PutUint32(out, uint32(runs->count));
	for (int32 i = 0; i < runs->count; i++) {
		const text_run& run = runs->runs[i];
		const FontNames names = NamesOf(run.font);
		PutUint32(out, uint32(run.offset));
		PutName(out, names.family, sizeof(names.family));
		PutName(out, names.style, sizeof(names.style));
		PutFloat(out, run.font.Size());
		PutFloat(out, run.font.Shear());
		PutFloat(out, run.font.Rotation());
		PutFloat(out, run.font.FalseBoldWidth());
		PutUint16(out, run.font.Face());
		out.push_back(char(run.font.Spacing()));
		out.push_back(char(run.font.Encoding()));
		PutUint32(out, run.font.Flags());
		out.push_back(char(run.color.red));
		out.push_back(char(run.color.green));
		out.push_back(char(run.color.blue));
		out.push_back(char(run.color.alpha));
	}
	if (out.size() > size_t(INT32_MAX))
		return nullptr;
	const uint32 total = uint32(out.size());
	for (int byte = 0; byte < 4; byte++)
		out[8 + byte] = char((total >> (8 * byte)) & 0xff);

	char* buffer = static_cast<char*>(malloc(out.size()));
	if (buffer == nullptr)
		return nullptr;
	// The flattened runs are bytes, not a string: no terminator follows them.
	memcpy(buffer, out.data(), out.size()); // NOLINT(bugprone-not-null-terminated-result)
	if (outSize != nullptr)
		*outSize = int32(total);
	return buffer;
}

size_t flattened_run_array_length(const char* data)
{
	if (data == nullptr)
		return 0;
	Reader reader(reinterpret_cast<const uint8*>(data), kHeaderSize);
	uint8 magic[4];
	uint16 version;
	uint16 flags;
	uint32 total;
	if (!reader.Bytes(magic, 4) || memcmp(magic, kMagic, 4) != 0 || !reader.Uint16(&version)
	    || version != kVersion || !reader.Uint16(&flags) || flags != 0 || !reader.Uint32(&total)
	    || total < kHeaderSize) {
		return 0;
	}
	return total;
}

text_run_array* unflatten_run_array(const char* data, size_t size, int32* outSize)
{
	if (data == nullptr || size < kHeaderSize || size > size_t(INT32_MAX))
		return nullptr;
	if (flattened_run_array_length(data) != size)
		return nullptr;
	Reader reader(reinterpret_cast<const uint8*>(data) + 12, size - 12);
	uint32 count;
	if (!reader.Uint32(&count) || count < 1 || count > uint32(kMaxRunCount))
		return nullptr;
	// The count is believed only as far as the bytes can hold that many runs.
	if (count > reader.Remaining() / kMinRunSize)
		return nullptr;

	text_run_array* runs = alloc_run_array(int32(count));
	if (runs == nullptr)
		return nullptr;
	for (uint32 i = 0; i < count; i++) {
		uint32 offset;
		FontNames names;
		float fontSize;
		float shear;
		float rotation;
		float falseBold;
		uint16 face;
		uint8 spacing;
		uint8 encoding;
		uint32 flags;
		uint8 color[4];
		if (!reader.Uint32(&offset) || !reader.Name(names.family, sizeof(names.family))
		    || !reader.Name(names.style, sizeof(names.style)) || !reader.Float(&fontSize)
		    || !reader.Float(&shear) || !reader.Float(&rotation) || !reader.Float(&falseBold)
		    || !reader.Uint16(&face) || !reader.Uint8(&spacing) || !reader.Uint8(&encoding)
		    || !reader.Uint32(&flags) || !reader.Bytes(color, 4)) {
			free(runs);
			return nullptr;
		}
		text_run& run = runs->runs[i];
		run.offset = int32(offset);
		run.font = *be_plain_font;
		run.font.SetFamilyAndStyle(names.family, names.style);
		run.font.SetSize(fontSize);
		run.font.SetShear(shear);
		run.font.SetRotation(rotation);
		run.font.SetFalseBoldWidth(falseBold);
		run.font.SetFace(face);
		run.font.SetSpacing(spacing);
		run.font.SetEncoding(encoding);
		run.font.SetFlags(flags);
		run.color = make_color(color[0], color[1], color[2], color[3]);
	}
	int32 kept;
	if (reader.Remaining() != 0 || !NormalizeOffsets(runs, -1, &kept)) {
		free(runs);
		return nullptr;
	}
	runs->count = kept;
	if (outSize != nullptr)
		*outSize = int32(RunArraySize(kept));
	return runs;
}

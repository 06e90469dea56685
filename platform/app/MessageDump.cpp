// BMessage::ToString: a readable dump for diagnostics and test failures. Long
// items are cut short so a megabyte of data stays one line.
#include <Message.h>

#include "MessageFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kMaxStringShown = 64;
constexpr size_t kMaxBytesShown = 16;

__attribute__((format(printf, 2, 3))) void Append(std::string& out, const char* format, ...)
{
	// vsnprintf returns the length the full text would have had, so the amount appended is capped
	// at 255, the most this buffer holds besides its NUL. A negative result, meaning an encoding
	// error, appends nothing.
	char buffer[256];
	va_list args;
	va_start(args, format);
	// clang-tidy 14's analyser loses track of va_start here.
	int length = std::vsnprintf( // NOLINT(clang-analyzer-valist.Uninitialized)
	    buffer, sizeof(buffer), format, args);
	va_end(args);
	if (length > 0)
		out.append(buffer, std::min(static_cast<size_t>(length), sizeof(buffer) - 1));
}

// Four characters in quotes when every byte is printable, hex otherwise.
std::string FourCharacters(uint32 code)
{
	char characters[4];
	for (int i = 0; i < 4; i++) {
		// Takes the most significant byte first: 0x41424344 gives 'ABCD', while 5 fails on its
		// first byte, zero, and comes out as 0x00000005. Bytes from 0x80 up also end in hex, being
		// negative as a signed char and above 0x7e as an unsigned one.
		characters[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xff);
		if (characters[i] < 0x20 || characters[i] > 0x7e) {
			char hex[16];
			std::snprintf(hex, sizeof(hex), "0x%08" PRIx32, code);
			return hex;
		}
	}
	return "'" + std::string(characters, 4) + "'";
}

// The limit counts source bytes, not escaped output: a text of 70 bytes shows its first 64, then "
// ... (70 bytes)" after the closing quote.
void AppendString(std::string& out, const char* text, size_t length)
{
	out += '"';
	for (size_t i = 0; i < length && i < kMaxStringShown; i++) {
		// Unsigned, so that bytes from 0x80 up, as in UTF-8 text, pass through as they are; as
		// negative chars they would fall below 0x20 and be escaped.
		unsigned char c = static_cast<unsigned char>(text[i]);
		if (c == '"' || c == '\\') {
			out += '\\';
			out += static_cast<char>(c);
		} else if (c == '\n') {
			out += "\\n";
		} else if (c < 0x20 || c == 0x7f) {
			Append(out, "\\x%02x", c);
		} else {
			out += static_cast<char>(c);
		}
	}
	out += '"';
	if (length > kMaxStringShown)
		Append(out, " ... (%zu bytes)", length);
}

void AppendBytes(std::string& out, const unsigned char* data, size_t size)
{
	Append(out, "%zu bytes:", size);
	for (size_t i = 0; i < size && i < kMaxBytesShown; i++)
		Append(out, " %02x", data[i]);
	if (size > kMaxBytesShown)
		out += " ...";
}

// Declared ahead because AppendItem and AppendMessage call each other for nested messages.
void AppendMessage(std::string& out, const BMessage& message, int depth);

void AppendItem(std::string& out, type_code type, const void* data, size_t size, int depth)
{
	const auto* bytes = static_cast<const unsigned char*>(data);
	// The argument only picks the type. Copying avoids a misaligned read, since items lie in plain
	// char buffers, but it relies on the item having at least sizeof(value) bytes.
	auto get = [data](auto value) {
		std::memcpy(&value, data, sizeof(value));
		return value;
	};
	switch (type) {
	case B_STRING_TYPE:
		// Leaves out the stored NUL; the test keeps an empty item from wrapping size - 1 round to
		// a huge length.
		AppendString(out, static_cast<const char*>(data), size > 0 ? size - 1 : 0);
		return;
	case B_BOOL_TYPE:
		out += bytes[0] != 0 ? "true" : "false";
		return;
	case B_INT8_TYPE:
		Append(out, "%d", get(int8(0)));
		return;
	case B_INT16_TYPE:
		Append(out, "%d", get(int16(0)));
		return;
	case B_INT32_TYPE:
		Append(out, "%" PRId32, get(int32(0)));
		return;
	case B_INT64_TYPE:
		Append(out, "%" PRId64, get(int64(0)));
		return;
	case B_UINT32_TYPE:
		Append(out, "%" PRIu32, get(uint32(0)));
		return;
	case B_FLOAT_TYPE:
		Append(out, "%g", static_cast<double>(get(float(0))));
		return;
	case B_DOUBLE_TYPE:
		Append(out, "%g", get(double(0)));
		return;
	case B_POINT_TYPE: {
		BPoint point = get(BPoint());
		Append(out, "BPoint(%g, %g)", static_cast<double>(point.x), static_cast<double>(point.y));
		return;
	}
	case B_RECT_TYPE: {
		BRect rect = get(BRect());
		Append(out, "BRect(%g, %g, %g, %g)", static_cast<double>(rect.left),
		    static_cast<double>(rect.top), static_cast<double>(rect.right),
		    static_cast<double>(rect.bottom));
		return;
	}
	case B_POINTER_TYPE:
		Append(out, "%p", get(static_cast<void*>(nullptr)));
		return;
	case B_MESSAGE_TYPE: {
		BMessage nested;
		// An item that does not unflatten leaves the switch and is shown as raw bytes instead.
		if (nested.Unflatten(static_cast<const char*>(data), static_cast<ssize_t>(size)) == B_OK) {
			AppendMessage(out, nested, depth + 1);
			return;
		}
		break;
	}
	default:
		break;
	}
	AppendBytes(out, bytes, size);
}

void AppendMessage(std::string& out, const BMessage& message, int depth)
{
	std::string indent(static_cast<size_t>(depth) * 2, ' ');
	out += "BMessage(" + FourCharacters(message.what) + ") {\n";
	const char* name;
	type_code type;
	int32 count;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		bool fixedSize = false;
		// The lookup by index does not report the fixed-size flag, so it takes a second one by
		// name.
		message.GetInfo(name, &type, &fixedSize);
		out += indent + "  ";
		AppendString(out, name, std::strlen(name));
		out += " (" + FourCharacters(type);
		// The flag is shown only where the type does not already imply a size.
		if (fixedSize && MessageFormat::KnownItemSize(type) == 0)
			out += ", fixed";
		if (count > 1)
			Append(out, ", %" PRId32 " items", count);
		out += "):";
		for (int32 j = 0; j < count; j++) {
			const void* data;
			ssize_t size;
			message.FindData(name, type, j, &data, &size);
			// A single item follows the colon on the same line; several each get a line of their
			// own with their index.
			if (count > 1)
				Append(out, "\n%s    [%" PRId32 "] ", indent.c_str(), j);
			else
				out += ' ';
			AppendItem(out, type, data, static_cast<size_t>(size), depth);
		}
		out += '\n';
	}
	// No newline here: a nested message ends inside its parent's field line, which adds one, and
	// ToString adds the last.
	out += indent + "}";
}

} // namespace

std::string BMessage::ToString() const
{
	std::string out;
	AppendMessage(out, *this, 0);
	out += '\n';
	return out;
}

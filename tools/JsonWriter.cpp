/*
 * Walks a message field by field and item by item and builds its JSON in one string. The helpers
 * share that string and only append to it, so the order of calls is the order of the output.
 * AppendMessage writes the frame around the fields and hands each item to AppendItem, which picks
 * the notation by type and calls AppendMessage again for a nested message. An item that cannot be
 * read as its type falls back to its raw bytes.
 */
#include "JsonWriter.h"

#include <Message.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The value's type must match the format. snprintf cuts the text at 63 characters; a double with
// 17 digits, sign and exponent takes 24 at most.
void AppendFormat(std::string& out, const char* format, auto value)
{
	char buffer[64];
	snprintf(buffer, sizeof(buffer), format, value);
	out += buffer;
}

void AppendFloat(std::string& out, float value)
{
	// JSON has no notation for NaN or infinity. Nine significant digits keep any two floats apart:
	// 0.1f becomes 0.100000001.
	if (!std::isfinite(value))
		out += "null";
	else
		AppendFormat(out, "%.9g", double(value));
}

void AppendDouble(std::string& out, double value)
{
	if (!std::isfinite(value))
		out += "null";
	else
		AppendFormat(out, "%.17g", value);
}

// Length of the valid UTF-8 sequence at the start of text, or 0.
size_t Utf8SequenceLength(std::string_view text)
{
	// The text must not be empty, as the lead byte is read unchecked; continuation() tests the
	// length before it reads.
	auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
	auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
	unsigned char lead = byte(0);
	if (lead < 0x80)
		return 1;
	// Leads from 0x80 to 0xC1 match no branch and end at 0: they are continuation bytes, or C0 and
	// C1, which could only start overlong forms.
	if (lead >= 0xC2 && lead <= 0xDF)
		return continuation(1) ? 2 : 0;
	if (lead >= 0xE0 && lead <= 0xEF) {
		if (!continuation(1) || !continuation(2))
			return 0;
		if (lead == 0xE0 && byte(1) < 0xA0)
			return 0; // overlong
		if (lead == 0xED && byte(1) >= 0xA0)
			return 0; // surrogate
		return 3;
	}
	if (lead >= 0xF0 && lead <= 0xF4) {
		if (!continuation(1) || !continuation(2) || !continuation(3))
			return 0;
		if (lead == 0xF0 && byte(1) < 0x90)
			return 0; // overlong
		if (lead == 0xF4 && byte(1) >= 0x90)
			return 0; // beyond U+10FFFF
		return 4;
	}
	return 0;
}

void AppendString(std::string& out, std::string_view text)
{
	out += '"';
	while (!text.empty()) {
		unsigned char c = static_cast<unsigned char>(text[0]);
		size_t length = Utf8SequenceLength(text);
		if (length == 0 || c < 0x20 || c == 0x7F) {
			switch (c) {
			case '\n':
				out += "\\n";
				break;
			case '\t':
				out += "\\t";
				break;
			case '\r':
				out += "\\r";
				break;
			default:
				AppendFormat(out, "\\u%04x", unsigned(c));
				break;
			}
			text.remove_prefix(1);
			continue;
		}
		if (c == '"' || c == '\\')
			out += '\\';
		out.append(text.substr(0, length));
		text.remove_prefix(length);
	}
	out += '"';
}

// Three bytes become four digits, and '=' stands in for the digits a short last group lacks. The
// two bytes 4D 61 make the group 0x4D6100, whose six-bit parts 19, 22 and 4 give "TWE=". No bytes
// at all give an empty string.
void AppendBase64(std::string& out, const unsigned char* data, size_t size)
{
	static const char kDigits[]
	    = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	out += '"';
	for (size_t i = 0; i < size; i += 3) {
		uint32 group = uint32(data[i]) << 16;
		if (i + 1 < size)
			group |= uint32(data[i + 1]) << 8;
		if (i + 2 < size)
			group |= data[i + 2];
		out += kDigits[(group >> 18) & 63];
		out += kDigits[(group >> 12) & 63];
		out += i + 1 < size ? kDigits[(group >> 6) & 63] : '=';
		out += i + 2 < size ? kDigits[group & 63] : '=';
	}
	out += '"';
}

// The highest byte comes first, so 0x52454354 reads "RECT". Zero bytes stay in the string and are
// escaped later by AppendString.
std::string FourCharacters(uint32 code)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8)
		text += char((code >> shift) & 0xFF);
	return text;
}

bool IsPrintable(uint32 code)
{
	for (int shift = 24; shift >= 0; shift -= 8) {
		uint32 c = (code >> shift) & 0xFF;
		if (c < 0x20 || c > 0x7E)
			return false;
	}
	return true;
}

// Returns false with the output untouched when the item is missing or its size is wrong, so the
// caller can still write it another way. The bytes are copied out because the data pointer need
// not be aligned for the type.
template <typename Unsigned>
bool AppendUnsigned(
    std::string& out, const BMessage& message, const char* name, type_code type, int32 index)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message.FindData(name, type, index, &data, &size) != B_OK || size != sizeof(Unsigned))
		return false;
	Unsigned value;
	memcpy(&value, data, sizeof(value));
	AppendFormat(out, "%llu", static_cast<unsigned long long>(value));
	return true;
}

void AppendMessage(std::string& out, const BMessage& message);

void AppendItem(
    std::string& out, const BMessage& message, const char* name, type_code type, int32 index)
{
	// In each case a return means the item is written, and a break leads to the raw bytes below
	// the switch. The value is read before anything is appended, so a failed read leaves no
	// half-written item.
	switch (type) {
	case B_RECT_TYPE: {
		BRect rect;
		if (message.FindRect(name, index, &rect) != B_OK)
			break;
		out += '[';
		AppendFloat(out, rect.left);
		out += ", ";
		AppendFloat(out, rect.top);
		out += ", ";
		AppendFloat(out, rect.right);
		out += ", ";
		AppendFloat(out, rect.bottom);
		out += ']';
		return;
	}
	case B_POINT_TYPE: {
		BPoint point;
		if (message.FindPoint(name, index, &point) != B_OK)
			break;
		out += '[';
		AppendFloat(out, point.x);
		out += ", ";
		AppendFloat(out, point.y);
		out += ']';
		return;
	}
	case B_INT8_TYPE: {
		int8 value;
		if (message.FindInt8(name, index, &value) != B_OK)
			break;
		AppendFormat(out, "%d", int(value));
		return;
	}
	case B_INT16_TYPE: {
		int16 value;
		if (message.FindInt16(name, index, &value) != B_OK)
			break;
		AppendFormat(out, "%d", int(value));
		return;
	}
	case B_INT32_TYPE: {
		int32 value;
		if (message.FindInt32(name, index, &value) != B_OK)
			break;
		AppendFormat(out, "%ld", long(value));
		return;
	}
	case B_INT64_TYPE: {
		int64 value;
		if (message.FindInt64(name, index, &value) != B_OK)
			break;
		AppendFormat(out, "%lld", static_cast<long long>(value));
		return;
	}
	case B_UINT8_TYPE:
		if (AppendUnsigned<uint8>(out, message, name, type, index))
			return;
		break;
	case B_UINT16_TYPE:
		if (AppendUnsigned<uint16>(out, message, name, type, index))
			return;
		break;
	case B_UINT32_TYPE:
		if (AppendUnsigned<uint32>(out, message, name, type, index))
			return;
		break;
	case B_UINT64_TYPE:
		if (AppendUnsigned<uint64>(out, message, name, type, index))
			return;
		break;
	case B_FLOAT_TYPE: {
		float value;
		if (message.FindFloat(name, index, &value) != B_OK)
			break;
		AppendFloat(out, value);
		return;
	}
	case B_DOUBLE_TYPE: {
		double value;
		if (message.FindDouble(name, index, &value) != B_OK)
			break;
		AppendDouble(out, value);
		return;
	}
	case B_BOOL_TYPE: {
		bool value;
		if (message.FindBool(name, index, &value) != B_OK)
			break;
		out += value ? "true" : "false";
		return;
	}
	case B_STRING_TYPE: {
		const char* value = nullptr;
		if (message.FindString(name, index, &value) != B_OK || value == nullptr)
			break;
		AppendString(out, value);
		return;
	}
	case B_MESSAGE_TYPE: {
		BMessage nested;
		if (message.FindMessage(name, index, &nested) != B_OK)
			break;
		AppendMessage(out, nested);
		return;
	}
	default:
		break;
	}

	// Reached by types without a case and by reads that failed. Something must be appended here,
	// or the commas in the list would have no value between them.
	const void* data = nullptr;
	ssize_t size = 0;
	if (message.FindData(name, type, index, &data, &size) == B_OK && size >= 0)
		AppendBase64(out, static_cast<const unsigned char*>(data), size_t(size));
	else
		out += "null";
}

void AppendMessage(std::string& out, const BMessage& message)
{
	out += "{\"what\": ";
	// The quotes tell the two forms apart: a code of 1 is written as the number 1, never as a
	// string.
	if (IsPrintable(message.what))
		AppendString(out, FourCharacters(message.what));
	else
		AppendFormat(out, "%lu", static_cast<unsigned long>(message.what));
	out += ", \"fields\": [";

	const char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	// The index counts fields of all types together, and the first index without a field ends the
	// walk.
	for (int32 field = 0; message.GetInfo(B_ANY_TYPE, field, &name, &type, &count) == B_OK;
	     field++) {
		if (field > 0)
			out += ", ";
		out += "{\"name\": ";
		AppendString(out, name);
		out += ", \"type\": ";
		AppendString(out, FourCharacters(type));
		out += ", \"items\": [";
		for (int32 item = 0; item < count; item++) {
			if (item > 0)
				out += ", ";
			AppendItem(out, message, name, type, item);
		}
		out += "]}";
	}
	out += "]}";
}

} // namespace

std::string message_to_json(const BMessage& message)
{
	std::string out;
	AppendMessage(out, message);
	return out;
}

#include "MimeTranslation.h"

#include <AppDefs.h>
#include <TypeConstants.h>
#include <Utf8.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace {

std::string AsciiLower(std::string_view text)
{
	std::string lower(text);
	for (char& c : lower)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	return lower;
}

// A MIME type split into its media type and charset parameter, both lower
// case, white space and quotes removed: "text/plain; charset=\"UTF-8\"" gives
// {"text/plain", "utf-8"}.
struct MediaType {
	std::string media;
	std::string charset;
};

MediaType ParseMediaType(std::string_view type)
{
	std::string compact;
	for (char c : type) {
		if (c != ' ' && c != '\t' && c != '"')
			compact += c;
	}
	compact = AsciiLower(compact);
	MediaType parsed;
	size_t semicolon = compact.find(';');
	parsed.media = compact.substr(0, semicolon);
	while (semicolon != std::string::npos) {
		size_t next = compact.find(';', semicolon + 1);
		std::string_view parameter
		    = std::string_view(compact).substr(semicolon + 1, next - semicolon - 1);
		if (parameter.starts_with("charset="))
			parsed.charset = parameter.substr(8);
		semicolon = next;
	}
	return parsed;
}

std::string Latin1ToUtf8(std::string_view bytes)
{
	std::string out;
	out.reserve(bytes.size());
	for (char c : bytes)
		append_utf8(out, static_cast<unsigned char>(c));
	return out;
}

// UTF-16 with an optional byte-order mark; without one, `bigEndian` decides.
// Unpaired surrogates and a trailing odd byte become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
	size_t start = 0;
	if (bytes.size() >= 2) {
		auto first = static_cast<unsigned char>(bytes[0]);
		auto second = static_cast<unsigned char>(bytes[1]);
		if (first == 0xFE && second == 0xFF) {
			bigEndian = true;
			start = 2;
		} else if (first == 0xFF && second == 0xFE) {
			bigEndian = false;
			start = 2;
		}
	}
	auto unitAt = [&](size_t i) {
		auto a = static_cast<unsigned char>(bytes[i]);
		auto b = static_cast<unsigned char>(bytes[i + 1]);
		return bigEndian ? uint32((a << 8) | b) : uint32((b << 8) | a);
	};
	std::string out;
	out.reserve(bytes.size() / 2);
	size_t i = start;
	for (; i + 1 < bytes.size(); i += 2) {
		uint32 unit = unitAt(i);
		if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
			uint32 low = unitAt(i + 2);
			if (low >= 0xDC00 && low <= 0xDFFF) {
				append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
				i += 2;
				continue;
			}
		}
		append_utf8(out, unit);
	}
	if (i < bytes.size())
		append_utf8(out, 0xFFFD);
	return out;
}

bool HasUtf16ByteOrderMark(std::string_view bytes)
{
	return bytes.size() >= 2
	    && ((bytes[0] == '\xFF' && bytes[1] == '\xFE')
	        || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

bool IsUtf8Charset(std::string_view charset)
{
	return charset.empty() || charset == "utf-8" || charset == "utf8" || charset == "us-ascii";
}

// Text bytes in the given charset as UTF-8, or nullopt for a charset this
// translation does not read. Bytes that claim UTF-8 are kept as they are.

std::optional<std::string> TextAsUtf8(std::string_view bytes, std::string_view charset)
{
	if (IsUtf8Charset(charset))
		return std::string(bytes);
	if (charset == "iso-8859-1" || charset == "latin1" || charset == "iso_8859-1")
		return Latin1ToUtf8(bytes);
	if (charset == "utf-16" || charset == "utf-16be")
		return Utf16ToUtf8(bytes, true);
	if (charset == "utf-16le")
		return Utf16ToUtf8(bytes, false);
	return std::nullopt;
}

// Rank of a plain-text type, lower is better; nullopt for a type that is not
// plain text or whose charset cannot be read.
std::optional<int> PlainTextRank(const MediaType& type)
{
	if (type.media == "text/plain") {
		if (type.charset == "utf-8" || type.charset == "utf8")
			return 0;
		if (type.charset.empty())
			return 1;
		if (TextAsUtf8({}, type.charset))
			return 2;
		return std::nullopt;
	}
	if (type.media == "utf8_string")
		return 3;
	if (type.media == "string")
		return 4;
	if (type.media == "text")
		return 5;
	return std::nullopt;
}

// Line ends become LF: other programs offer CRLF (GTK's) or a lone CR.
void NormalizeLineEnds(std::string& text)
{
	size_t first = text.find('\r');
	if (first == std::string::npos)
		return;
	size_t out = first;
	for (size_t i = first; i < text.size(); i++) {
		if (text[i] != '\r') {
			text[out++] = text[i];
			continue;
		}
		text[out++] = '\n';
		if (i + 1 < text.size() && text[i + 1] == '\n')
			i++;
	}
	text.resize(out);
}

// An item's text as UTF-8 with LF line ends. Bytes that are UTF-8 already
// and hold no CR are the item's own, shared with the message rather than
// copied into it: a large text is not copied on its way to the message.
struct PlainText {
	std::string owned;
	const SharedText* borrowed = nullptr;

	std::string_view Text() const
	{
		return borrowed != nullptr ? std::string_view(borrowed->Data(), borrowed->Length())
		                           : std::string_view(owned);
	}
};

std::optional<PlainText> PlainTextFromItem(const MimeItem& item, const MediaType& type)
{
	PlainText plain;
	if (type.media == "string") {
		plain.owned = Latin1ToUtf8(item.Bytes());
	} else if (type.media == "text/plain" && !IsUtf8Charset(type.charset)) {
		std::optional<std::string> converted = TextAsUtf8(item.Bytes(), type.charset);
		if (!converted)
			return std::nullopt;
		plain.owned = std::move(*converted);
	} else if (item.Bytes().find('\r') == std::string_view::npos) {
		plain.borrowed = &item.data;
		return plain;
	} else {
		plain.owned = item.Bytes();
	}
	NormalizeLineEnds(plain.owned);
	return plain;
}

std::string HtmlAsUtf8(const MimeItem& item, const MediaType& type)
{
	// Some programs offer text/html in UTF-16 with a byte-order mark and no
	// charset parameter.
	if (type.charset.empty() && HasUtf16ByteOrderMark(item.Bytes()))
		return Utf16ToUtf8(item.Bytes(), false);
	if (std::optional<std::string> converted = TextAsUtf8(item.Bytes(), type.charset))
		return *converted;
	return std::string(item.Bytes());
}

// Two texts that differ only in white space show the same characters; HTML
// rarely reproduces a plain text's exact spacing and line ends.
bool SameVisibleText(std::string_view a, std::string_view b)
{
	auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
	size_t i = 0;
	size_t j = 0;
	while (true) {
		while (i < a.size() && isSpace(a[i]))
			i++;
		while (j < b.size() && isSpace(b[j]))
			j++;
		if (i == a.size() || j == b.size())
			return i == a.size() && j == b.size();
		if (a[i] != b[j])
			return false;
		i++;
		j++;
	}
}

// The text's field shares `shared` when given (its bytes are `text`).
void AddTextFields(BMessage& message, std::string_view text, const std::string* html,
    const SharedText* shared = nullptr)
{
	message.AddSharedData(kPlainTextField, B_MIME_TYPE,
	    shared != nullptr ? *shared : SharedText(text.data(), text.size()));
	if (html == nullptr)
		return;
	if (std::optional<std::string> runs = HtmlToRunArray(*html, text))
		message.AddData(kRunArrayField, B_MIME_TYPE, runs->data(), ssize_t(runs->size()));
}

} // namespace

MimeBundle MessageToMime(const BMessage& message)
{
	MimeBundle bundle;
	ssize_t size = message.FlattenedSize();
	if (size > 0) {
		status_t status = B_ERROR;
		SharedText flat = SharedText::Filled(
		    size_t(size), [&](char* bytes) { status = message.Flatten(bytes, size); });
		if (status == B_OK)
			bundle.push_back({kMessageMimeType, std::move(flat)});
	}

	// Both plain items share the message's text where the message shares it.
	SharedText text;
	if (message.FindSharedData(kPlainTextField, B_MIME_TYPE, 0, &text) != B_OK)
		return bundle;
	std::string_view textBytes(text.Data(), text.Length());

	const void* runs = nullptr;
	ssize_t runsSize = 0;
	if (message.FindData(kRunArrayField, B_MIME_TYPE, &runs, &runsSize) == B_OK) {
		std::string_view runBytes(static_cast<const char*>(runs), size_t(runsSize));
		if (std::optional<std::string> html = RunsToHtml(textBytes, runBytes))
			bundle.push_back({"text/html", std::move(*html)});
	}
	bundle.push_back({"text/plain;charset=utf-8", text});
	bundle.push_back({"text/plain", std::move(text)});
	return bundle;
}

std::optional<BMessage> MimeToMessage(const MimeBundle& bundle)
{
	if (bundle.empty())
		return std::nullopt;

	std::vector<MediaType> types;
	types.reserve(bundle.size());
	for (const MimeItem& item : bundle)
		types.push_back(ParseMediaType(item.type));

	for (size_t i = 0; i < bundle.size(); i++) {
		if (types[i].media != kMessageMimeType)
			continue;
		BMessage message;
		if (message.Unflatten(bundle[i].data.Data(), ssize_t(bundle[i].data.Length())) == B_OK)
			return message;
	}

	std::optional<PlainText> plain;
	int plainRank = 0;
	const MimeItem* htmlItem = nullptr;
	const MimeItem* uriItem = nullptr;
	for (size_t i = 0; i < bundle.size(); i++) {
		if (types[i].media == "text/html" && htmlItem == nullptr)
			htmlItem = &bundle[i];
		if (types[i].media == "text/uri-list" && uriItem == nullptr)
			uriItem = &bundle[i];
		std::optional<int> rank = PlainTextRank(types[i]);
		if (!rank || (plain && *rank >= plainRank))
			continue;
		std::optional<PlainText> text = PlainTextFromItem(bundle[i], types[i]);
		if (text && !text->Text().empty()) {
			plain = std::move(text);
			plainRank = *rank;
		}
	}

	std::optional<std::string> html;
	if (htmlItem != nullptr)
		html = HtmlAsUtf8(*htmlItem, ParseMediaType(htmlItem->type));

	if (plain) {
		// The line ends are LFs before the runs are placed on the text, so
		// that their offsets count LFs.
		BMessage message(B_MIME_TYPE);
		bool htmlMatches = html && SameVisibleText(HtmlToText(*html), plain->Text());
		AddTextFields(message, plain->Text(), htmlMatches ? &*html : nullptr, plain->borrowed);
		return message;
	}
	if (std::string htmlText = html ? HtmlToText(*html) : std::string(); !htmlText.empty()) {
		BMessage message(B_MIME_TYPE);
		AddTextFields(message, htmlText, &*html);
		return message;
	}

	BMessage message(B_SIMPLE_DATA);
	if (uriItem != nullptr) {
		for (const std::string& path : PathsFromUriList(uriItem->Bytes()))
			message.AddString(kPathsField, path);
	}
	if (message.IsEmpty()) {
		for (const MimeItem& item : bundle)
			message.AddString(kOfferedTypesField, item.type);
	}
	return message;
}

std::vector<std::string> PathsFromUriList(std::string_view uriList)
{
	auto hexValue = [](char c) -> int {
		if (c >= '0' && c <= '9')
			return c - '0';
		c = char(std::tolower(static_cast<unsigned char>(c)));
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		return -1;
	};

	std::vector<std::string> paths;
	size_t lineStart = 0;
	while (lineStart < uriList.size()) {
		size_t lineEnd = uriList.find('\n', lineStart);
		if (lineEnd == std::string_view::npos)
			lineEnd = uriList.size();
		std::string_view line = uriList.substr(lineStart, lineEnd - lineStart);
		lineStart = lineEnd + 1;
		while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
			line.remove_suffix(1);
		if (line.empty() || line.front() == '#')
			continue;
		if (line.size() < 5 || AsciiLower(line.substr(0, 5)) != "file:")
			continue;
		line.remove_prefix(5);
		if (line.starts_with("//")) {
			line.remove_prefix(2);
			size_t slash = line.find('/');
			if (slash == std::string_view::npos)
				continue;
			std::string host = AsciiLower(line.substr(0, slash));
			if (!host.empty() && host != "localhost")
				continue;
			line.remove_prefix(slash);
		}
		if (!line.starts_with("/"))
			continue;

		std::string path;
		bool valid = true;
		for (size_t i = 0; i < line.size(); i++) {
			char c = line[i];
			if (c == '%') {
				int high = i + 2 < line.size() ? hexValue(line[i + 1]) : -1;
				int low = high >= 0 ? hexValue(line[i + 2]) : -1;
				if (low < 0) {
					valid = false;
					break;
				}
				c = char(high * 16 + low);
				i += 2;
			}
			if (c == '\0') {
				valid = false;
				break;
			}
			path += c;
		}
		if (valid)
			paths.push_back(std::move(path));
	}
	return paths;
}

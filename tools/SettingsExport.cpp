/*
 * Collects the parts of each clipping from the settings message and writes the complete ones as
 * plain text or as an HTML page. ReadClippings sorts the fields into a map by index, so the output
 * follows the index and not the order of the fields. The map holds views into the message's own
 * data, so the message must stay alive and unchanged until the export is done.
 */
#include "SettingsExport.h"

#include <Message.h>
#include <MimeTranslation.h>
#include <TextRunArray.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace {

struct Clipping {
	bool framed = false;
	std::optional<std::string_view> text;
	std::optional<std::string_view> flatRuns;
};

// The index of a key written as the program writes it: decimal digits
// without sign or leading zeros, below `total`.
std::optional<int32> KeyIndex(const char* digits, int32 total)
{
	// Refusing leading zeros gives each index one spelling: "S01" cannot stand for "S1". An empty
	// rest fails here too.
	if (digits[0] < '0' || digits[0] > '9' || (digits[0] == '0' && digits[1] != '\0'))
		return std::nullopt;
	int64 value = 0;
	for (const char* c = digits; *c != '\0'; c++) {
		if (*c < '0' || *c > '9')
			return std::nullopt;
		// Testing against the total after each digit keeps the value small, so even an endless row
		// of digits cannot overflow it. A total of 0 or less refuses every key.
		value = value * 10 + (*c - '0');
		if (value >= total)
			return std::nullopt;
	}
	return static_cast<int32>(value);
}

// The clippings by index; the first item of each key counts. One walk over
// the fields, so a huge "Total" costs nothing.
std::map<int32, Clipping> ReadClippings(const BMessage& settings)
{
	int32 total = 0;
	settings.FindInt32("Total", &total);
	std::map<int32, Clipping> clippings;
	for (int32 field = 0; field < settings.CountNames(B_ANY_TYPE); field++) {
		const char* name = nullptr;
		type_code type = 0;
		const void* data = nullptr;
		ssize_t size = 0;
		if (settings.FindDataAt(field, &name, &type, &data, &size) != B_OK || name[0] == '\0')
			continue;
		std::optional<int32> index = KeyIndex(name + 1, total);
		if (!index)
			continue;
		// This makes an entry even if the field is then ignored; export_clippings skips entries
		// that lack a frame or a text.
		Clipping& clipping = clippings[*index];
		if (name[0] == 'F' && type == B_RECT_TYPE && size == ssize_t(sizeof(BRect))
		    && !clipping.framed) {
			BRect frame;
			std::memcpy(&frame, data, sizeof(frame));
			clipping.framed = std::isfinite(frame.left) && std::isfinite(frame.top)
			    && std::isfinite(frame.right) && std::isfinite(frame.bottom);
		} else if (name[0] == 'S' && type == B_STRING_TYPE && !clipping.text) {
			// The board takes the text up to its first zero byte.
			const char* text = static_cast<const char*>(data);
			// The field's size bounds the search, so data without a zero byte is not read past its
			// end.
			clipping.text = std::string_view(text, strnlen(text, size_t(size)));
		} else if (name[0] == 'A' && type == B_MIME_TYPE && !clipping.flatRuns) {
			clipping.flatRuns = std::string_view(static_cast<const char*>(data), size_t(size));
		}
	}
	return clippings;
}

// The clipping must have its text. Styles that cannot be unflattened or turned into spans cost
// only the styling: the text is then written plain.
std::string ClippingHtml(const Clipping& clipping)
{
	if (clipping.flatRuns) {
		int32 size = 0;
		std::unique_ptr<text_run_array, decltype(&std::free)> runs(
		    unflatten_run_array(clipping.flatRuns->data(), clipping.flatRuns->size(), &size),
		    &std::free);
		if (runs != nullptr) {
			std::optional<std::string> spans = RunsToHtmlSpans(*clipping.text,
			    std::string_view(reinterpret_cast<const char*>(runs.get()), size_t(size)));
			if (spans)
				return *spans;
		}
	}
	return TextToHtml(*clipping.text);
}

} // namespace

std::string export_clippings(const BMessage& settings, ExportFormat format)
{
	std::string out;
	if (format == ExportFormat::Html) {
		out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
		      "<title>Clipfen clippings</title></head><body>";
	}
	bool first = true;
	for (const auto& [index, clipping] : ReadClippings(settings)) {
		if (!clipping.framed || !clipping.text)
			continue;
		// The blank line goes before each clipping but the first one written, so skipped entries
		// leave no gap: "a" and "b" give "a\n\nb\n", and no clippings give an empty text.
		if (format == ExportFormat::Text) {
			if (!first)
				out += "\n\n";
			out += *clipping.text;
		} else {
			out += "\n<div class=\"clipping\" style=\"white-space:pre-wrap;margin:0 0 1em 0\">";
			out += ClippingHtml(clipping);
			out += "</div>";
		}
		first = false;
	}
	if (format == ExportFormat::Html)
		out += "</body></html>\n";
	else if (!first)
		out += '\n';
	return out;
}

// Translation between run arrays and HTML, for MimeTranslation.
//
// Out: each run becomes a <span> whose inline style gives the run's family,
// size (in px, one kit unit being one logical pixel), weight, slant,
// decoration and colour; line ends become <br>. The run array is validated
// first, as any run array from a message may be.
#include "MimeTranslation.h"

#include <Font.h>
#include <TextRunArray.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void AppendEscaped(std::string& html, std::string_view text)
{
	for (char c : text) {
		switch (c) {
		case '&':
			html += "&amp;";
			break;
		case '<':
			html += "&lt;";
			break;
		case '>':
			html += "&gt;";
			break;
		case '"':
			html += "&quot;";
			break;
		case '\n':
			html += "<br>";
			break;
		case '\r':
			break;
		default:
			html += c;
		}
	}
}

// A CSS string for a family name: quoted, with quotes and backslashes and
// anything that could end the attribute escaped.
void AppendFamily(std::string& html, const char* family)
{
	html += '\'';
	for (const char* c = family; *c != '\0'; c++) {
		if (*c == '\'' || *c == '\\' || *c == '"' || *c == '<' || *c == '>' || *c == '&') {
			char escaped[8];
			std::snprintf(
			    escaped, sizeof(escaped), "\\%x ", unsigned(static_cast<unsigned char>(*c)));
			html += escaped;
		} else if (static_cast<unsigned char>(*c) >= 0x20) {
			html += *c;
		}
	}
	html += '\'';
}

void AppendStyle(std::string& html, const text_run& run)
{
	font_family family;
	font_style style;
	run.font.GetFamilyAndStyle(&family, &style);
	family[sizeof(family) - 1] = '\0';
	uint16 face = run.font.Face();

	html += "<span style=\"font-family:";
	AppendFamily(html, family);
	char buffer[96];
	std::snprintf(buffer, sizeof(buffer), ";font-size:%gpx;font-weight:%s;font-style:%s",
	    double(run.font.Size()), (face & B_BOLD_FACE) != 0 ? "bold" : "normal",
	    (face & B_ITALIC_FACE) != 0 ? "italic" : "normal");
	html += buffer;
	if ((face & (B_UNDERSCORE_FACE | B_STRIKEOUT_FACE)) != 0) {
		html += ";text-decoration:";
		if ((face & B_UNDERSCORE_FACE) != 0)
			html += " underline";
		if ((face & B_STRIKEOUT_FACE) != 0)
			html += " line-through";
	}
	std::snprintf(buffer, sizeof(buffer), ";color:#%02x%02x%02x\">", run.color.red, run.color.green,
	    run.color.blue);
	html += buffer;
}

} // namespace

std::optional<std::string> RunsToHtml(std::string_view text, std::string_view runArrayBytes)
{
	text_run_array* checked = nullptr;
	if (!validate_run_array(
	        runArrayBytes.data(), runArrayBytes.size(), int32(text.size()), &checked))
		return std::nullopt;
	std::unique_ptr<text_run_array, decltype(&std::free)> runs(checked, &std::free);

	std::string html = "<html><head><meta charset=\"utf-8\"></head><body>";
	for (int32 i = 0; i < runs->count; i++) {
		size_t start = size_t(std::max<int32>(runs->runs[i].offset, 0));
		size_t end = i + 1 < runs->count ? size_t(runs->runs[i + 1].offset) : text.size();
		start = std::min(start, text.size());
		end = std::min(std::max(end, start), text.size());
		AppendStyle(html, runs->runs[i]);
		AppendEscaped(html, text.substr(start, end - start));
		html += "</span>";
	}
	html += "</body></html>";
	return html;
}

// FIXME: reading styles back out of HTML (spans' inline styles, <b>, <i>,
// <font>) into a run array is not written yet; until it is, dropped HTML
// brings its text without styles.
std::optional<std::string> HtmlToRunArray(std::string_view html, std::string_view text)
{
	return std::nullopt;
}

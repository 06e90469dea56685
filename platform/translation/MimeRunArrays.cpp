// Translation between run arrays and HTML, for MimeTranslation.
//
// Out: each run becomes a <span> whose inline style gives the run's family,
// size (in px, one kit unit being one logical pixel), weight, slant,
// decoration and colour; line ends become <br>. The run array is validated
// first, as any run array from a message may be.
//
// In: the styles HtmlStyleRuns reads along the HTML's text become runs over
// the text of the drop, starting from the font a dropped clipping gets (the
// plain font at size 10, black). The HTML's text must show the same
// characters as that text; where only white space differs, each run starts at
// the same visible character in the drop's text.
#include "MimeTranslation.h"

#include "HtmlStyles.h"

#include <Font.h>
#include <TextRunArray.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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

namespace {

bool IsTextSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Moves run offsets in `from` to the same visible characters of `to`, which
// shows the same characters with other white space. A run that styles only
// white space goes; of runs arriving at the same place the last one stays.
// False when the two texts do not match.
bool MapOffsets(std::vector<HtmlStyleRun>& runs, std::string_view from, std::string_view to)
{
	std::vector<HtmlStyleRun> mapped;
	mapped.reserve(runs.size());
	size_t i = 0;
	size_t j = 0;
	size_t next = 0;
	bool firstVisible = true;
	while (true) {
		while (i < from.size() && IsTextSpace(from[i]))
			i++;
		while (j < to.size() && IsTextSpace(to[j]))
			j++;
		if (i == from.size() || j == to.size()) {
			if (i != from.size() || j != to.size())
				return false;
			break;
		}
		if (from[i] != to[j])
			return false;
		// Every run that starts at or before this visible character.
		for (; next < runs.size() && runs[next].offset <= i; next++) {
			size_t offset = firstVisible ? 0 : j;
			if (!mapped.empty() && mapped.back().offset == offset)
				mapped.back().style = runs[next].style;
			else
				mapped.push_back({offset, runs[next].style});
		}
		firstVisible = false;
		i++;
		j++;
	}
	if (mapped.empty())
		mapped.push_back(runs.front());
	// Replacing a run's style may have made it equal to the one before.
	std::vector<HtmlStyleRun> merged;
	merged.reserve(mapped.size());
	for (const HtmlStyleRun& run : mapped) {
		if (merged.empty() || !(merged.back().style == run.style))
			merged.push_back(run);
	}
	runs = std::move(merged);
	return true;
}

} // namespace

std::optional<std::string> HtmlToRunArray(std::string_view html, std::string_view text)
{
	BFont plain(be_plain_font);
	plain.SetSize(10);
	HtmlStyle base;
	plain.GetFamilyAndStyle(&base.family, nullptr);
	base.family[sizeof(base.family) - 1] = '\0';
	base.size = plain.Size();

	std::string extracted;
	std::vector<HtmlStyleRun> runs = HtmlStyleRuns(html, base, &extracted);
	if (runs.empty() || text.empty() || text.size() > size_t(INT32_MAX))
		return std::nullopt;
	if (extracted != text && !MapOffsets(runs, extracted, text))
		return std::nullopt;

	int32 size = 0;
	std::unique_ptr<text_run_array, decltype(&std::free)> array(
	    alloc_run_array(int32(runs.size()), &size), &std::free);
	if (!array)
		return std::nullopt;
	for (size_t k = 0; k < runs.size(); k++) {
		text_run& run = array->runs[k];
		run.offset = int32(runs[k].offset);
		run.font = plain;
		run.font.SetFamilyAndStyle(runs[k].style.family, nullptr);
		run.font.SetFace(runs[k].style.face);
		run.font.SetSize(runs[k].style.size);
		run.color = runs[k].style.color;
	}

	text_run_array* checked = nullptr;
	if (!validate_run_array(array.get(), size_t(size), int32(text.size()), &checked))
		return std::nullopt;
	std::unique_ptr<text_run_array, decltype(&std::free)> result(checked, &std::free);
	return std::string(reinterpret_cast<const char*>(checked), RunArraySize(checked->count));
}

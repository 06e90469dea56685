// Styles read out of HTML from other programs, next to its visible text.
//
// Model: pure functions of their arguments, safe on any thread. The walk over
// the HTML is the one HtmlToText makes (the text extraction reports each tag
// to an observer), so the styled text and the extracted text cannot differ.
// The HTML comes from another process: the walk is one forward pass without
// recursion, the element stack is capped (deeper elements take the style of
// the deepest one kept), attribute and style values are parsed within the tag
// that holds them, and the number of runs is capped.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A tag as the text extraction met it: the name in lower case (at most 16
// characters), everything between the name and the closing '>' unparsed.
struct HtmlTag {
	std::string_view name;
	std::string_view attributes;
	bool closing = false;
	bool selfClosing = false;
};

// Told about each named tag after it took effect on the text; `nextOffset` is
// the byte offset in the extracted text at which the next visible character
// after the tag will be (counting a collapsed space still to come).
class HtmlTagObserver {
public:
	virtual ~HtmlTagObserver() = default;
	virtual void TagSeen(const HtmlTag& tag, size_t nextOffset) = 0;
};

// HtmlToText (MimeTranslation.h), reporting tags to `observer` (may be null).
std::string HtmlToText(std::string_view html, HtmlTagObserver* observer);

// What a run of dropped HTML looks like, in the kit's terms.
struct HtmlStyle {
	font_family family = {};
	float size = kDefaultFontSize;
	uint16 face = 0; // B_BOLD_FACE, B_ITALIC_FACE, B_UNDERSCORE_FACE, B_STRIKEOUT_FACE
	rgb_color color = {0, 0, 0, 255};

	bool operator==(const HtmlStyle& other) const;
};

struct HtmlStyleRun {
	size_t offset = 0;
	HtmlStyle style;
};

// The most elements whose styles are kept open at once, and the most runs
// one HTML text may give.
inline constexpr size_t kMaxHtmlStyleDepth = 256;
inline constexpr size_t kMaxHtmlStyleRuns = 1 << 16;

// The text of `html` (exactly HtmlToText's) in *text, and its style runs:
// the first at offset 0 with `base` unless the HTML styles the very start,
// each later one where the style changes, none at or after the text's end.
// Empty when the HTML has more style changes than kMaxHtmlStyleRuns.
std::vector<HtmlStyleRun> HtmlStyleRuns(
    std::string_view html, const HtmlStyle& base, std::string* text);

// Styles of dropped HTML: an element stack fed by the text extraction's walk.
//
// Each opening tag pushes the style of its parent changed by what the element
// means (<b>, <i>, <font>, headings, ...) and by its style attribute; a closing
// tag pops back to the nearest open element of its name (or is ignored when
// there is none). Elements beyond kMaxHtmlStyleDepth are only counted: they
// and their content take the style of the deepest element kept. Every change
// of the current style is noted at the offset where the next character goes.
#include "HtmlStyles.h"

#include <TextRunArray.h>
#include <Utf8.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

bool IsSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

char LowerAscii(char c)
{
	return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string_view Trim(std::string_view text)
{
	while (!text.empty() && IsSpace(text.front()))
		text.remove_prefix(1);
	while (!text.empty() && IsSpace(text.back()))
		text.remove_suffix(1);
	return text;
}

std::string Lower(std::string_view text)
{
	std::string lower(text);
	for (char& c : lower)
		c = LowerAscii(c);
	return lower;
}

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	c = LowerAscii(c);
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	return -1;
}

// A character reference to U+0000 stands for U+FFFD, as in HTML.
void AppendUtf8(std::string& out, uint32 codePoint)
{
	append_utf8(out, codePoint == 0 ? 0xFFFD : codePoint);
}

// Attribute values may hide quotes and other characters behind references
// (style="font-family:&quot;Times New Roman&quot;"). Only the references that
// matter in style values are decoded; any other '&' stays as it is.
std::string DecodeAttribute(std::string_view value)
{
	struct Named {
		std::string_view name;
		char c;
	};
	constexpr std::array kNamed = {Named {"quot;", '"'}, Named {"apos;", '\''}, Named {"amp;", '&'},
	    Named {"lt;", '<'}, Named {"gt;", '>'}, Named {"nbsp;", ' '}};
	std::string out;
	out.reserve(value.size());
	for (size_t i = 0; i < value.size(); i++) {
		if (value[i] != '&') {
			out += value[i];
			continue;
		}
		std::string_view rest = value.substr(i + 1);
		bool done = false;
		for (const Named& named : kNamed) {
			if (rest.starts_with(named.name)) {
				out += named.c;
				i += named.name.size();
				done = true;
				break;
			}
		}
		if (!done && rest.starts_with('#')) {
			bool hex = rest.size() > 1 && LowerAscii(rest[1]) == 'x';
			size_t k = hex ? 2 : 1;
			uint32 codePoint = 0;
			size_t digits = 0;
			for (; k < rest.size() && digits < 8; k++, digits++) {
				int digit = hex ? HexDigit(rest[k])
				                : (rest[k] >= '0' && rest[k] <= '9' ? rest[k] - '0' : -1);
				if (digit < 0)
					break;
				codePoint = codePoint * (hex ? 16 : 10) + uint32(digit);
			}
			if (digits > 0) {
				AppendUtf8(out, codePoint);
				i += k + (k < rest.size() && rest[k] == ';' ? 1 : 0);
				done = true;
			}
		}
		if (!done)
			out += '&';
	}
	return out;
}

// Calls `visit(name, value)` for each attribute of a tag; names in lower case,
// values with references decoded.
template <typename Visit>
void ForEachAttribute(std::string_view attributes, Visit visit)
{
	size_t i = 0;
	while (i < attributes.size()) {
		while (i < attributes.size() && (IsSpace(attributes[i]) || attributes[i] == '/'))
			i++;
		size_t nameStart = i;
		while (i < attributes.size() && !IsSpace(attributes[i]) && attributes[i] != '='
		    && attributes[i] != '/')
			i++;
		std::string name = Lower(attributes.substr(nameStart, i - nameStart));
		while (i < attributes.size() && IsSpace(attributes[i]))
			i++;
		std::string_view value;
		if (i < attributes.size() && attributes[i] == '=') {
			i++;
			while (i < attributes.size() && IsSpace(attributes[i]))
				i++;
			if (i < attributes.size() && (attributes[i] == '"' || attributes[i] == '\'')) {
				char quote = attributes[i++];
				size_t valueEnd = attributes.find(quote, i);
				if (valueEnd == std::string_view::npos)
					valueEnd = attributes.size();
				value = attributes.substr(i, valueEnd - i);
				i = valueEnd + 1;
			} else {
				size_t valueStart = i;
				while (i < attributes.size() && !IsSpace(attributes[i]))
					i++;
				value = attributes.substr(valueStart, i - valueStart);
			}
		}
		if (name.empty()) {
			// A stray '=' or quote: step over it so the scan moves on.
			if (i == nameStart)
				i++;
			continue;
		}
		visit(std::string_view(name), DecodeAttribute(value));
	}
}

std::optional<float> ParseNumber(std::string_view& text)
{
	float value = 0;
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || !std::isfinite(value))
		return std::nullopt;
	text.remove_prefix(size_t(end - text.data()));
	return value;
}

struct NamedColor {
	std::string_view name;
	uint32 rgb;
};

constexpr std::array kNamedColors = {
    NamedColor {"black", 0x000000},
    NamedColor {"white", 0xffffff},
    NamedColor {"red", 0xff0000},
    NamedColor {"green", 0x008000},
    NamedColor {"blue", 0x0000ff},
    NamedColor {"yellow", 0xffff00},
    NamedColor {"cyan", 0x00ffff},
    NamedColor {"aqua", 0x00ffff},
    NamedColor {"magenta", 0xff00ff},
    NamedColor {"fuchsia", 0xff00ff},
    NamedColor {"gray", 0x808080},
    NamedColor {"grey", 0x808080},
    NamedColor {"silver", 0xc0c0c0},
    NamedColor {"maroon", 0x800000},
    NamedColor {"olive", 0x808000},
    NamedColor {"lime", 0x00ff00},
    NamedColor {"navy", 0x000080},
    NamedColor {"purple", 0x800080},
    NamedColor {"teal", 0x008080},
    NamedColor {"orange", 0xffa500},
    NamedColor {"brown", 0xa52a2a},
    NamedColor {"pink", 0xffc0cb},
    NamedColor {"gold", 0xffd700},
    NamedColor {"indigo", 0x4b0082},
    NamedColor {"violet", 0xee82ee},
    NamedColor {"darkred", 0x8b0000},
    NamedColor {"darkgreen", 0x006400},
    NamedColor {"darkblue", 0x00008b},
    NamedColor {"darkgray", 0xa9a9a9},
    NamedColor {"darkgrey", 0xa9a9a9},
    NamedColor {"lightgray", 0xd3d3d3},
    NamedColor {"lightgrey", 0xd3d3d3},
};

rgb_color ColorFromRgb(uint32 rgb)
{
	return {uint8(rgb >> 16), uint8(rgb >> 8), uint8(rgb), 255};
}

// "#rgb", "#rrggbb" (and both with alpha, which is ignored), rgb()/rgba()
// with numbers or percentages, a named colour; `bareHex` also accepts six hex
// digits without '#', as <font color> has it.
std::optional<rgb_color> ParseColor(std::string_view value, bool bareHex)
{
	std::string lower = Lower(Trim(value));
	std::string_view text = lower;
	bool hash = text.starts_with('#');
	bool allHex = std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
	if (hash || (bareHex && text.size() == 6 && allHex)) {
		if (hash)
			text.remove_prefix(1);
		uint32 digits[8];
		if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8)
			return std::nullopt;
		for (size_t k = 0; k < text.size(); k++) {
			int digit = HexDigit(text[k]);
			if (digit < 0)
				return std::nullopt;
			digits[k] = uint32(digit);
		}
		if (text.size() <= 4)
			return rgb_color {
			    uint8(digits[0] * 17), uint8(digits[1] * 17), uint8(digits[2] * 17), 255};
		return rgb_color {uint8(digits[0] * 16 + digits[1]), uint8(digits[2] * 16 + digits[3]),
		    uint8(digits[4] * 16 + digits[5]), 255};
	}
	if (text.starts_with("rgb(") || text.starts_with("rgba(")) {
		text.remove_prefix(text.find('(') + 1);
		uint8 channels[3];
		for (uint8& channel : channels) {
			while (!text.empty() && (IsSpace(text.front()) || text.front() == ','))
				text.remove_prefix(1);
			std::optional<float> number = ParseNumber(text);
			if (!number)
				return std::nullopt;
			float scaled = *number;
			if (text.starts_with('%')) {
				scaled = scaled * 255.0f / 100.0f;
				text.remove_prefix(1);
			}
			channel = uint8(std::lround(std::clamp(scaled, 0.0f, 255.0f)));
		}
		return rgb_color {channels[0], channels[1], channels[2], 255};
	}
	for (const NamedColor& named : kNamedColors) {
		if (text == named.name)
			return ColorFromRgb(named.rgb);
	}
	return std::nullopt;
}

// <font size=1..7> in pixels, 3 being the board's plain size.
constexpr std::array<float, 7> kFontSizePixels
    = {6.25f, 8.125f, 10.0f, 11.25f, 15.0f, 20.0f, 30.0f};

// font-size: px, pt (a point is 4/3 px), em and % of the parent's size, rem
// of the base size, and the keywords.
std::optional<float> ParseFontSize(std::string_view value, float parent, float base)
{
	std::string lower = Lower(Trim(value));
	struct Keyword {
		std::string_view name;
		float pixels;
	};
	constexpr std::array kKeywords = {Keyword {"xx-small", 5.625f}, Keyword {"x-small", 6.25f},
	    Keyword {"small", 8.125f}, Keyword {"medium", 10.0f}, Keyword {"large", 11.25f},
	    Keyword {"x-large", 15.0f}, Keyword {"xx-large", 20.0f}, Keyword {"xxx-large", 30.0f}};
	for (const Keyword& keyword : kKeywords) {
		if (lower == keyword.name)
			return keyword.pixels;
	}
	if (lower == "smaller")
		return std::max(parent / 1.2f, kMinFontSize);
	if (lower == "larger")
		return std::min(parent * 1.2f, kMaxFontSize);
	std::string_view text = lower;
	if (text.starts_with('+'))
		text.remove_prefix(1);
	std::optional<float> number = ParseNumber(text);
	if (!number || *number < 0)
		return std::nullopt;
	text = Trim(text);
	float size;
	if (text == "px")
		size = *number;
	else if (text == "pt")
		size = *number * 4.0f / 3.0f;
	else if (text == "em")
		size = *number * parent;
	else if (text == "rem")
		size = *number * base;
	else if (text == "%")
		size = *number * parent / 100.0f;
	else
		return std::nullopt;
	if (!std::isfinite(size))
		return std::nullopt;
	return std::clamp(size, kMinFontSize, kMaxFontSize);
}

// <font size>: 1 to 7, or +n / -n from 3.
std::optional<float> ParseLegacyFontSize(std::string_view value)
{
	std::string_view text = Trim(value);
	int sign = 0;
	if (text.starts_with('+') || text.starts_with('-')) {
		sign = text.front() == '+' ? 1 : -1;
		text.remove_prefix(1);
	}
	if (text.empty() || text.front() < '0' || text.front() > '9')
		return std::nullopt;
	int number = 0;
	for (size_t k = 0; k < text.size() && text[k] >= '0' && text[k] <= '9'; k++)
		number = std::min(number * 10 + (text[k] - '0'), 100);
	int index = sign == 0 ? number : 3 + sign * number;
	return kFontSizePixels[size_t(std::clamp(index, 1, 7) - 1)];
}

void CopyFamily(font_family& family, const BFont& font)
{
	font.GetFamilyAndStyle(&family, nullptr);
	family[sizeof(family) - 1] = '\0';
}

// Sets `family` from the first family of a font-family list: quotes removed,
// CSS escapes decoded, generic names mapped. False when it names nothing the
// kit can use (then the parent's family stays).
bool ParseFontFamily(std::string_view value, const HtmlStyle& base, font_family& family)
{
	std::string name;
	std::string_view text = Trim(value);
	char quote = 0;
	bool quoted = false;
	size_t i = 0;
	if (!text.empty() && (text.front() == '"' || text.front() == '\'')) {
		quote = text.front();
		quoted = true;
		i = 1;
	}
	for (; i < text.size(); i++) {
		char c = text[i];
		if (quote != 0 ? c == quote : c == ',')
			break;
		if (c == '\\' && i + 1 < text.size()) {
			uint32 codePoint = 0;
			size_t k = i + 1;
			for (; k < text.size() && k < i + 7 && HexDigit(text[k]) >= 0; k++)
				codePoint = codePoint * 16 + uint32(HexDigit(text[k]));
			if (k > i + 1) {
				AppendUtf8(name, codePoint);
				i = k < text.size() && IsSpace(text[k]) ? k : k - 1;
			} else {
				name += text[++i];
			}
			continue;
		}
		if (static_cast<unsigned char>(c) < 0x20)
			continue;
		// Unquoted names collapse their inner white space.
		if (!quoted && IsSpace(c)) {
			if (!name.empty() && name.back() != ' ')
				name += ' ';
			continue;
		}
		name += c;
	}
	std::string_view trimmed = Trim(name);
	if (trimmed.empty())
		return false;
	if (!quoted) {
		std::string lower = Lower(trimmed);
		if (lower == "monospace" || lower == "ui-monospace") {
			CopyFamily(family, *be_fixed_font);
			return true;
		}
		if (lower == "sans-serif" || lower == "system-ui" || lower == "ui-sans-serif"
		    || lower == "initial") {
			std::memcpy(family, base.family, sizeof(family));
			return true;
		}
		if (lower == "serif" || lower == "ui-serif" || lower == "cursive" || lower == "fantasy"
		    || lower == "math" || lower == "emoji" || lower == "fangsong" || lower == "inherit"
		    || lower == "unset" || lower == "revert" || lower.starts_with("-"))
			return false;
	}
	// Cut at a character boundary when too long for the kit's name array.
	size_t length = std::min(trimmed.size(), sizeof(font_family) - 1);
	while (length > 0 && length < trimmed.size()
	    && (static_cast<unsigned char>(trimmed[length]) & 0xC0) == 0x80)
		length--;
	std::memset(family, 0, sizeof(family));
	std::memcpy(family, trimmed.data(), length);
	return true;
}

void SetFaceBit(HtmlStyle& style, uint16 bit, bool on)
{
	style.face = on ? uint16(style.face | bit) : uint16(style.face & ~bit);
}

// One inline style declaration ("property: value").
void ApplyDeclaration(std::string_view property, std::string_view value, float parentSize,
    const HtmlStyle& base, HtmlStyle& style)
{
	std::string name = Lower(Trim(property));
	std::string lowerValue = Lower(Trim(value));
	if (size_t important = lowerValue.find("!important"); important != std::string::npos)
		lowerValue.resize(important);
	std::string_view v = Trim(lowerValue);
	if (name == "font-family") {
		// Case matters in family names: parse the original text.
		std::string_view original = Trim(value);
		if (size_t important = Lower(original).find("!important"); important != std::string::npos)
			original = original.substr(0, important);
		ParseFontFamily(original, base, style.family);
	} else if (name == "font-size") {
		if (std::optional<float> size = ParseFontSize(v, parentSize, base.size))
			style.size = *size;
	} else if (name == "font-weight") {
		if (v == "bold" || v == "bolder") {
			SetFaceBit(style, B_BOLD_FACE, true);
		} else if (v == "normal" || v == "lighter") {
			SetFaceBit(style, B_BOLD_FACE, false);
		} else {
			std::string_view number = v;
			if (std::optional<float> weight = ParseNumber(number); weight && number.empty())
				SetFaceBit(style, B_BOLD_FACE, *weight >= 600);
		}
	} else if (name == "font-style") {
		if (v == "italic" || v.starts_with("oblique"))
			SetFaceBit(style, B_ITALIC_FACE, true);
		else if (v == "normal")
			SetFaceBit(style, B_ITALIC_FACE, false);
	} else if (name == "color") {
		if (std::optional<rgb_color> color = ParseColor(v, false))
			style.color = *color;
	} else if (name == "text-decoration" || name == "text-decoration-line") {
		if (v.find("none") != std::string_view::npos) {
			SetFaceBit(style, B_UNDERSCORE_FACE | B_STRIKEOUT_FACE, false);
		} else {
			if (v.find("underline") != std::string_view::npos)
				SetFaceBit(style, B_UNDERSCORE_FACE, true);
			if (v.find("line-through") != std::string_view::npos)
				SetFaceBit(style, B_STRIKEOUT_FACE, true);
		}
	}
}

// A style attribute: declarations split at ';' outside quotes and brackets.
void ApplyStyleAttribute(
    std::string_view css, float parentSize, const HtmlStyle& base, HtmlStyle& style)
{
	size_t start = 0;
	char quote = 0;
	int brackets = 0;
	auto declaration = [&](std::string_view text) {
		size_t colon = text.find(':');
		if (colon != std::string_view::npos)
			ApplyDeclaration(
			    text.substr(0, colon), text.substr(colon + 1), parentSize, base, style);
	};
	for (size_t i = 0; i < css.size(); i++) {
		char c = css[i];
		if (quote != 0) {
			if (c == quote)
				quote = 0;
		} else if (c == '"' || c == '\'') {
			quote = c;
		} else if (c == '(') {
			brackets++;
		} else if (c == ')') {
			brackets = std::max(brackets - 1, 0);
		} else if (c == ';' && brackets == 0) {
			declaration(css.substr(start, i - start));
			start = i + 1;
		}
	}
	declaration(css.substr(start));
}

bool IsVoidElement(std::string_view name)
{
	constexpr std::string_view kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img",
	    "input", "link", "meta", "param", "source", "track", "wbr"};
	return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

// Skipped with their content by the text extraction, closing tag included.
bool IsHiddenElement(std::string_view name)
{
	return name == "script" || name == "style" || name == "title" || name == "template";
}

// Elements that end an open element of their own name ("<li>a<li>b").
bool ClosesItsSibling(std::string_view name)
{
	return name == "p" || name == "li" || name == "dt" || name == "dd" || name == "tr"
	    || name == "td" || name == "th" || name == "option";
}

// What an element means for the style of its content, before its attributes.
void ApplyElement(std::string_view name, HtmlStyle& style)
{
	if (name == "b" || name == "strong" || name == "th"
	    || (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6'))
		SetFaceBit(style, B_BOLD_FACE, true);
	else if (name == "i" || name == "em" || name == "cite" || name == "var" || name == "dfn")
		SetFaceBit(style, B_ITALIC_FACE, true);
	else if (name == "u" || name == "ins")
		SetFaceBit(style, B_UNDERSCORE_FACE, true);
	else if (name == "s" || name == "strike" || name == "del")
		SetFaceBit(style, B_STRIKEOUT_FACE, true);
	else if (name == "code" || name == "kbd" || name == "samp" || name == "tt" || name == "pre")
		CopyFamily(style.family, *be_fixed_font);
}

class StyleTracker : public HtmlTagObserver {
public:
	explicit StyleTracker(const HtmlStyle& base) : fBase(base) { fRuns.push_back({0, base}); }

	void TagSeen(const HtmlTag& tag, size_t nextOffset) override
	{
		if (fTooManyRuns || IsHiddenElement(tag.name))
			return;
		if (tag.closing) {
			Close(tag.name);
		} else if (!tag.selfClosing && !IsVoidElement(tag.name)) {
			Open(tag);
		} else {
			return;
		}
		Note(nextOffset);
	}

	// The runs that start before `textLength`; empty after too many changes.
	std::vector<HtmlStyleRun> Finish(size_t textLength)
	{
		if (fTooManyRuns)
			return {};
		while (fRuns.size() > 1 && fRuns.back().offset >= textLength)
			fRuns.pop_back();
		return std::move(fRuns);
	}

private:
	static constexpr size_t kBuckets = 64;

	struct OpenElement {
		std::array<char, 16> name;
		uint8 length;
		HtmlStyle style;

		bool Is(std::string_view other) const
		{
			return other.size() == length && std::memcmp(name.data(), other.data(), length) == 0;
		}
	};

	static size_t Bucket(std::string_view name)
	{
		size_t hash = name.size();
		for (char c : name)
			hash = hash * 31 + static_cast<unsigned char>(c);
		return hash % kBuckets;
	}

	void PopTo(size_t size)
	{
		while (fStack.size() > size) {
			const OpenElement& top = fStack.back();
			fOpenCount[Bucket({top.name.data(), top.length})]--;
			fStack.pop_back();
		}
	}

	const HtmlStyle& Current() const { return fStack.empty() ? fBase : fStack.back().style; }

	void Open(const HtmlTag& tag)
	{
		if (ClosesItsSibling(tag.name) && fOverflow == 0 && !fStack.empty()
		    && fStack.back().Is(tag.name))
			PopTo(fStack.size() - 1);
		if (fStack.size() >= kMaxHtmlStyleDepth) {
			fOverflow++;
			return;
		}
		const HtmlStyle& parent = Current();
		OpenElement element {};
		element.length = uint8(std::min(tag.name.size(), element.name.size()));
		std::memcpy(element.name.data(), tag.name.data(), element.length);
		element.style = parent;
		ApplyElement(tag.name, element.style);
		bool isFont = tag.name == "font";
		ForEachAttribute(tag.attributes, [&](std::string_view name, const std::string& value) {
			if (name == "style") {
				ApplyStyleAttribute(value, parent.size, fBase, element.style);
			} else if (isFont && name == "face") {
				ParseFontFamily(value, fBase, element.style.family);
			} else if (isFont && name == "size") {
				if (std::optional<float> size = ParseLegacyFontSize(value))
					element.style.size = *size;
			} else if (isFont && name == "color") {
				if (std::optional<rgb_color> color = ParseColor(value, true))
					element.style.color = *color;
			}
		});
		fStack.push_back(element);
		fOpenCount[Bucket(tag.name)]++;
	}

	void Close(std::string_view name)
	{
		if (fOverflow > 0) {
			fOverflow--;
			return;
		}
		// Most stray closing tags name nothing open: no search for them.
		if (fOpenCount[Bucket(name)] == 0)
			return;
		for (size_t k = fStack.size(); k > 0; k--) {
			if (fStack[k - 1].Is(name)) {
				PopTo(k - 1);
				return;
			}
		}
	}

	// The current style holds from `offset` on; a change noted at the same
	// place or later (the text it styled has gone) is replaced.
	void Note(size_t offset)
	{
		const HtmlStyle& style = Current();
		while (fRuns.size() > 1 && fRuns.back().offset >= offset)
			fRuns.pop_back();
		if (offset == 0) {
			fRuns.front().style = style;
			return;
		}
		if (fRuns.back().style == style)
			return;
		if (fRuns.size() >= kMaxHtmlStyleRuns) {
			fTooManyRuns = true;
			return;
		}
		fRuns.push_back({offset, style});
	}

	HtmlStyle fBase;
	std::vector<OpenElement> fStack;
	// Open elements per bucket of their names' hashes.
	std::array<uint16, kBuckets> fOpenCount = {};
	size_t fOverflow = 0;
	std::vector<HtmlStyleRun> fRuns;
	bool fTooManyRuns = false;
};

} // namespace

bool HtmlStyle::operator==(const HtmlStyle& other) const
{
	return std::strncmp(family, other.family, sizeof(family)) == 0 && size == other.size
	    && face == other.face && color.red == other.color.red && color.green == other.color.green
	    && color.blue == other.color.blue && color.alpha == other.color.alpha;
}

std::vector<HtmlStyleRun> HtmlStyleRuns(
    std::string_view html, const HtmlStyle& base, std::string* text)
{
	StyleTracker tracker(base);
	*text = HtmlToText(html, &tracker);
	return tracker.Finish(text->size());
}

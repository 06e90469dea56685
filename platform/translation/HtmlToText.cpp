// The visible text of HTML from other programs. One forward pass over the
// input with a few counters of state: no recursion and no element stack, so
// nesting depth costs nothing, and every search for a closing sequence starts
// where the scan stands, so the time is linear in the input and the output is
// never longer than the input plus one newline per tag.
#include "MimeTranslation.h"

#include "HtmlStyles.h"

#include <Utf8.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <iterator>

namespace {

char LowerAscii(char c)
{
	return char(std::tolower(static_cast<unsigned char>(c)));
}

bool IsHtmlSpace(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsNameChar(char c)
{
	return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// A character reference to U+0000 stands for U+FFFD, as in HTML.
void AppendCodePoint(std::string& out, uint32 codePoint)
{
	append_utf8(out, codePoint == 0 ? 0xFFFD : codePoint);
}

struct NamedEntity {
	const char* name;
	uint32 codePoint;
};

constexpr std::array kNamedEntities = {
    NamedEntity {"amp", '&'},
    NamedEntity {"lt", '<'},
    NamedEntity {"gt", '>'},
    NamedEntity {"quot", '"'},
    NamedEntity {"apos", '\''},
    NamedEntity {"nbsp", 0xA0},
    NamedEntity {"copy", 0xA9},
    NamedEntity {"reg", 0xAE},
    NamedEntity {"trade", 0x2122},
    NamedEntity {"hellip", 0x2026},
    NamedEntity {"mdash", 0x2014},
    NamedEntity {"ndash", 0x2013},
    NamedEntity {"lsquo", 0x2018},
    NamedEntity {"rsquo", 0x2019},
    NamedEntity {"ldquo", 0x201C},
    NamedEntity {"rdquo", 0x201D},
    NamedEntity {"laquo", 0xAB},
    NamedEntity {"raquo", 0xBB},
    NamedEntity {"bull", 0x2022},
    NamedEntity {"middot", 0xB7},
    NamedEntity {"deg", 0xB0},
    NamedEntity {"times", 0xD7},
    NamedEntity {"divide", 0xF7},
    NamedEntity {"euro", 0x20AC},
    NamedEntity {"pound", 0xA3},
    NamedEntity {"yen", 0xA5},
    NamedEntity {"cent", 0xA2},
    NamedEntity {"sect", 0xA7},
    NamedEntity {"para", 0xB6},
    NamedEntity {"shy", 0xAD},
};

// Decodes the character reference at html[position] ('&'). On success appends
// it and returns the number of bytes it took; returns 0 for an '&' that starts
// no known reference, which then stands for itself.
size_t DecodeEntity(std::string_view html, size_t position, std::string& out)
{
	// Bounded look-ahead keeps the scan linear on "&&&&...".
	constexpr size_t kLongestReference = 12;
	size_t end = position + 1;
	size_t limit = std::min(html.size(), position + 1 + kLongestReference);
	if (end < limit && html[end] == '#') {
		end++;
		bool hex = end < limit && (html[end] == 'x' || html[end] == 'X');
		if (hex)
			end++;
		size_t digitsStart = end;
		uint32 value = 0;
		while (end < limit
		    && (hex ? std::isxdigit(static_cast<unsigned char>(html[end]))
		            : std::isdigit(static_cast<unsigned char>(html[end])))) {
			int digit = std::isdigit(static_cast<unsigned char>(html[end]))
			    ? html[end] - '0'
			    : LowerAscii(html[end]) - 'a' + 10;
			value = std::min<uint32>(value * (hex ? 16 : 10) + uint32(digit), 0x110000);
			end++;
		}
		if (end == digitsStart)
			return 0;
		if (end < html.size() && html[end] == ';')
			end++;
		AppendCodePoint(out, value);
		return end - position;
	}
	while (end < limit && IsNameChar(html[end]))
		end++;
	std::string_view name = html.substr(position + 1, end - position - 1);
	if (name.empty())
		return 0;
	for (const NamedEntity& entity : kNamedEntities) {
		if (name == entity.name) {
			if (end < html.size() && html[end] == ';')
				end++;
			AppendCodePoint(out, entity.codePoint);
			return end - position;
		}
	}
	return 0;
}

// Sorted, for binary search.
constexpr std::string_view kBlockElements[] = {"address", "article", "aside", "blockquote", "body",
    "caption", "dd", "details", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer",
    "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "html", "li", "main", "nav", "ol",
    "p", "pre", "section", "summary", "table", "tr", "ul"};

bool IsBlockElement(std::string_view name)
{
	return std::binary_search(std::begin(kBlockElements), std::end(kBlockElements), name);
}

// Elements whose content is not shown.
bool IsHiddenElement(std::string_view name)
{
	return name == "script" || name == "style" || name == "title" || name == "template";
}

// Finds "</name" (any case) from `from`; npos when absent.
size_t FindClosingTag(std::string_view html, size_t from, std::string_view name)
{
	for (size_t i = html.find('<', from); i != std::string_view::npos; i = html.find('<', i + 1)) {
		if (i + 1 + name.size() >= html.size())
			return std::string_view::npos;
		if (html[i + 1] != '/')
			continue;
		bool same = true;
		for (size_t k = 0; k < name.size() && same; k++)
			same = LowerAscii(html[i + 2 + k]) == name[k];
		if (same && (i + 2 + name.size() == html.size() || !IsNameChar(html[i + 2 + name.size()])))
			return i;
	}
	return std::string_view::npos;
}

class TextCollector {
public:
	void Character(char c)
	{
		if (fPreformatted > 0) {
			if (c == '\r')
				return;
			fText += c;
			fPendingSpace = false;
			return;
		}
		if (IsHtmlSpace(c)) {
			fPendingSpace = true;
			return;
		}
		if (fPendingSpace && !fText.empty() && fText.back() != '\n')
			fText += ' ';
		fPendingSpace = false;
		fText += c;
	}

	// Decoded references are text, never white space to collapse.
	void Decoded(std::string_view bytes)
	{
		if (fPendingSpace && fPreformatted == 0 && !fText.empty() && fText.back() != '\n')
			fText += ' ';
		fPendingSpace = false;
		fText += bytes;
	}

	void LineBreak()
	{
		fText += '\n';
		fPendingSpace = false;
	}

	void BlockBoundary()
	{
		while (!fText.empty() && fText.back() == '\t')
			fText.pop_back();
		if (!fText.empty() && fText.back() != '\n')
			fText += '\n';
		fPendingSpace = false;
	}

	void CellBoundary()
	{
		if (!fText.empty() && fText.back() != '\n' && fText.back() != '\t')
			fText += '\t';
		fPendingSpace = false;
	}

	// Where the next visible character will go: after the pending space when
	// one will be written before it.
	size_t NextOffset() const
	{
		bool spaceComes
		    = fPendingSpace && fPreformatted == 0 && !fText.empty() && fText.back() != '\n';
		return fText.size() + (spaceComes ? 1 : 0);
	}

	void EnterPreformatted() { fPreformatted++; }
	void LeavePreformatted()
	{
		if (fPreformatted > 0)
			fPreformatted--;
	}

	std::string Finish()
	{
		while (!fText.empty() && (fText.back() == '\n' || fText.back() == '\t'))
			fText.pop_back();
		return std::move(fText);
	}

private:
	std::string fText;
	bool fPendingSpace = false;
	size_t fPreformatted = 0;
};

} // namespace

std::string HtmlToText(std::string_view html)
{
	return HtmlToText(html, nullptr);
}

std::string HtmlToText(std::string_view html, HtmlTagObserver* observer)
{
	TextCollector text;
	std::string decoded;
	size_t i = 0;
	while (i < html.size()) {
		char c = html[i];
		if (c == '&') {
			decoded.clear();
			if (size_t taken = DecodeEntity(html, i, decoded)) {
				text.Decoded(decoded);
				i += taken;
				continue;
			}
			text.Character(c);
			i++;
			continue;
		}
		if (c != '<' || i + 1 >= html.size()) {
			text.Character(c);
			i++;
			continue;
		}

		char next = html[i + 1];
		if (next == '!' && html.substr(i, 4) == "<!--") {
			size_t end = html.find("-->", i + 4);
			i = end == std::string_view::npos ? html.size() : end + 3;
			continue;
		}
		bool closing = next == '/';
		size_t nameStart = i + (closing ? 2 : 1);
		if (!closing && next != '!' && next != '?'
		    && !std::isalpha(static_cast<unsigned char>(next))) {
			// A '<' that starts no tag is text ("a < b").
			text.Character(c);
			i++;
			continue;
		}

		size_t nameEnd = nameStart;
		while (nameEnd < html.size() && IsNameChar(html[nameEnd]))
			nameEnd++;
		// Names longer than any element we treat specially are compared only
		// by their first characters; they match nothing.
		std::string name;
		for (size_t k = nameStart; k < nameEnd && k < nameStart + 16; k++)
			name += LowerAscii(html[k]);
		if (nameEnd - nameStart > 16)
			name.clear();

		// The tag ends at the first '>' outside a quoted attribute value; an
		// unterminated tag swallows the rest of the input, as browsers do.
		size_t end = nameEnd;
		char quote = 0;
		while (end < html.size()) {
			char d = html[end];
			if (quote != 0) {
				if (d == quote)
					quote = 0;
			} else if (d == '"' || d == '\'') {
				quote = d;
			} else if (d == '>') {
				break;
			}
			end++;
		}
		bool selfClosing = end < html.size() && end > nameEnd && html[end - 1] == '/';
		i = end < html.size() ? end + 1 : html.size();

		if (name.empty())
			continue;
		if (name == "br") {
			text.LineBreak();
		} else if (name == "td" || name == "th") {
			text.CellBoundary();
		} else if (IsBlockElement(name)) {
			text.BlockBoundary();
			if (name == "pre" && closing)
				text.LeavePreformatted();
			else if (name == "pre" && !selfClosing)
				text.EnterPreformatted();
		} else if (!closing && !selfClosing && IsHiddenElement(name)) {
			size_t close = FindClosingTag(html, i, name);
			if (close == std::string_view::npos) {
				i = html.size();
			} else {
				size_t closeEnd = html.find('>', close);
				i = closeEnd == std::string_view::npos ? html.size() : closeEnd + 1;
			}
		}
		if (observer != nullptr) {
			observer->TagSeen({name, html.substr(nameEnd, end - nameEnd), closing, selfClosing},
			    text.NextOffset());
		}
	}
	return text.Finish();
}

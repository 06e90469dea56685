// Appending a Unicode code point to a string as UTF-8. Surrogates and values
// beyond U+10FFFF, which no UTF-8 text may hold, become U+FFFD.
#pragma once

#include <SupportDefs.h>

#include <string>

inline void append_utf8(std::string& out, uint32 codePoint)
{
	if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
		codePoint = 0xFFFD;
	if (codePoint < 0x80) {
		out += char(codePoint);
	} else if (codePoint < 0x800) {
		out += char(0xC0 | (codePoint >> 6));
		out += char(0x80 | (codePoint & 0x3F));
	} else if (codePoint < 0x10000) {
		out += char(0xE0 | (codePoint >> 12));
		out += char(0x80 | ((codePoint >> 6) & 0x3F));
		out += char(0x80 | (codePoint & 0x3F));
	} else {
		out += char(0xF0 | (codePoint >> 18));
		out += char(0x80 | ((codePoint >> 12) & 0x3F));
		out += char(0x80 | ((codePoint >> 6) & 0x3F));
		out += char(0x80 | (codePoint & 0x3F));
	}
}

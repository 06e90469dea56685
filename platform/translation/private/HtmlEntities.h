// HTML's named character references (HtmlEntities.cpp, written by
// scripts/generate-html-entities). A name is written as HTML spells it after
// the '&': with its ';' ("eacute;"), or without one for the legacy names that
// HTML also accepts bare ("eacute"). Pure data; safe on any thread.
#pragma once

#include <SupportDefs.h>

#include <string_view>

struct HtmlEntity {
	std::string_view name;
	uint32 first; // code point
	uint32 second; // a second code point, or 0
};

// The longest name, ';' included.
inline constexpr size_t kLongestHtmlEntityName = 32;

// The entity with exactly this name, or nullptr.
const HtmlEntity* FindHtmlEntity(std::string_view name);

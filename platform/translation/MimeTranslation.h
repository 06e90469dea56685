// Translation between kit messages and the MIME-typed byte strings that other
// programs exchange by drag and drop. Both desktops use it, so a drop looks the
// same whichever desktop delivers it.
//
// Model: pure functions of their arguments; no state, safe on any thread.
// Everything that MimeToMessage reads comes from another process and is
// validated here: a flattened message is unflattened by the checking reader,
// HTML is scanned once in linear time without recursion, file URIs are
// decoded and refused when they name another host or hold a NUL byte.
//
// Out (MessageToMime): the whole message flattened under kMessageMimeType,
// then text/html built from a run-array field (when the run-array translator
// is available), then a "text/plain" data field as "text/plain;charset=utf-8"
// and "text/plain". The text bytes go out as they are, even when they are not
// valid UTF-8, so that a drop back into this program restores them exactly.
//
// In (MimeToMessage): our own type restores the original message unchanged;
// otherwise plain text or text extracted from HTML becomes a B_MIME_TYPE
// message with a "text/plain" data field (UTF-8, its CRLF and lone CR line
// ends made LF before any runs are placed on it); files (text/uri-list) become
// B_SIMPLE_DATA with one "be:paths" string per file and no text. A bundle with
// nothing usable still becomes a B_SIMPLE_DATA message, without text, listing
// the offered types in "be:types", so the receiver can refuse it audibly (the
// board beeps); only an empty bundle gives std::nullopt. An empty text counts
// as no text (a message holds no empty fixed-size item).
#pragma once

#include <Message.h>
#include <SharedText.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One typed piece of data as other programs exchange it: a MIME type and its
// bytes. The bytes lie in a shared block, so that a message made from them,
// and a text view given that message's text, share them rather than copy.
struct MimeItem {
	MimeItem() = default;
	MimeItem(std::string type, std::string_view bytes)
	    : type(std::move(type)), data(bytes.data(), bytes.size())
	{
	}
	MimeItem(std::string type, SharedText bytes) : type(std::move(type)), data(std::move(bytes)) { }

	std::string_view Bytes() const { return {data.Data(), data.Length()}; }

	std::string type;
	SharedText data;
};
using MimeBundle = std::vector<MimeItem>;

// The private type under which a whole flattened kit message travels.
inline constexpr const char* kMessageMimeType = "application/x-vnd.clipfen-message";
// The kit's names for the text and style fields of a data message.
inline constexpr const char* kPlainTextField = "text/plain";
inline constexpr const char* kRunArrayField = "application/x-vnd.Be-text_run_array";
// Fields of a files drop and of a drop with nothing usable.
inline constexpr const char* kPathsField = "be:paths";
inline constexpr const char* kOfferedTypesField = "be:types";

MimeBundle MessageToMime(const BMessage& message);
std::optional<BMessage> MimeToMessage(const MimeBundle& bundle);

// The visible text of an HTML fragment: tags removed, character references
// decoded (numeric ones and every named one of HTML's table),
// block elements ended by newlines, runs of white space collapsed (kept inside
// <pre>), the contents of script, style, title and template skipped.
std::string HtmlToText(std::string_view html);

// The local paths named by a text/uri-list (file: URIs of this host only).
std::vector<std::string> PathsFromUriList(std::string_view uriList);

// Hooks between run arrays and HTML, implemented next to the run-array format
// (MimeRunArrays.cpp). Each gives std::nullopt when it cannot translate; the
// translation then leaves the HTML out, or the run array.
std::optional<std::string> RunsToHtml(std::string_view text, std::string_view runArrayBytes);
std::optional<std::string> HtmlToRunArray(std::string_view html, std::string_view text);
// The body of RunsToHtml's document alone: one styled <span> per run.
std::optional<std::string> RunsToHtmlSpans(std::string_view text, std::string_view runArrayBytes);
// Text as HTML: the markup characters escaped, line ends as <br>.
std::string TextToHtml(std::string_view text);

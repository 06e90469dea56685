/*
 * Checks the translation between BMessage and MIME bundles in both directions, and the extraction
 * of text from HTML. Outgoing tests build a message, pass it to MessageToMime and pick items from
 * the bundle by type; incoming ones hand a bundle to MimeToMessage and look at the message's
 * `what` and fields. Some tests chain the two, so that the bundle made by one call feeds the
 * other. The tests share no state, only helpers that build or read values. An ASSERT stands before
 * a pointer or optional is used, since a failed EXPECT would let the test run on into it.
 */
#include <MimeTranslation.h>

#include <AppDefs.h>
#include <TextRunArray.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using namespace std::string_literals;

// Gives the first plain text field as bytes. A missing field gives a marker string instead of an
// empty one, so that a failed comparison shows whether the text was absent or merely empty.
std::string TextField(const BMessage& message)
{
	const void* data = nullptr;
	ssize_t size = 0;
	if (message.FindData(kPlainTextField, B_MIME_TYPE, &data, &size) != B_OK)
		return "<no text/plain>";
	// The length is passed along because the text may hold NUL bytes; building the string from the
	// pointer alone would cut it at the first one.
	return std::string(static_cast<const char*>(data), size_t(size));
}

// Compares type names exactly, case and parameters included, and returns the first match or
// nullptr. The pointer leads into the bundle, so the bundle must outlive it.
const MimeItem* FindItem(const MimeBundle& bundle, const std::string& type)
{
	for (const MimeItem& item : bundle) {
		if (item.type == type)
			return &item;
	}
	return nullptr;
}

// Builds a message with text, a run array field and fields of other types, so that a round trip
// which carried only the text would be noticed.
BMessage ClippingLikeMessage()
{
	BMessage message(B_MIME_TYPE);
	// Not valid UTF-8, and with a NUL inside: the bytes must survive as they are.
	std::string text = "caf\xC3\xA9 \xFF\xFE\0tail"s;
	message.AddData(kPlainTextField, B_MIME_TYPE, text.data(), ssize_t(text.size()));
	// The `s` suffix keeps the NUL bytes: this string is 8 bytes long, where a plain literal
	// turned into a string would end after the first byte.
	std::string runs = "\x01\x00\x00\x00runs"s;
	message.AddData(kRunArrayField, B_MIME_TYPE, runs.data(), ssize_t(runs.size()));
	message.AddString("tovak:ViewNumber", "7");
	message.AddFloat("tovak:width", 150.0f);
	message.AddFloat("tovak:height", 100.0f);
	// The blank at the end belongs to the value; a round trip that trimmed strings would fail the
	// comparison.
	message.AddString("be:clip_name", "Clipping from Clipfen ");
	return message;
}

TEST(MimeTranslationTest, OwnMessageSurvivesTheRoundTripExactly)
{
	BMessage original = ClippingLikeMessage();
	MimeBundle bundle = MessageToMime(original);

	ASSERT_FALSE(bundle.empty());
	// The private type has to come first: the test of malformed payloads takes the front item as
	// the flattened message.
	EXPECT_EQ(bundle.front().type, kMessageMimeType);
	const std::string expectedText = "caf\xC3\xA9 \xFF\xFE\0tail"s;
	// The same bytes go out under both names, unconverted, although they are not valid UTF-8.
	for (const char* type : {"text/plain;charset=utf-8", "text/plain"}) {
		const MimeItem* item = FindItem(bundle, type);
		ASSERT_NE(item, nullptr) << type;
		EXPECT_EQ(item->Bytes(), expectedText) << type;
	}

	std::optional<BMessage> back = MimeToMessage(bundle);
	ASSERT_TRUE(back.has_value());
	// The bundle also offers plain text, which could not bring back the float and string fields;
	// equality shows that the private item was preferred.
	EXPECT_TRUE(back->HasSameData(original)) << back->ToString();
}

TEST(MimeTranslationTest, MessageWithoutTextGoesOutAsPrivateTypeOnly)
{
	// The field name alone does not make a text: AddString stores another type code than
	// B_MIME_TYPE, so no text item may appear beside the private one.
	BMessage message(B_SIMPLE_DATA);
	message.AddString("text/plain", "a string, not B_MIME_TYPE data");
	MimeBundle bundle = MessageToMime(message);
	ASSERT_EQ(bundle.size(), 1u);
	EXPECT_EQ(bundle[0].type, kMessageMimeType);
}

TEST(MimeTranslationTest, StyledTextAlsoGoesOutAsHtmlWithTheSameText)
{
	// The text holds characters that HTML gives a meaning to and a line end, so it comes back
	// unchanged only if both are escaped on the way out.
	const std::string text = "plain <b>&\nbold red";
	int32 size = 0;
	text_run_array* runs = alloc_run_array(2, &size);
	ASSERT_NE(runs, nullptr);
	runs->runs[0].offset = 0;
	runs->runs[0].font.SetFamilyAndStyle("DejaVu Sans", nullptr);
	runs->runs[0].font.SetSize(10);
	runs->runs[0].font.SetFace(B_REGULAR_FACE);
	// Run offsets count bytes from the start of the text. "bold" begins at 11, after the ten
	// characters of the first line and its line end, so the second run covers "bold red".
	runs->runs[1].offset = int32(text.find("bold"));
	runs->runs[1].font = runs->runs[0].font;
	runs->runs[1].font.SetSize(14);
	runs->runs[1].font.SetFace(B_BOLD_FACE | B_ITALIC_FACE);
	runs->runs[1].color.set_to(255, 0, 0);

	BMessage message(B_MIME_TYPE);
	message.AddData(kPlainTextField, B_MIME_TYPE, text.data(), ssize_t(text.size()));
	message.AddData(kRunArrayField, B_MIME_TYPE, runs, size);
	// The array is freed before the translation, so the message has to hold its own copy of the
	// `size` bytes.
	std::free(runs);

	MimeBundle bundle = MessageToMime(message);
	const MimeItem* html = FindItem(bundle, "text/html");
	ASSERT_NE(html, nullptr);
	EXPECT_EQ(HtmlToText(html->Bytes()), text);
	// One search string covers three declarations, so their order and the lack of blanks between
	// them are checked too.
	EXPECT_NE(html->Bytes().find("font-size:14px;font-weight:bold;font-style:italic"),
	    std::string_view::npos)
	    << html->Bytes();
	EXPECT_NE(html->Bytes().find("color:#ff0000"), std::string_view::npos) << html->Bytes();
	EXPECT_NE(html->Bytes().find("font-family:'DejaVu Sans'"), std::string_view::npos)
	    << html->Bytes();

	// A run array that does not hold together gives no HTML; the text still goes.
	BMessage broken(B_MIME_TYPE);
	broken.AddData(kPlainTextField, B_MIME_TYPE, text.data(), ssize_t(text.size()));
	// The length is given as 4 because the literal contains NUL bytes.
	broken.AddData(kRunArrayField, B_MIME_TYPE, "\x7f\0\0\0", 4);
	MimeBundle brokenBundle = MessageToMime(broken);
	EXPECT_EQ(FindItem(brokenBundle, "text/html"), nullptr);
	ASSERT_NE(FindItem(brokenBundle, "text/plain"), nullptr);
}

struct PlainTextCase {
	const char* name;
	MimeBundle bundle;
	std::string expected;
};

TEST(MimeTranslationTest, PlainTextFromOtherProgramsBecomesMimeTypeMessage)
{
	// In the UTF-16 case FF FE marks little-endian order; the units D83D and DE00 then form the
	// surrogate pair for U+1F600, which is F0 9F 98 80 in UTF-8. In the line end case CR LF counts
	// as one end and a lone CR as another, so "c\n\r\nd\r" becomes "c\n\nd\n". Where a bundle has
	// several items, the expected text shows which one wins, whatever their order.
	const PlainTextCase cases[] = {
	    {"utf8_preferred_over_others",
	        {{"STRING", "latin"}, {"text/plain", "plain"},
	            {"text/plain;charset=utf-8", "utf8 \xE2\x9C\x93"}},
	        "utf8 \xE2\x9C\x93"},
	    {"charset_parameter_spelled_loosely", {{"Text/Plain; Charset=\"UTF-8\"", "loose"}},
	        "loose"},
	    {"plain_without_charset_taken_as_is", {{"text/plain", "as is"}}, "as is"},
	    {"latin1_converted", {{"text/plain;charset=iso-8859-1", "caf\xE9"}}, "caf\xC3\xA9"},
	    {"x11_string_is_latin1", {{"STRING", "\xE9t\xE9"}}, "\xC3\xA9t\xC3\xA9"},
	    {"utf16_with_byte_order_mark",
	        {{"text/plain;charset=utf-16", "\xFF\xFEh\0i\0=\xD8\x00\xDE"s}}, "hi\xF0\x9F\x98\x80"},
	    {"unknown_charset_skipped_for_next_type",
	        {{"text/plain;charset=koi8-r", "\xC1"}, {"UTF8_STRING", "fallback"}}, "fallback"},
	    {"nul_bytes_kept", {{"text/plain", "a\0b"s}}, "a\0b"s},
	    {"empty_text_skipped_for_next_type", {{"text/plain;charset=utf-8", ""}, {"STRING", "next"}},
	        "next"},
	    {"plain_text_wins_over_html", {{"text/html", "<b>bold</b> other"}, {"text/plain", "plain"}},
	        "plain"},
	    {"html_alone_gives_its_text", {{"text/html", "<p>one &amp; two</p>"}}, "one & two"},
	    {"crlf_and_lone_cr_become_lf", {{"text/plain", "a\r\nb\rc\n\r\nd\r"}}, "a\nb\nc\n\nd\n"},
	    {"text_wins_over_files", {{"text/uri-list", "file:///tmp/a\r\n"}, {"text/plain", "/tmp/a"}},
	        "/tmp/a"},
	};
	for (const PlainTextCase& test : cases) {
		SCOPED_TRACE(test.name);
		std::optional<BMessage> message = MimeToMessage(test.bundle);
		ASSERT_TRUE(message.has_value());
		EXPECT_EQ(message->what, uint32(B_MIME_TYPE));
		EXPECT_EQ(TextField(*message), test.expected);
	}
}

// A text that needs no conversion is handed on in the block it came in, both
// ways; a converted one lies in a block of its own.
TEST(MimeTranslationTest, TextIsSharedWhereItNeedsNoConversion)
{
	const std::string words(1000, 'w');
	const struct {
		const char* name;
		MimeItem item;
		bool shared;
	} cases[] = {
	    {"utf-8", {"text/plain;charset=utf-8", words}, true},
	    {"no charset", {"text/plain", words}, true},
	    {"line ends made LF", {"text/plain", words + "\r\n"}, false},
	    {"latin-1", {"text/plain;charset=iso-8859-1", words}, false},
	};
	// The Latin-1 row holds only ASCII, so its converted bytes equal the original ones; only the
	// address of the block tells that a conversion took place.
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::optional<BMessage> message = MimeToMessage({c.item});
		ASSERT_TRUE(message.has_value());
		SharedText text;
		ASSERT_EQ(message->FindSharedData(kPlainTextField, B_MIME_TYPE, 0, &text), B_OK);
		// The bundle passed in holds a copy of the item, so equal addresses also require that
		// copying an item shares its block.
		EXPECT_EQ(text.Data() == c.item.data.Data(), c.shared);
		// Cutting to the first 1000 bytes leaves out the line end that one row adds.
		EXPECT_EQ(std::string_view(text.Data(), text.Length()).substr(0, words.size()), words);
	}

	BMessage out(B_MIME_TYPE);
	const SharedText text(words.data(), words.size());
	ASSERT_EQ(out.AddSharedData(kPlainTextField, B_MIME_TYPE, text), B_OK);
	const MimeBundle bundle = MessageToMime(out);
	for (const char* type : {"text/plain;charset=utf-8", "text/plain"}) {
		const MimeItem* item = FindItem(bundle, type);
		ASSERT_NE(item, nullptr) << type;
		// Both items point at the block the message was given, so one text serves the message and
		// its two MIME types.
		EXPECT_EQ(item->data.Data(), text.Data()) << type;
	}
	std::optional<BMessage> back = MimeToMessage(bundle);
	ASSERT_TRUE(back.has_value());
	EXPECT_TRUE(back->HasSameData(out));
}

TEST(MimeTranslationTest, FilesBecomeSimpleDataWithPathsAndNoText)
{
	// Three of the lines yield paths: an empty host and "localhost" count as local, and %20 is
	// decoded to a blank. The comment, the other host, the https address, the encoded NUL and the
	// incomplete escape are left out without spoiling the rest. The last line counts even without
	// a line end.
	MimeBundle bundle = {{"text/uri-list",
	    "# a comment\r\n"
	    "file:///home/user/My%20Notes.txt\r\n"
	    "file://localhost/tmp/b\r\n"
	    "file://otherhost/tmp/c\r\n"
	    "https://example.org/d\r\n"
	    "file:///tmp/nul%00byte\r\n"
	    "file:///tmp/bad%2\r\n"
	    "file:///tmp/last"}};
	std::optional<BMessage> message = MimeToMessage(bundle);
	ASSERT_TRUE(message.has_value());
	EXPECT_EQ(message->what, uint32(B_SIMPLE_DATA));
	EXPECT_FALSE(message->HasData(kPlainTextField, B_MIME_TYPE));

	std::vector<std::string> paths;
	const char* path = nullptr;
	// The paths lie under one field name, told apart by index; the first index without a value
	// ends the loop.
	for (int32 i = 0; message->FindString(kPathsField, i, &path) == B_OK; i++)
		paths.emplace_back(path);
	EXPECT_EQ(paths, (std::vector<std::string> {"/home/user/My Notes.txt", "/tmp/b", "/tmp/last"}));
}

TEST(MimeTranslationTest, MalformedPrivatePayloadIsRefused)
{
	BMessage original = ClippingLikeMessage();
	MimeBundle good = MessageToMime(original);
	std::string flat(good.front().Bytes());
	// Makes sure that half the payload is still a real fragment and that byte 0 exists before both
	// are used below.
	ASSERT_GT(flat.size(), 8u);

	std::string badMagic = flat;
	// XOR with a nonzero value changes the byte whatever it was, so this payload differs from the
	// good one in its first byte alone.
	badMagic[0] = char(badMagic[0] ^ 0x5A);
	const std::pair<const char*, std::string> payloads[] = {
	    {"truncated", flat.substr(0, flat.size() / 2)},
	    {"garbage", "not a flattened message at all"},
	    {"empty", ""},
	    {"bad_magic", badMagic},
	};
	for (const auto& [name, payload] : payloads) {
		SCOPED_TRACE(name);
		// With a plain text beside it, the text is what arrives.
		std::optional<BMessage> withText
		    = MimeToMessage({{kMessageMimeType, payload}, {"text/plain", "fallback"}});
		ASSERT_TRUE(withText.has_value());
		EXPECT_EQ(TextField(*withText), "fallback");

		// Alone, nothing usable arrives: a message without text.
		std::optional<BMessage> alone = MimeToMessage({{kMessageMimeType, payload}});
		ASSERT_TRUE(alone.has_value());
		EXPECT_EQ(alone->what, uint32(B_SIMPLE_DATA));
		EXPECT_FALSE(alone->HasData(kPlainTextField, B_MIME_TYPE));
	}
}

TEST(MimeTranslationTest, NothingUsableGivesSimpleDataListingTypes)
{
	// An empty bundle gives no message at all, unlike a bundle with only unusable types, which
	// gives a message naming what was offered.
	EXPECT_FALSE(MimeToMessage({}).has_value());

	std::optional<BMessage> message = MimeToMessage({{"image/png", "\x89PNG"}});
	ASSERT_TRUE(message.has_value());
	EXPECT_EQ(message->what, uint32(B_SIMPLE_DATA));
	EXPECT_FALSE(message->HasData(kPlainTextField, B_MIME_TYPE));
	const char* type = nullptr;
	// This must stop the test on failure, as `type` would still be null in the comparison after
	// it.
	ASSERT_EQ(message->FindString(kOfferedTypesField, &type), B_OK);
	EXPECT_STREQ(type, "image/png");

	// Texts with nothing in them count as no text.
	for (const MimeBundle& empty : {MimeBundle {{"text/plain", ""}},
	         MimeBundle {{"text/html", "<p><b></b></p><script>x</script>"}}}) {
		std::optional<BMessage> nothing = MimeToMessage(empty);
		ASSERT_TRUE(nothing.has_value());
		EXPECT_EQ(nothing->what, uint32(B_SIMPLE_DATA));
		EXPECT_FALSE(nothing->HasData(kPlainTextField, B_MIME_TYPE));
	}
}

struct HtmlCase {
	const char* name;
	std::string html;
	std::string text;
};

TEST(MimeTranslationTest, HtmlTextExtraction)
{
	// Names from the older HTML set work without a semicolon and match as a prefix: "&notit;"
	// gives the not sign followed by "it;", while "&mdash" without one stays as typed. Blocks and
	// table rows are separated by one LF and cells by a tab, with nothing left over at the end.
	// The expected "\xC2\xA9" and "2" are separate literals because a hex escape would take in the
	// digit.
	const HtmlCase cases[] = {
	    {"plain_paragraph", "<p>Hello   world</p>", "Hello world"},
	    {"paragraphs_and_breaks", "<p>one</p><p>two<br>three</p>", "one\ntwo\nthree"},
	    {"entities", "a &amp; b &lt;c&gt; &quot;d&quot; &#65;&#x42; &eacute; &",
	        "a & b <c> \"d\" AB \xC3\xA9 &"},
	    {"every_html_name", "&alpha;&mdash;&Eacute;&hearts;&CounterClockwiseContourIntegral;",
	        "\xCE\xB1\xE2\x80\x94\xC3\x89\xE2\x99\xA5\xE2\x88\xB3"},
	    {"two_code_points", "&NotNestedGreaterGreater;", "\xE2\xAA\xA2\xCC\xB8"},
	    {"legacy_names_need_no_semicolon", "&eacute &ampx &notit; &copy2",
	        "\xC3\xA9 &x \xC2\xACit; \xC2\xA9"
	        "2"},
	    {"other_names_need_their_semicolon", "&mdash &alpha &nosuchname; &Eacute",
	        "&mdash &alpha &nosuchname; \xC3\x89"},
	    {"line_ends_in_preformatted_text", "<pre>a\r\nb\rc\n\rd</pre>", "a\nb\nc\n\nd"},
	    {"nbsp_and_invalid_reference", "x&nbsp;y&#0;", "x\xC2\xA0y\xEF\xBF\xBD"},
	    {"nested_tags", "<div><b>bold <i>both</i></b> plain</div>", "bold both plain"},
	    {"attributes_with_angle_brackets", "<a title=\"x > y\" href='>'>link</a>", "link"},
	    {"script_style_title_skipped",
	        "<html><head><title>T</title><style>p{}</style></head><body>"
	        "<script>if (a < b) document.write('<p>x</p>')</script>shown</body></html>",
	        "shown"},
	    {"comments_skipped", "a<!-- <p>hidden</p> -->b", "ab"},
	    {"preformatted_keeps_spaces", "<pre>a  b\n  c</pre>d", "a  b\n  c\nd"},
	    {"table_cells", "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>",
	        "a\tb\nc"},
	    {"less_than_as_text", "1 < 2 and 3 <= 4", "1 < 2 and 3 <= 4"},
	    {"unterminated_tag", "before <span class=\"never closed", "before"},
	    {"unterminated_script", "x<script>never closed", "x"},
	    {"unterminated_comment", "y<!-- never closed", "y"},
	    {"utf8_passes_through", "<p>\xE2\x9C\x93 caf\xC3\xA9</p>", "\xE2\x9C\x93 caf\xC3\xA9"},
	};
	for (const HtmlCase& test : cases) {
		SCOPED_TRACE(test.name);
		EXPECT_EQ(HtmlToText(test.html), test.text);
	}
}

std::string Repeat(std::string_view piece, size_t count)
{
	std::string out;
	out.reserve(piece.size() * count);
	for (size_t i = 0; i < count; i++)
		out += piece;
	return out;
}

TEST(MimeTranslationTest, HostileHtmlFinishesInLinearTime)
{
	// Each input is 100,000 pieces: a scan that is quadratic in them does
	// billions of steps and takes minutes even optimised, a linear one
	// milliseconds (well under a second with sanitizers).
	const std::string deep = Repeat("<b>", 100000) + "deep" + Repeat("</b>", 100000);
	// The first title runs up to the single closing tag, so the other 99,999 opening tags are its
	// content and only "tail" remains.
	const std::string lateTitle = Repeat("<title>", 100000) + "</title>tail";
	const std::pair<const char*, std::string> inputs[] = {
	    {"nesting_100000_deep", deep},
	    {"many_unterminated_comments", Repeat("<!--", 100000)},
	    {"many_unclosed_scripts", Repeat("<script>", 100000)},
	    {"many_ampersands", Repeat("&#x", 100000)},
	    {"many_unterminated_quotes", "<a \"" + Repeat("<b>", 100000)},
	    {"many_titles_closed_late", lateTitle},
	};
	for (const auto& [name, html] : inputs) {
		SCOPED_TRACE(name);
		// A steady clock is used so that a change of the system time cannot distort the
		// measurement.
		auto start = std::chrono::steady_clock::now();
		std::string text = HtmlToText(html);
		auto elapsed = std::chrono::steady_clock::now() - start;
		// The limit lies far above what a linear scan needs, to allow for slow machines, and far
		// below the minutes a quadratic one would take.
		EXPECT_LT(elapsed, std::chrono::seconds(10));
		EXPECT_LE(text.size(), html.size());
	}
	// Speed alone would also be reached by giving up early, so the two inputs with visible text
	// are checked for their result.
	EXPECT_EQ(HtmlToText(deep), "deep");
	EXPECT_EQ(HtmlToText(lateTitle), "tail");
}

} // namespace

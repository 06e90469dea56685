// Styles of dropped HTML as run arrays: what each kind of markup gives, the
// offsets against the drop's text, hostile input, and the way back from the
// run arrays this program writes out as HTML.
#include <AppDefs.h>
#include <Font.h>
#include <MimeTranslation.h>
#include <TextRunArray.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using RunArrayPtr = std::unique_ptr<text_run_array, decltype(&std::free)>;

constexpr uint16 kPlain = 0;
constexpr uint16 kBold = B_BOLD_FACE;
constexpr uint16 kItalic = B_ITALIC_FACE;
// The test tells this marker from a real family name by comparing pointers, not text, so a case
// has to use kFixed itself. A literal "@fixed" written in a case would be taken as a family name.
constexpr const char* kFixed = "@fixed";

struct ExpectedRun {
	int32 offset;
	const char* family; // null: the plain font's family; kFixed: the fixed font's
	float size;
	uint16 face; // bold and italic bits
	uint32 rgb;
};

// Reads the family into a fixed-size buffer and ends it by force at the last byte, so turning it
// into a string cannot run past the buffer.
std::string FamilyOf(const BFont& font)
{
	font_family family;
	font.GetFamilyAndStyle(&family, nullptr);
	family[sizeof(family) - 1] = '\0';
	return family;
}

// Runs the bytes through validate_run_array and hands the caller the array it allocates, released
// with free. A failure is only noted here, since ASSERT cannot be used in a function that returns
// a value, so callers test the pointer for null before they use it.
RunArrayPtr Checked(const std::string& bytes, size_t textLength)
{
	text_run_array* checked = nullptr;
	EXPECT_TRUE(validate_run_array(bytes.data(), bytes.size(), int32(textLength), &checked));
	return RunArrayPtr(checked, &std::free);
}

// Packs the colour with red in the high byte and leaves alpha out: {10, 20, 30, 255} gives
// 0x0a141e. Where alpha matters it has to be checked separately.
uint32 Rgb(const rgb_color& color)
{
	return uint32(color.red) << 16 | uint32(color.green) << 8 | color.blue;
}

struct StyleCase {
	const char* name;
	const char* html;
	const char* plain; // the drop's text/plain, or null for an HTML-only drop
	std::vector<ExpectedRun> runs; // empty: no run array
};

// Runs each row through HtmlToRunArray and compares the validated runs one by one. Expected
// offsets count bytes of the drop's text, not characters or positions in the HTML.
TEST(HtmlStylesTest, MarkupBecomesRuns)
{
	// Some numbers traced: 12pt is 16 pixels, 1.5em of that is 24, 50% of the base size 10 is 5,
	// and 2000px is held at 1000. Before the bold part of the multibyte row come G, r, two bytes
	// each for the next two letters, e, space, ampersand and space, which makes 10. That literal
	// is split before the "e" because a hex escape would otherwise swallow it as another digit.
	const std::vector<StyleCase> cases = {
	    {"plain text is one run in the clipping's font", "<p>Just  text</p>", nullptr,
	        {{0, nullptr, 10, kPlain, 0x000000}}},
	    {"bold inside a sentence, the spaces staying plain", "One <b>two</b> three", nullptr,
	        {{0, nullptr, 10, kPlain, 0}, {4, nullptr, 10, kBold, 0}, {7, nullptr, 10, kPlain, 0}}},
	    {"nested italic and bold", "<i>a<b>b</b></i>c", nullptr,
	        {{0, nullptr, 10, kItalic, 0}, {1, nullptr, 10, kBold | kItalic, 0},
	            {2, nullptr, 10, kPlain, 0}}},
	    {"strong, em and weights in style",
	        "<strong>a</strong><em>b</em>"
	        "<span style=\"font-weight:600;font-style:oblique\">"
	        "c<span style='font-weight:400'>d</span></span>",
	        nullptr,
	        {{0, nullptr, 10, kBold, 0}, {1, nullptr, 10, kItalic, 0},
	            {2, nullptr, 10, kBold | kItalic, 0}, {3, nullptr, 10, kItalic, 0}}},
	    {"a span with colour and pixel size",
	        "x<span style=\"color:#ff0000; font-size:14px\">red</span>", nullptr,
	        {{0, nullptr, 10, kPlain, 0}, {1, nullptr, 14, kPlain, 0xff0000}}},
	    {"font face, size and colour",
	        "<font face=\"'Courier New', monospace\" size=\"5\" color=\"blue\">f</font>g"
	        "<font size=\"+4\" color=\"00ff80\">h</font>",
	        nullptr,
	        {{0, "Courier New", 15, kPlain, 0x0000ff}, {1, nullptr, 10, kPlain, 0},
	            {2, nullptr, 30, kPlain, 0x00ff80}}},
	    {"points, em and percent relative to the parent",
	        "<span style=\"font-size:12pt\">a<span style=\"font-size:1.5em\">b</span></span>"
	        "<span style=\"font-size:50%\">c</span><span style=\"font-size:2000px\">d</span>",
	        nullptr,
	        {{0, nullptr, 16, kPlain, 0}, {1, nullptr, 24, kPlain, 0}, {2, nullptr, 5, kPlain, 0},
	            {3, nullptr, 1000, kPlain, 0}}},
	    {"families: quoted, escaped, first of a list, generic",
	        "<span style=\"font-family: &quot;DejaVu Serif&quot;, serif\">s</span>"
	        "<span style=\"font-family:monospace\">m</span>"
	        "<span style=\"font-family:serif\">x</span>"
	        "<span style=\"font-family:'O\\27 Brien Sans'\">o</span>",
	        nullptr,
	        {{0, "DejaVu Serif", 10, kPlain, 0}, {1, kFixed, 10, kPlain, 0},
	            {2, nullptr, 10, kPlain, 0}, {3, "O'Brien Sans", 10, kPlain, 0}}},
	    {"rgb(), #rgb and named colours",
	        "<span style=\"color:rgb(0, 128, 255)\">a</span><span style=\"color:#0F0\">b</span>"
	        "<font color=\"Purple\">c</font>",
	        nullptr,
	        {{0, nullptr, 10, kPlain, 0x0080ff}, {1, nullptr, 10, kPlain, 0x00ff00},
	            {2, nullptr, 10, kPlain, 0x800080}}},
	    {"entities and collapsed white space before multibyte text",
	        "Gr\xC3\xBC\xC3\x9F"
	        "e &amp;\n   <b>n\xC3\xA9</b>",
	        nullptr, {{0, nullptr, 10, kPlain, 0}, {10, nullptr, 10, kBold, 0}}},
	    {"block elements and list items closing their siblings",
	        "<ul><li><b>a</b><li style=\"color:red\">b<li>c</ul><p>d", nullptr,
	        {{0, nullptr, 10, kBold, 0}, {1, nullptr, 10, kPlain, 0},
	            {2, nullptr, 10, kPlain, 0xff0000}, {4, nullptr, 10, kPlain, 0}}},
	    {"plain text that matches the HTML exactly", "<b>Hi</b> there", "Hi there",
	        {{0, nullptr, 10, kBold, 0}, {2, nullptr, 10, kPlain, 0}}},
	    {"plain text with other white space keeps runs on the same characters",
	        "<p>one <b>two</b></p><p>three</p>", "  one   two\r\nthree",
	        {{0, nullptr, 10, kPlain, 0}, {8, nullptr, 10, kBold, 0},
	            {13, nullptr, 10, kPlain, 0}}},
	    {"plain text that differs gives no runs", "<b>Hi</b> there", "Hi here", {}},
	    {"garbage in style attributes changes nothing",
	        "<span style=\"color:#zzz;font-size:-5px;font-size:1e40px;font-family:;;:;"
	        "font-size:12;color:rgb(\">a</span><span style='font-size:NaNpx;font-weight:'>b"
	        "</span><span style=\"font-size:'12px\">c</span><span style=color:red>d</span>",
	        nullptr, {{0, nullptr, 10, kPlain, 0}, {3, nullptr, 10, kPlain, 0xff0000}}},
	    {"an unterminated tag ends the text", "a<b>bold<i style=\"color:red", nullptr,
	        {{0, nullptr, 10, kPlain, 0}, {1, nullptr, 10, kBold, 0}}},
	    {"hidden content and stray closing tags", "<style>b{}</style></b></span>a<b>b", nullptr,
	        {{0, nullptr, 10, kPlain, 0}, {1, nullptr, 10, kBold, 0}}},
	};

	// The plain and fixed families depend on the machine, so they are read at run time and put in
	// where a row has null or kFixed.
	const std::string plainFamily = FamilyOf(*be_plain_font);
	const std::string fixedFamily = FamilyOf(*be_fixed_font);
	for (const StyleCase& c : cases) {
		SCOPED_TRACE(c.name);
		// An HTML-only drop is measured against the text HtmlToText makes of it. A row with its
		// own plain text is measured against that instead: in "  one   two\r\nthree" the word
		// "two" starts at byte 8 and "three" at 13, whatever white space the HTML has.
		std::string text = c.plain != nullptr ? c.plain : HtmlToText(c.html);
		std::optional<std::string> bytes = HtmlToRunArray(c.html, text);
		// No expected runs means that no value at all may come back, not an array with a count of
		// zero. The rest of the loop would dereference the missing value, so the row ends here.
		if (c.runs.empty()) {
			EXPECT_FALSE(bytes.has_value());
			continue;
		}
		ASSERT_TRUE(bytes.has_value());
		// The length of the text goes in too, so the offsets are validated against the same text
		// the runs were made for.
		RunArrayPtr runs = Checked(*bytes, text.size());
		ASSERT_NE(runs, nullptr);
		// The bytes are already what validation makes of them.
		ASSERT_EQ(bytes->size(), RunArraySize(runs->count));
		// Compares whole arrays byte for byte, so bytes between the fields count as well. The size
		// check before it keeps the comparison inside both buffers.
		EXPECT_EQ(std::memcmp(bytes->data(), runs.get(), bytes->size()), 0);
		// Has to stop the test on a mismatch, because the loop below indexes both lists with the
		// same k.
		ASSERT_EQ(runs->count, int32(c.runs.size()));
		for (size_t k = 0; k < c.runs.size(); k++) {
			SCOPED_TRACE(k);
			const ExpectedRun& expected = c.runs[k];
			const text_run& run = runs->runs[k];
			EXPECT_EQ(run.offset, expected.offset);
			std::string family = expected.family == nullptr ? plainFamily
			    : expected.family == kFixed                 ? fixedFamily
			                                                : expected.family;
			EXPECT_EQ(FamilyOf(run.font), family);
			EXPECT_FLOAT_EQ(run.font.Size(), expected.size);
			// The mask leaves out the other face bits, such as the one for a regular face, so
			// plain text compares equal to 0.
			EXPECT_EQ(run.font.Face() & (kBold | kItalic), expected.face);
			EXPECT_EQ(Rgb(run.color), expected.rgb);
			EXPECT_EQ(run.color.alpha, 255);
		}
	}
}

// Goes through MimeToMessage, so it checks that the text field and the run array field of one
// message fit together, with offsets that hold for the text as delivered and not as offered.
TEST(HtmlStylesTest, DropOfHtmlCarriesRunArray)
{
	struct Case {
		const char* name;
		MimeBundle bundle;
		std::string text;
		int32 plainFrom; // where the plain run starts: at a visible character
	};
	// In the last row the delivered text has a single line feed for the CRLF and for the lone CR.
	// The first line takes 5 bytes for the word, 1 for the space and 3 for the dash, so the line
	// feed is byte 9 and stays in the bold run, and the plain run starts at 10.
	const Case cases[] = {
	    {"html alone", {{"text/html", "<b>bold</b> plain"}}, "bold plain", 4},
	    {"plain text and html",
	        {{"text/plain;charset=utf-8", "bold plain"}, {"text/html", "<b>bold</b> plain"}},
	        "bold plain", 4},
	    // GTK programs offer CRLF; the HTML names its characters.
	    {"crlf and named references",
	        {{"text/plain;charset=utf-8", "caf\xC3\xA9 \xE2\x80\x94\r\nplain \xCE\xB1\r"},
	            {"text/html", "<b>caf&eacute; &mdash;</b><br>\r\nplain &alpha;"}},
	        "caf\xC3\xA9 \xE2\x80\x94\nplain \xCE\xB1\n", 10},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.name);
		std::optional<BMessage> message = MimeToMessage(row.bundle);
		ASSERT_TRUE(message.has_value());
		EXPECT_EQ(message->what, B_MIME_TYPE);
		const void* text = nullptr;
		ssize_t textSize = 0;
		ASSERT_EQ(message->FindData(kPlainTextField, B_MIME_TYPE, &text, &textSize), B_OK);
		// The string is built from the reported size, so a terminator or stray byte counted in the
		// field would make the comparison fail.
		EXPECT_EQ(std::string(static_cast<const char*>(text), size_t(textSize)), row.text);
		const void* data = nullptr;
		ssize_t size = 0;
		ASSERT_EQ(message->FindData(kRunArrayField, B_MIME_TYPE, &data, &size), B_OK);
		text_run_array* checked = nullptr;
		ASSERT_TRUE(validate_run_array(data, size_t(size), row.text.size(), &checked));
		RunArrayPtr runs(checked, &std::free);
		ASSERT_EQ(runs->count, 2);
		EXPECT_EQ(runs->runs[0].font.Face() & kBold, kBold);
		EXPECT_EQ(runs->runs[1].offset, row.plainFrom);
		EXPECT_EQ(runs->runs[1].font.Face() & kBold, 0);
	}
}

// Checks three bounds: time on deep nesting, time on closing tags that match nothing, and the
// number of runs. The results must also stay right where the nesting goes past what is kept.
TEST(HtmlStylesTest, DeepAndHostileNestingFinishesFastAndBounded)
{
	constexpr size_t kDepth = 100000;
	std::string deep = "<b>";
	// Each round opens two elements, so 200,000 lie inside the outer bold one before the "x"
	// comes.
	for (size_t k = 0; k < kDepth; k++)
		deep += "<span style=\"color:#00f\"><i>";
	deep += "x";
	for (size_t k = 0; k < kDepth; k++)
		deep += "</i></span>";
	deep += "y</b>z";
	// Many unmatched closing tags under a full stack.
	std::string unmatched;
	// The 300 open elements make a search of the stack for each of the 100,000 closing tags
	// costly: a full scan every time would be 30 million steps.
	for (size_t k = 0; k < 300; k++)
		unmatched += "<i>";
	for (size_t k = 0; k < kDepth; k++)
		unmatched += "</q>";
	unmatched += "x";

	// The clock starts after the inputs are built, so the limit covers just the two conversions.
	auto start = std::chrono::steady_clock::now();
	std::optional<std::string> deepRuns = HtmlToRunArray(deep, "xyz");
	std::optional<std::string> unmatchedRuns = HtmlToRunArray(unmatched, "x");
	auto elapsed = std::chrono::steady_clock::now() - start;
	// Linear work takes about a second in a debug build; quadratic work on
	// this input would take hours.
	EXPECT_LT(elapsed, std::chrono::seconds(10));

	ASSERT_TRUE(deepRuns.has_value());
	RunArrayPtr runs = Checked(*deepRuns, 3);
	ASSERT_NE(runs, nullptr);
	// Past the depth cap the deepest kept style goes on; closing tags then
	// find their elements again.
	ASSERT_EQ(runs->count, 3);
	// The "x" is bold from the outermost element and italic and blue from the nested ones, so it
	// shows that style still inherits at full depth.
	EXPECT_EQ(runs->runs[0].font.Face() & (kBold | kItalic), kBold | kItalic);
	EXPECT_EQ(Rgb(runs->runs[0].color), 0x0000ffu);
	// The "y" must be bold alone. If elements past the cap were not counted, their closing tags
	// would close kept ones, the outer bold among them, and "y" would come out plain.
	EXPECT_EQ(runs->runs[1].offset, 1);
	EXPECT_EQ(runs->runs[1].font.Face() & (kBold | kItalic), kBold);
	EXPECT_EQ(Rgb(runs->runs[1].color), 0u);
	EXPECT_EQ(runs->runs[2].offset, 2);
	EXPECT_EQ(runs->runs[2].font.Face() & (kBold | kItalic), 0);

	// A style change per character, past the run cap: the text comes plain.
	std::string flicker;
	// Each round needs a bold and a plain run, so the text asks for 80,000 runs.
	for (size_t k = 0; k < 40000; k++)
		flicker += "<b>x</b>y";
	EXPECT_FALSE(HtmlToRunArray(flicker, HtmlToText(flicker)).has_value());

	ASSERT_TRUE(unmatchedRuns.has_value());
	RunArrayPtr single = Checked(*unmatchedRuns, 1);
	ASSERT_NE(single, nullptr);
	ASSERT_EQ(single->count, 1);
	// The closing tags name an element that was not opened, so they must leave the italic ones
	// open.
	EXPECT_EQ(single->runs[0].font.Face() & kItalic, kItalic);
}

// Builds a run array by hand, writes it out with RunsToHtml and reads that back against the same
// text. Offsets, families, sizes, faces and colours have to come back unchanged.
TEST(HtmlStylesTest, RunsSurviveTheWayOutAsHtmlAndBack)
{
	const std::string text = "Hello world, and more\nsecond line \xE2\x82\xAC end";
	struct Source { // NOLINT(clang-analyzer-optin.performance.Padding): columns in reading order
		int32 offset;
		const char* family;
		float size;
		uint16 face;
		rgb_color color;
	};
	// The offsets are bytes at word starts: 22 follows the line feed at 21, and 34 is the first
	// byte of the three-byte euro sign. The second family has quotes, an ampersand and angle
	// brackets, so it comes back whole only if it is quoted properly for both the attribute and
	// the style inside it. The size 9.5 shows that fractions are kept.
	const Source sources[] = {
	    {0, "DejaVu Sans", 12, B_REGULAR_FACE, {0, 0, 0, 255}},
	    {6, "Font 'Q' & <Co>", 20, B_BOLD_FACE, {255, 0, 0, 255}},
	    {13, "DejaVu Sans Mono", 9.5f, B_BOLD_FACE | B_ITALIC_FACE, {10, 20, 30, 255}},
	    {22, "DejaVu Serif", 10, B_ITALIC_FACE, {0, 128, 64, 255}},
	    {34, "DejaVu Sans", 31, B_REGULAR_FACE, {1, 2, 3, 255}},
	};
	constexpr int32 kCount = int32(std::size(sources));
	int32 size = 0;
	// alloc_run_array also reports the size of the array in bytes, which is needed below to pass
	// the array on as raw bytes.
	RunArrayPtr out(alloc_run_array(kCount, &size), &std::free);
	ASSERT_NE(out, nullptr);
	for (int32 k = 0; k < kCount; k++) {
		text_run& run = out->runs[k];
		run.offset = sources[k].offset;
		run.font = BFont(be_plain_font);
		run.font.SetFamilyAndStyle(sources[k].family, nullptr);
		run.font.SetSize(sources[k].size);
		run.font.SetFace(sources[k].face);
		run.color = sources[k].color;
	}

	std::optional<std::string> html = RunsToHtml(
	    text, std::string_view(reinterpret_cast<const char*>(out.get()), size_t(size)));
	ASSERT_TRUE(html.has_value());
	std::optional<std::string> back = HtmlToRunArray(*html, text);
	ASSERT_TRUE(back.has_value()) << *html;
	RunArrayPtr runs = Checked(*back, text.size());
	ASSERT_NE(runs, nullptr);
	// An equal count shows that no run was split or merged on the way. The HTML is printed on
	// failure because the counts alone would not tell where it went wrong.
	ASSERT_EQ(runs->count, kCount) << *html;
	for (int32 k = 0; k < kCount; k++) {
		SCOPED_TRACE(k);
		const text_run& run = runs->runs[k];
		EXPECT_EQ(run.offset, sources[k].offset);
		EXPECT_EQ(FamilyOf(run.font), sources[k].family);
		EXPECT_FLOAT_EQ(run.font.Size(), sources[k].size);
		EXPECT_EQ(run.font.Face() & (kBold | kItalic), sources[k].face & (kBold | kItalic));
		EXPECT_EQ(Rgb(run.color), Rgb(sources[k].color));
	}
}

} // namespace

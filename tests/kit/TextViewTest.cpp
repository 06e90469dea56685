// BTextView: line layout and metrics against QtGui's measurement of the fixed
// test font, style runs in memory and flattened (with hostile input),
// editing keys through the desktop, the mouse, and what Draw paints.
#include "TextTestDesktop.h"

#include <DesktopEvents.h>
#include <TextView.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The test font as QtGui measures it, independently of the kit's BFont.
QFont OracleFont(int pixels)
{
	// The size is set in pixels rather than points, so that a QFont of 10 measures the same glyphs
	// as a BFont of size 10 in the view under test.
	QFont font(QString::fromStdString(TextTestDesktop().PlainFontFamily()));
	font.setPixelSize(pixels);
	return font;
}

float Advance(const std::string& text, int pixels = 10)
{
	// The default of 10 pixels matches the Plain(10) font that MakeView applies, so widths from
	// here compare directly with the view's. Texts in another size have to pass it, as the 20
	// pixel run in LineMetricsFollowTheFontsOfTheirRuns does.
	return float(QFontMetricsF(OracleFont(pixels)).horizontalAdvance(QString::fromStdString(text)));
}

float OracleLineHeight(int pixels)
{
	const QFontMetricsF metrics(OracleFont(pixels));
	// The line height is rounded up to whole pixels, and negative leading counts as none. The 1e-3
	// taken off first absorbs rounding noise: a sum of 12.0004 becomes 11.9994 and gives 12, where
	// a bare ceil would give 13.
	return std::ceil(
	    float(metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading())) - 1e-3f);
}

BFont Plain(float size)
{
	// Works on a copy, so the program-wide plain font keeps its own size.
	BFont font(be_plain_font);
	font.SetSize(size);
	return font;
}

// A text view whose text rectangle is `width` wide, in the program's font.
std::unique_ptr<BTextView> MakeView(const std::string& text, float width)
{
	// The frame stays 150 by 100 pixels whatever the width is, so a test that varies `width`
	// checks wrapping against the text rectangle and not against the frame. The view is never
	// attached to a window, so layout has to work without one.
	auto view = std::make_unique<BTextView>(
	    BRect(0, 0, 149, 99), "text", BRect(0, 0, width, 1000), B_FOLLOW_NONE, B_WILL_DRAW);
	// The length is passed along because the string may hold zero bytes, which a C string call
	// would take for the end.
	view->SetText(text.data(), int32(text.size()));
	const BFont font = Plain(10);
	// The view is not stylable yet, so this one call puts the whole text in the 10 pixel font that
	// Advance measures by default.
	view->SetFontAndColor(&font, B_FONT_ALL);
	return view;
}

std::vector<std::string> Lines(const BTextView& view)
{
	// Cuts the text at the view's own line starts. For the last line, i + 1 equals CountLines(),
	// so this relies on OffsetAt answering the text length there: "abc\n" gives "abc\n" from 0 to
	// 4 and an empty line from 4 to 4. A newline stays with the line it ends.
	std::vector<std::string> lines;
	for (int32 i = 0; i < view.CountLines(); i++) {
		const int32 start = view.OffsetAt(i);
		const int32 end = view.OffsetAt(i + 1);
		lines.emplace_back(view.Text() + start, size_t(end - start));
	}
	return lines;
}

// Greedy breaking by the rule the view follows: as many words (each with
// its trailing blanks) as fit, and a word wider than the line split into as
// many characters as fit.
std::vector<std::string> GreedyLines(const std::string& text, float width)
{
	// Each word keeps the blanks after it: "alpha   beta" becomes "alpha   " (0 to 8) and "beta"
	// (8 to 12). The first npos means a last word with no blank behind it, the second a text that
	// ends in blanks. A newline is not treated as a break, so callers pass a single paragraph.
	std::vector<std::string> words;
	for (size_t i = 0; i < text.size();) {
		size_t end = text.find(' ', i);
		end = end == std::string::npos ? text.size() : text.find_first_not_of(' ', end);
		end = end == std::string::npos ? text.size() : end;
		words.push_back(text.substr(i, end - i));
		i = end;
	}
	// Trailing blanks may hang over the edge, so they are left out whenever a line is measured
	// against the width, yet they remain in the line that is stored.
	auto trimmed = [](std::string line) {
		while (!line.empty() && line.back() == ' ')
			line.pop_back();
		return line;
	};
	std::vector<std::string> lines;
	std::string line;
	for (const std::string& word : words) {
		// An empty line takes its first word even when that is too wide; the loop below then
		// splits it.
		if (line.empty() || Advance(trimmed(line + word)) <= width) {
			line += word;
		} else {
			lines.push_back(line);
			line = word;
		}
		// What is left after a split stays in `line`, so the following word can still join it. A
		// long word after "ab " was already moved to a line of its own above, which is why its
		// split starts with a full line.
		while (Advance(trimmed(line)) > width) {
			// Starting at one character guarantees progress even when nothing fits. The count is
			// in bytes, so a word that needs splitting has to be ASCII here.
			size_t fit = 1;
			while (fit < line.size() && Advance(line.substr(0, fit + 1)) <= width)
				fit++;
			lines.push_back(line.substr(0, fit));
			line = line.substr(fit);
		}
	}
	// The last line is stored even when empty, so the empty text yields one empty line, as the
	// view does.
	lines.push_back(line);
	return lines;
}

std::string Words(float minimumWidth)
{
	// Blanks go between words and never at the end, so the measured width is also what LineWidth
	// reports. The result overshoots the minimum by at most one blank and one word.
	std::string text;
	const char* words[] = {"clipping", "board", "of", "dropped", "text", "and", "styles"};
	for (int i = 0; Advance(text) < minimumWidth; i++) {
		if (!text.empty())
			text += ' ';
		text += words[i % 7];
	}
	return text;
}

std::string Trimmed(std::string line)
{
	// LineWidth leaves out the newline and the blanks that end a line, so the expected text must
	// lose them before it is measured.
	while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
		line.pop_back();
	return line;
}

TEST(TextLayoutTest, LinesBreakAtTheTextRectangle)
{
	// The expected lines are literals where the break is obvious and come from GreedyLines where
	// it depends on glyph widths.
	struct Case {
		const char* name;
		std::string text;
		float width;
		std::vector<std::string> lines;
	};
	const std::string longWord = "abcdefghijklmnopqrstuvwxyz";
	// Half a pixel over the width of eight letters lets those eight fit without depending on float
	// rounding, while the ninth does not.
	const float eightLetters = Advance("abcdefgh") + 0.5f;
	// A clipping 150 wide has the text rectangle (2, 2, 1000, 98).
	const std::string underClipLimit = Words(900);
	// The text rectangle runs from 2 to 1000, so it is 998 wide, which is the 150 of the clipping
	// plus 848. At 1010 or more this text has to wrap.
	const std::string overClipLimit = Words(1010);
	const Case cases[] = {
	    {"one line", "Hello, world", 998, {"Hello, world"}},
	    {"wraps after the blank at a word boundary", "alpha beta gamma", Advance("alpha beta") + 1,
	        {"alpha beta ", "gamma"}},
	    {"blanks stay at the end of their line", "alpha   beta", Advance("alpha") + 1,
	        {"alpha   ", "beta"}},
	    {"a word wider than the line breaks at a character", longWord, eightLetters,
	        GreedyLines(longWord, eightLetters)},
	    {"a long word after a short one starts its own line", "ab " + longWord, eightLetters,
	        GreedyLines("ab " + longWord, eightLetters)},
	    {"newlines end lines", "one\ntwo\n\nfour", 998, {"one\n", "two\n", "\n", "four"}},
	    {"a final newline leaves an empty last line", "abc\n", 998, {"abc\n", ""}},
	    {"the empty text is one empty line", "", 998, {""}},
	    {"a clipping's line is not wrapped below w + 848", underClipLimit, 998, {underClipLimit}},
	    {"a clipping's line wider than w + 848 wraps", overClipLimit, 998,
	        GreedyLines(overClipLimit, 998)},
	};
	// These two guard the table itself: the text must be wider than the 150 wide clipping and
	// narrower than 998, or its row would not show that the line stays whole beyond the clipping.
	ASSERT_GT(Advance(underClipLimit), 150.0f);
	ASSERT_LT(Advance(underClipLimit), 998.0f);
	const float lineHeight = OracleLineHeight(10);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const auto view = MakeView(c.text, c.width);
		EXPECT_EQ(Lines(*view), c.lines);
		for (int32 i = 0; i < view->CountLines(); i++) {
			const std::string line = Lines(*view)[size_t(i)];
			EXPECT_EQ(view->LineHeight(i), lineHeight) << "line " << i;
			// "alpha   " in a rectangle one pixel wider than "alpha" passes both this and the next
			// check because the blanks at its end are not counted.
			EXPECT_NEAR(view->LineWidth(i), Advance(Trimmed(line)), 0.01) << "line " << i;
			EXPECT_LE(view->LineWidth(i), c.width) << "line " << i;
		}
		// The text length stands in for the last line index here. It is never below that index,
		// and TextHeight clamps what lies beyond it; the empty text passes 0, which is its single
		// line.
		EXPECT_EQ(view->TextHeight(0, view->TextLength()), lineHeight * float(c.lines.size()));
	}
}

TEST(TextLayoutTest, LongParagraphsLayOutLikeShortOnes)
{
	// Long paragraphs are measured piece by piece; the breaks must not
	// depend on where the pieces end.
	std::string text;
	// One of the words has two-byte characters, so a measuring piece that ended inside a character
	// would move the breaks or change the widths.
	const char* words[] = {"a", "clip", "board", "\xc3\xa9t\xc3\xa9", "dropped", "x", "styles"};
	// There is no newline in the text, so the 100 KiB form a single paragraph.
	for (int i = 0; text.size() < size_t(100) * 1024; i++) {
		// The term i * 7 drops out of the remainder, leaving (i / 3) % 7: each word comes three
		// times in a row before the next one.
		text += words[(i * 7 + i / 3) % 7];
		text += ' ';
	}
	const float width = 300;
	const auto view = MakeView(text, width);
	const std::vector<std::string> expected = GreedyLines(text, width);
	const std::vector<std::string> lines = Lines(*view);
	// The counts must agree before the loop indexes `expected`. The loop stops at the first line
	// that differs, since a wrong break usually shifts the lines after it too.
	ASSERT_EQ(lines.size(), expected.size());
	for (size_t i = 0; i < lines.size(); i++)
		ASSERT_EQ(lines[i], expected[i]) << "line " << i;
}

TEST(TextLayoutTest, TextHeightSumsLinesAndClampsItsArguments)
{
	// Three lines of equal height, so each expected height is simply the number of lines counted
	// times h.
	const auto view = MakeView("one\ntwo\nthree", 998);
	const float h = OracleLineHeight(10);
	struct Case {
		const char* name;
		int32 start;
		int32 end;
		float height;
	};
	// Start and end are line indices and both are included: 1 to 1 is one line, and -5 to 1 is
	// clamped to 0 to 1, which is two. An end before the start gives 0 instead of a negative
	// height.
	const Case cases[] = {
	    {"all lines", 0, 2, 3 * h},
	    {"the last line index passed as the text length", 0, view->TextLength(), 3 * h},
	    {"a negative start counts from the first line", -5, 1, 2 * h},
	    {"one line", 1, 1, h},
	    {"an end before the start", 2, 0, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(view->TextHeight(c.start, c.end), c.height);
	}
	// An index past the end answers for the last line.
	EXPECT_EQ(view->LineHeight(99), h);
}

TEST(TextLayoutTest, LineMetricsFollowTheFontsOfTheirRuns)
{
	const auto view = MakeView("small\nbig here\nsmall", 998);
	view->SetStylable(true);
	const BFont big = Plain(20);
	// "small\n" takes bytes 0 to 5, so 6 to 9 is exactly "big". B_FONT_SIZE applies the size alone
	// and leaves the other font attributes as they were.
	view->SetFontAndColor(6, 9, &big, B_FONT_SIZE);
	EXPECT_EQ(view->LineHeight(0), OracleLineHeight(10));
	// The tallest run sets the height of its line: " here" is still at 10, but the line is as high
	// as 20 pixel text.
	EXPECT_EQ(view->LineHeight(1), OracleLineHeight(20));
	EXPECT_EQ(view->TextHeight(0, 2), 2 * OracleLineHeight(10) + OracleLineHeight(20));
	EXPECT_NEAR(view->LineWidth(1), Advance("big", 20) + Advance(" here", 10), 0.01);
	// On a view that is not stylable the whole text takes the font.
	const auto plain = MakeView("small\nbig", 998);
	plain->SetFontAndColor(6, 9, &big, B_FONT_SIZE);
	EXPECT_EQ(plain->LineHeight(0), OracleLineHeight(20));
}

TEST(TextLayoutTest, EditedTextLaysOutLikeAFreshView)
{
	// After each edit the lines kept from before must be those a new view
	// finds for the same text.
	struct Edit {
		// An offset of -1 means at the end of the current text, and the length to delete is
		// counted back from there.
		const char* name;
		int32 offset;
		int32 deleteLength;
		std::string insert;
	};
	// The edits add up: each works on what the one before left. The first splits "words" at offset
	// 12 into "word" and "s", and the second removes the newline at 3 and so joins "one" and "two
	// word".
	const Edit edits[] = {
	    {"a newline in the middle", 12, 0, "\n"},
	    {"joining two paragraphs", 3, 1, ""},
	    {"a long insertion that wraps", 20, 0, Words(700)},
	    {"deleting the final newline", -1, 1, ""},
	    {"text after the end", -1, 0, "\nlast line"},
	    {"deleting across paragraphs", 2, 30, ""},
	};
	std::string text = "one\ntwo words here\nthree\n\nfive " + Words(400) + "\n";
	const auto view = MakeView(text, 250);
	for (const Edit& edit : edits) {
		SCOPED_TRACE(edit.name);
		// For the final newline this gives size - 1, the byte to delete; for the text added after
		// the end nothing is deleted, so it gives the size itself.
		const int32 offset = edit.offset < 0 ? int32(text.size()) - edit.deleteLength : edit.offset;
		// For a pure insertion both arguments are equal, and the call must leave the text alone.
		// Both calls meet lines that were laid out and read in the previous round, so they
		// exercise the updating of existing lines.
		view->Delete(offset, offset + edit.deleteLength);
		view->Insert(offset, edit.insert.data(), int32(edit.insert.size()));
		text.erase(size_t(offset), size_t(edit.deleteLength));
		text.insert(size_t(offset), edit.insert);
		ASSERT_EQ(std::string(view->Text()), text);
		// The fresh view has never seen an edit, so its lines come from a layout of the whole
		// text. Comparing with it needs no expected breaks written out by hand.
		const auto fresh = MakeView(text, 250);
		EXPECT_EQ(Lines(*view), Lines(*fresh));
		EXPECT_EQ(
		    view->TextHeight(0, view->TextLength()), fresh->TextHeight(0, fresh->TextLength()));
	}
}

TEST(TextLayoutTest, ChangesBeforeAndAfterTheLinesAreReadShowInThem)
{
	// Setters only mark the lines stale and edits to stale lines are not
	// patched; whatever comes first, the lines read next must be the
	// greedy breaking of the current text at the current width and font.
	std::string text = Words(700);
	// The lines are not read until the first EXPECT below, so the new text, the new rectangle and
	// both edits pile up on a layout that nobody has asked for.
	auto view = MakeView("x", 998);
	view->SetText(text.data(), int32(text.size()));
	view->SetTextRect(BRect(0, 0, 250, 1000));
	view->Insert(0, "new ", 4);
	// After "new " was put in front, bytes 4 to 10 are the first six of the original text, hence
	// the substr(6) in the model.
	view->Delete(4, 10);
	text = "new " + text.substr(6);
	EXPECT_EQ(Lines(*view), GreedyLines(text, 250));
	view->SetTextRect(BRect(0, 0, 120, 1000));
	EXPECT_EQ(Lines(*view), GreedyLines(text, 120));
	view->SetWordWrap(false);
	// Without wrapping only newlines end lines, and this text has none, so it is one line however
	// narrow the rectangle is.
	EXPECT_EQ(Lines(*view), std::vector<std::string> {text});
	view->SetWordWrap(true);
	const BFont large = Plain(14);
	view->SetFontAndColor(&large, B_FONT_ALL);
	EXPECT_EQ(view->LineHeight(0), OracleLineHeight(14));
	// GreedyLines measures at 10 pixels, so it cannot give the breaks at 14. The larger font must
	// need more lines than the smaller one did, and that is what is checked.
	EXPECT_GT(view->CountLines(), int32(GreedyLines(text, 120).size()));
}

TEST(TextLayoutTest, PartialLayoutAnswersLikeTheWholeOne)
{
	// A view lays out only as far as a query needs; whichever query comes
	// first, its answer must be the one the whole layout gives, and lines
	// laid out later must continue it exactly. Each query runs on a fresh
	// view and is compared with a view laid out whole.
	struct Case {
		const char* name;
		std::string text;
		bool styled;
	};
	// 1500 short paragraphs, which let a layout that proceeds by paragraphs stop long before the
	// end.
	std::string manyLines;
	for (int i = 0; i < 1500; i++)
		manyLines += "line " + std::to_string(i) + "\n";
	auto words = [](size_t bytes) {
		std::string text;
		const char* list[] = {"clipping", "board", "of", "dropped", "text", "and", "styles"};
		for (int i = 0; text.size() < bytes; i++)
			text += std::string(list[(i * 3 + i / 5) % 7]) + ' ';
		return text;
	};
	// Paragraphs grow from about 200 bytes to about 10100, and after every third one an empty line
	// follows, so a query can stop inside a long paragraph, between two, or at an empty one.
	std::string paragraphs;
	for (int i = 0; i < 12; i++)
		paragraphs += words(200 + size_t(i) * 900) + (i % 3 == 0 ? "\n\n" : "\n");
	// Characters of three and four bytes. The text ends in a three-byte one, so the offset length
	// - 1 used below falls inside a character and must still answer the same in both views.
	std::string wide;
	for (int i = 0; i < 1500; i++)
		wide += i % 5 == 0 ? "\xf0\x9f\x98\x80 " : "\xe6\xbc\xa2\xe5\xad\x97";
	const float lineHeight = OracleLineHeight(10);
	// One line under and at the threshold of the drop's fit (default height
	// 100, minus 4), and one over it.
	auto linesOf = [](int count) {
		std::string text;
		for (int i = 0; i < count; i++)
			text += i + 1 < count ? "row\n" : "row";
		return text;
	};
	const int atThreshold = int(std::floor((100 - 4) / lineHeight));
	const Case cases[] = {
	    {"empty", "", false},
	    {"short", "abc", false},
	    {"ending in a newline", "abc\n", false},
	    {"one long paragraph", words(size_t(40) * 1024), false},
	    {"one long word", std::string(size_t(40) * 1024, 'w'), false},
	    {"many short lines", manyLines, false},
	    {"several paragraphs", paragraphs, false},
	    {"styled runs", paragraphs, true},
	    {"wide glyphs", wide, false},
	    {"lines just under the fit's height", linesOf(atThreshold), false},
	    {"lines just over the fit's height", linesOf(atThreshold + 1), false},
	};
	const float width = 140;
	// Builds a new view for each query, because a view that had answered an earlier one would
	// already hold part of its layout.
	auto makeView = [&](const Case& c) {
		auto view = MakeView(c.text, width);
		if (c.styled) {
			view->SetStylable(true);
			const BFont big = Plain(17);
			// Forty bytes in every 1500 are set in a larger font, so line heights differ along the
			// text and a position cannot be found by dividing by one height.
			for (int32 at = 0; at + 40 < view->TextLength(); at += 1500)
				view->SetFontAndColor(at, at + 40, &big, B_FONT_SIZE);
		}
		return view;
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const auto whole = makeView(c);
		// Counting needs the last line, so this lays out the whole text before any answer is taken
		// from `whole` as the reference.
		const int32 count = whole->CountLines();
		const int32 length = whole->TextLength();
		const float height = whole->TextHeight(0, count - 1);
		const int32 lastLine = count - 1;
		// The exact height is promised only when it is within the limit. Otherwise the answer may
		// be any partial height above the limit, since the layout can stop as soon as it has
		// passed it. The limit equal to `height` checks that a text that just fits counts as
		// fitting.
		for (const float limit : {-1.0f, 0.0f, lineHeight, 96.0f, height - 1, height, 1.0e6f}) {
			const float answer = makeView(c)->TextHeightUpTo(limit);
			if (height <= limit)
				EXPECT_EQ(answer, height) << "limit " << limit;
			else
				EXPECT_TRUE(answer > limit && answer <= height) << "limit " << limit;
		}
		// Indices before the first line and past the last are included, so the clamping has to
		// agree as well. For a one-line text even 1 and 7 lie beyond the end.
		for (const int32 line : {-1, 0, 1, 7, count / 2, lastLine, count, count + 10}) {
			EXPECT_EQ(makeView(c)->TextHeight(0, line), whole->TextHeight(0, line)) << line;
			EXPECT_EQ(makeView(c)->TextHeight(line, lastLine), whole->TextHeight(line, lastLine))
			    << line;
			EXPECT_EQ(makeView(c)->LineWidth(line), whole->LineWidth(line)) << line;
			EXPECT_EQ(makeView(c)->LineHeight(line), whole->LineHeight(line)) << line;
			EXPECT_EQ(makeView(c)->OffsetAt(line), whole->OffsetAt(line)) << line;
		}
		// For the empty text this list holds 1 and -1, which are outside the text; there too the
		// two views must agree.
		for (const int32 offset : {0, 1, length / 3, length - 1, length}) {
			EXPECT_EQ(makeView(c)->LineAt(offset), whole->LineAt(offset)) << offset;
			float partialHeight = 0;
			float wholeHeight = 0;
			EXPECT_EQ(
			    makeView(c)->PointAt(offset, &partialHeight), whole->PointAt(offset, &wholeHeight))
			    << offset;
			EXPECT_EQ(partialHeight, wholeHeight) << offset;
		}
		// The last value lies below the text, where a partial layout has to go on to the end to
		// find the answer.
		for (const float y : {0.0f, 50.0f, height / 2, height + 50}) {
			EXPECT_EQ(makeView(c)->LineAt(BPoint(3, y)), whole->LineAt(BPoint(3, y))) << y;
			EXPECT_EQ(makeView(c)->OffsetAt(BPoint(30, y)), whole->OffsetAt(BPoint(30, y))) << y;
		}
		// Laid out partly, then edited there, then read whole: the lines
		// are a fresh view's for the edited text.
		const auto edited = makeView(c);
		// This lays out the text as far as its middle, so the insertion at a quarter of the length
		// hits lines that exist while later ones may not.
		EXPECT_EQ(edited->LineAt(length / 2), whole->LineAt(length / 2));
		edited->Insert(length / 4, "new\nwords ", 10);
		const auto fresh = MakeView(edited->Text(), width);
		// The fresh view has a single font, so for the styled text its breaks and heights are not
		// comparable.
		if (!c.styled) {
			EXPECT_EQ(Lines(*edited), Lines(*fresh));
			EXPECT_EQ(edited->TextHeight(0, edited->CountLines() - 1),
			    fresh->TextHeight(0, fresh->CountLines() - 1));
		}
		const auto continued = makeView(c);
		// A point near the top asks for very little of the text. It is the only query this view
		// gets before its memory is measured.
		EXPECT_EQ(continued->LineAt(BPoint(0, 10)), whole->LineAt(BPoint(0, 10)));
		// Laid out by paragraphs, a tall text of short ones stops early.
		if (std::count(c.text.begin(), c.text.end(), '\n') > 1000) {
			// This must come before Lines below, which counts the lines and so lays out the rest.
			// Of the cases, the one with 1500 short lines gets here.
			EXPECT_LT(continued->LayoutMemoryUsage(), whole->LayoutMemoryUsage() / 4);
		}
		// The lines found by the early query and those laid out now must join without a seam.
		EXPECT_EQ(Lines(*continued), Lines(*whole));
	}
}

TEST(TextLayoutTest, TextKeepsEveryByte)
{
	// Holds a zero byte in the middle and 0xff, which never occurs in valid UTF-8.
	const char bytes[] = {'a', '\0', 'b', char(0xff), 'c'};
	const auto view = MakeView("", 998);
	// The explicit length is what carries the text past its zero byte.
	view->SetText(bytes, 5);
	ASSERT_EQ(view->TextLength(), 5);
	EXPECT_EQ(memcmp(view->Text(), bytes, 5), 0);
	// A terminator follows the last byte and is not counted in TextLength, so Text() can be used
	// as a C string.
	EXPECT_EQ(view->Text()[5], '\0');
	EXPECT_EQ(view->CountLines(), 1);
	// The zero byte takes no room.
	const auto without = MakeView("ab\xff"
	                              "c",
	    998);
	// Both texts contain the same invalid byte, so the zero byte is the one difference between
	// them.
	EXPECT_NEAR(view->LineWidth(0), without->LineWidth(0), 0.01);
}

TEST(TextLayoutTest, SharedTextKeepsItsBytesWhileTheViewChanges)
{
	const auto view = MakeView("hello", 998);
	// While this handle is held, the view may not change the block in place; its first edit has to
	// move to another one.
	const SharedText before = view->ShareText();
	EXPECT_EQ(before.Data(), view->Text()) << "shared, not copied";
	// Another thread reads the handed-out bytes while the view is edited.
	std::thread reader([shared = view->ShareText()] {
		// The lambda owns a handle of its own, taken before the thread starts, so the bytes stay
		// alive whatever the view does in the meantime.
		for (int i = 0; i < 1000; i++)
			ASSERT_EQ(std::string(shared.Data(), shared.Length()), "hello");
	});
	// Each round adds a byte and takes it away again, so the view is back at "hello" when " world"
	// is inserted at 5.
	for (int i = 0; i < 100; i++) {
		view->Insert(view->TextLength(), "!", 1);
		view->Delete(view->TextLength() - 1, view->TextLength());
	}
	view->Insert(5, " world", 6);
	// The join also has to come before the end of the test, because destroying a thread that is
	// still joinable ends the program.
	reader.join();
	EXPECT_EQ(std::string(before.Data(), before.Length()), "hello");
	EXPECT_STREQ(view->Text(), "hello world");
	// A handle taken later keeps the bytes of its own time.
	const SharedText during = view->ShareText();
	// Removes "hello " from the view, while `during` still shows the whole text.
	view->Delete(0, 6);
	EXPECT_STREQ(during.Data(), "hello world");
	EXPECT_STREQ(view->Text(), "world");
	view->SetText("new");
	EXPECT_STREQ(during.Data(), "hello world");
	// A view set from a handle shares its bytes; the view's edit copies them.
	view->SetText(during);
	// Equal pointers prove the sharing; equal text alone would also come from a copy.
	EXPECT_EQ(view->Text(), during.Data());
	EXPECT_EQ(view->CountLines(), 1);
	view->Insert(0, ">", 1);
	EXPECT_STREQ(view->Text(), ">hello world");
	EXPECT_STREQ(during.Data(), "hello world");
}

// Edits of a shared text against a plain string: each step inserts or
// erases at the start, the middle or the end, from bytes of its own as well,
// while handles taken before it keep what they saw.
TEST(TextLayoutTest, SharedTextEditsMatchAStringAndKeepEarlierHandles)
{
	// `model` gets the same edits as `text`, and `taken` pairs handles with the string they must
	// keep showing.
	SharedText text;
	std::string model;
	std::vector<std::pair<SharedText, std::string>> taken;
	for (int step = 0; step < 300; step++) {
		const size_t length = model.size();
		// The place goes round with the step: the start, the middle, the end.
		const size_t offset = step % 3 == 0 ? 0 : step % 3 == 1 ? length / 2 : length;
		if (step % 5 == 4 && length > 0) {
			// At the end of the text this comes to zero, as in step 14, so erasing nothing is
			// covered too.
			const size_t count = std::min<size_t>(length - offset, size_t(step % 7) + 1);
			text.Erase(offset, count);
			model.erase(offset, count);
		} else if (step % 4 == 3 && length > 0) {
			// Its own bytes, from where the insertion moves them.
			const size_t from = length / 3;
			const size_t count = std::min<size_t>(length - from, 5);
			// The source points into the block being changed. The insertion may shift or replace
			// that block, so the bytes have to be saved from being overwritten or released before
			// they are read. The model sidesteps this by taking a substr first.
			text.Insert(offset, text.Data() + from, count);
			model.insert(offset, model.substr(from, count));
		} else {
			const std::string bytes(size_t(step % 9) + 1, char('a' + step % 26));
			text.Insert(offset, bytes.data(), bytes.size());
			model.insert(offset, bytes);
		}
		ASSERT_EQ(std::string(text.Data(), text.Length()), model) << "step " << step;
		// The terminator must be restored after each kind of edit, including an erase that
		// shortens the text.
		ASSERT_EQ(text.Data()[text.Length()], '\0');
		if (step % 10 == 0)
			taken.emplace_back(text, model);
	}
	// Handles were taken after every tenth step, and the oldest has seen 299 further edits.
	// Checking at the end shows that none of them wrote into a block a handle still held.
	for (const auto& [handle, bytes] : taken)
		EXPECT_EQ(std::string(handle.Data(), handle.Length()), bytes);
}

// Adopted bytes: read where their owner keeps them, copied by the first
// write, the owner destroyed exactly when the last handle goes, whichever
// handle and thread that is.
class CountedOwner : public SharedText::Owner {
public:
	// The counter belongs to the test and must outlive the owner. It is atomic because the last
	// handle, and the owner with it, may go on another thread.
	explicit CountedOwner(std::atomic<int>* destroyed) : fDestroyed(destroyed) { }
	~CountedOwner() override { fDestroyed->fetch_add(1); }

private:
	std::atomic<int>* fDestroyed;
};

TEST(TextLayoutTest, AdoptedTextIsReadInPlaceAndItsOwnerGoesWithTheLastHandle)
{
	// The handles read these bytes in place, so the string is declared first and outlives them.
	const std::string bytes = "bytes another part of the program keeps";
	std::atomic<int> destroyed = 0;
	auto adopt = [&] {
		return SharedText::Adopt(
		    bytes.data(), bytes.size(), std::make_unique<CountedOwner>(&destroyed));
	};
	SharedText text = adopt();
	EXPECT_EQ(text.Data(), bytes.data()) << "not copied";
	EXPECT_EQ(text.Length(), bytes.size());
	// From here the owner's handles are followed through copy, assignment and move. `moved` takes
	// over from `text`, then `copy` drops its own share and takes that of `moved`, which leaves
	// `copy` and `assigned` as the two holders.
	SharedText copy(text);
	SharedText assigned;
	assigned = copy;
	EXPECT_EQ(assigned.Data(), bytes.data());
	SharedText moved(std::move(text));
	text = SharedText();
	copy = std::move(moved);
	EXPECT_EQ(copy.Data(), bytes.data());
	EXPECT_EQ(destroyed, 0) << "two handles left";
	assigned = SharedText("other", 5);
	EXPECT_EQ(destroyed, 0) << "one handle left";
	// The last handle goes on another thread.
	std::thread([last = std::move(copy)] { EXPECT_EQ(last.Data()[0], 'b'); }).join();
	// The last handle lived in the thread's closure, which is gone once join has returned, so the
	// count is final here.
	EXPECT_EQ(destroyed, 1);

	// An empty text keeps nothing.
	destroyed = 0;
	// With a length of zero there is nothing to read from the owner, so it is released at once,
	// while `empty` is still alive, and Data() gives an empty string instead of a pointer into
	// `bytes`.
	const SharedText empty
	    = SharedText::Adopt(bytes.data(), 0, std::make_unique<CountedOwner>(&destroyed));
	EXPECT_EQ(empty.Length(), 0u);
	EXPECT_STREQ(empty.Data(), "");
	EXPECT_EQ(destroyed, 1);
}

TEST(TextLayoutTest, WritesToAdoptedTextLeaveTheOwnersBytes)
{
	struct Row {
		const char* name;
		std::function<void(SharedText&)> edit;
		std::string expected;
	};
	// In the second row the inserted bytes, "text" at offset 8, lie in the owner's memory. They
	// have to be read before the switch to a new block releases the owner.
	const std::vector<Row> rows = {
	    {"insert at the end", [](SharedText& t) { t.Insert(t.Length(), "!", 1); }, "adopted text!"},
	    {"insert its own bytes", [](SharedText& t) { t.Insert(0, t.Data() + 8, 4); },
	        "textadopted text"},
	    {"erase", [](SharedText& t) { t.Erase(0, 8); }, "text"},
	};
	for (const Row& row : rows) {
		// Fresh bytes for each row, so a write that reached the owner's memory would show in the
		// check below and could not spoil the next row.
		const std::string bytes = "adopted text";
		std::atomic<int> destroyed = 0;
		SharedText text = SharedText::Adopt(
		    bytes.data(), bytes.size(), std::make_unique<CountedOwner>(&destroyed));
		row.edit(text);
		EXPECT_EQ(std::string(text.Data(), text.Length()), row.expected) << row.name;
		EXPECT_EQ(text.Data()[text.Length()], '\0') << row.name;
		EXPECT_EQ(bytes, "adopted text") << row.name;
		EXPECT_EQ(destroyed, 1) << row.name << ": the only handle has a block of its own";
		// The text is its own now: a second edit neither reads nor frees the owner's.
		text.Insert(0, ">", 1);
		EXPECT_EQ(std::string(text.Data(), text.Length()), ">" + row.expected) << row.name;
		EXPECT_EQ(destroyed, 1) << row.name;
	}
}

// Style runs.

text_run_array* TwoRuns(int32 secondOffset, const BFont& second, rgb_color secondColor)
{
	// The caller releases the array with free(). The first run is always plain, black and at
	// offset 0, so tests vary the second alone.
	text_run_array* runs = BTextView::AllocRunArray(2);
	runs->runs[0] = text_run {0, Plain(10), make_color(0, 0, 0)};
	runs->runs[1] = text_run {secondOffset, second, secondColor};
	return runs;
}

BFont BoldAt(float size)
{
	BFont font = Plain(size);
	font.SetFace(B_BOLD_FACE);
	return font;
}

TEST(RunArrayTest, RunsReadBackWithOffsetsFromTheirStart)
{
	const auto view = MakeView("Hello world", 998);
	view->SetStylable(true);
	text_run_array* runs = TwoRuns(6, BoldAt(14), make_color(200, 0, 0));
	// The view has to copy the styles, since the array is freed right after this call and read
	// back from the view later.
	view->SetRunArray(0, view->TextLength(), runs);
	free(runs);

	int32 size = 0;
	text_run_array* all = view->RunArray(0, view->TextLength(), &size);
	ASSERT_NE(all, nullptr);
	ASSERT_EQ(all->count, 2);
	// The size is in bytes: the header up to the first run plus two runs.
	EXPECT_EQ(size, int32(offsetof(text_run_array, runs) + 2 * sizeof(text_run)));
	EXPECT_EQ(all->runs[1].offset, 6);
	EXPECT_TRUE(all->runs[1].font == BoldAt(14));
	EXPECT_EQ(all->runs[1].color, make_color(200, 0, 0));
	free(all);

	// The range starts inside the first run. The second run begins at 6 in the text, so in the
	// part it is at 6 - 3 = 3.
	text_run_array* part = view->RunArray(3, 8, &size);
	ASSERT_EQ(part->count, 2);
	EXPECT_EQ(part->runs[0].offset, 0);
	EXPECT_EQ(part->runs[1].offset, 3);
	// Applying a part elsewhere copies its styles there.
	view->SetRunArray(0, 5, part);
	free(part);
	BFont font;
	// The part was put at 0, so its bold run now starts at 3: offset 4 is bold and offset 2 is
	// still plain.
	view->GetFontAndColor(4, &font);
	EXPECT_TRUE(font == BoldAt(14));
	view->GetFontAndColor(2, &font);
	EXPECT_TRUE(font == Plain(10));
}

// The offsets and sizes of a view's runs over its whole text.
std::vector<std::pair<int32, float>> RunsOf(const BTextView& view)
{
	int32 size = 0;
	text_run_array* runs = view.RunArray(0, view.TextLength(), &size);
	// A null array gives an empty list, and free() accepts null, so neither case needs a branch.
	std::vector<std::pair<int32, float>> out;
	for (int32 i = 0; runs != nullptr && i < runs->count; i++)
		out.emplace_back(runs->runs[i].offset, runs->runs[i].font.Size());
	free(runs);
	return out;
}

// A view keeps a single run apart from longer lists; splitting it, merging
// back to one and resetting the text must carry the styles across.
TEST(RunArrayTest, RunsGoFromOneToManyAndBack)
{
	using Runs = std::vector<std::pair<int32, float>>;
	const auto view = MakeView("Hello world", 998);
	view->SetStylable(true);
	const BFont twelve = BoldAt(12);
	const BFont fourteen = Plain(14);
	view->SetFontAndColor(0, view->TextLength(), &twelve, B_FONT_ALL);
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 12}}));

	view->SetFontAndColor(6, 11, &fourteen, B_FONT_ALL);
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 12}, {6, 14}}));
	// A range inside the first run cuts it in three: 0 to 2 and 4 to 6 keep size 12, and 2 to 4
	// becomes 14. The run at 6 is untouched.
	view->SetFontAndColor(2, 4, &fourteen, B_FONT_ALL);
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 12}, {2, 14}, {4, 12}, {6, 14}}));

	// Styling the whole text alike merges the runs into one.
	view->SetFontAndColor(0, view->TextLength(), &fourteen, B_FONT_ALL);
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 14}}));
	// Styling a prefix moves the start of the old run from 0 to 5 and puts the new one before it.
	view->SetFontAndColor(0, 5, &twelve, B_FONT_ALL);
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 12}, {5, 14}}));

	// New text takes the first run's style.
	view->SetText("Fresh text");
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 12}}));
	BFont font;
	view->GetFontAndColor(3, &font);
	EXPECT_TRUE(font == twelve);
	view->SetFontAndColor(6, 10, &fourteen, B_FONT_ALL);
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 12}, {6, 14}}));
	// Deleting the styled part leaves one run again.
	view->Delete(5, 10);
	EXPECT_EQ(RunsOf(*view), (Runs {{0, 12}}));
	EXPECT_STREQ(view->Text(), "Fresh");
}

TEST(RunArrayTest, FlattenedRunsReadBackExactly)
{
	// A fractional size, a named style and a colour whose four parts differ make a field that was
	// lost or swapped on the way visible.
	BFont oblique = Plain(13.5f);
	oblique.SetFamilyAndStyle("DejaVu Sans", "Oblique");
	text_run_array* runs = TwoRuns(4, oblique, make_color(1, 2, 3, 4));
	int32 flatSize = 0;
	char* flat = BTextView::FlattenRunArray(runs, &flatSize);
	ASSERT_NE(flat, nullptr);

	int32 size = 0;
	// The first call is told how many bytes there are, the second has to take the length from the
	// data itself. Both must give the same array.
	for (text_run_array* back : {BTextView::UnflattenRunArray(flat, flatSize, &size),
	         BTextView::UnflattenRunArray(flat, &size)}) {
		ASSERT_NE(back, nullptr);
		ASSERT_EQ(back->count, 2);
		EXPECT_EQ(size, int32(RunArraySize(2)));
		for (int32 i = 0; i < 2; i++) {
			EXPECT_EQ(back->runs[i].offset, runs->runs[i].offset);
			EXPECT_TRUE(back->runs[i].font == runs->runs[i].font) << "run " << i;
			EXPECT_EQ(back->runs[i].color, runs->runs[i].color);
		}
		free(back);
	}

	// Every shorter prefix, and one byte more, is refused.
	for (int32 length = 0; length < flatSize; length++)
		EXPECT_EQ(BTextView::UnflattenRunArray(flat, length, &size), nullptr) << length;
	// The extra byte is a zero behind otherwise valid data, so the refusal can only come from the
	// length not matching.
	std::string longer(flat, size_t(flatSize));
	longer.push_back('\0');
	EXPECT_EQ(BTextView::UnflattenRunArray(longer.data(), int32(longer.size()), &size), nullptr);
	free(flat);
	free(runs);
}

// Raw byte positions inside a text_run, for writing what a hostile sender
// could put there.
constexpr size_t kFamilyAt = 4;
// Counted from the start of a text_run, whose font begins at byte 4. For a bare BFont the 4 has to
// be taken off again, as SanitizingIsRepeatable does.
constexpr size_t kSizeAt = 4 + 128;
constexpr size_t kFaceAt = 4 + 148;

TEST(RunArrayTest, HostileInMemoryArraysAreRefusedOrClamped)
{
	struct Case {
		const char* name;
		// Kept apart from `runsInBuffer` so that the header can claim more runs than the buffer
		// holds.
		int32 count; // written into the header
		size_t runsInBuffer; // runs the buffer really holds
		std::vector<int32> offsets;
		void (*spoil)(char* firstRun);
		int32 textLength;
		bool accepted;
		int32 keptRuns;
		float firstSize;
	};
	auto none = [](char*) {};
	// Structural damage (a wrong count, unordered offsets, a family name without an end) refuses
	// the array. Values that can be put right are corrected instead: offsets past the text, a
	// first offset other than 0, and sizes out of range.
	const Case cases[] = {
	    {"a sane array", 2, 2, {0, 3}, none, 10, true, 2, 10},
	    {"a count larger than the bytes", 3, 2, {0, 3}, none, 10, false, 0, 0},
	    {"a zero count", 0, 1, {0}, none, 10, false, 0, 0},
	    {"a negative count", -1, 1, {0}, none, 10, false, 0, 0},
	    {"offsets out of order", 3, 3, {0, 5, 2}, none, 10, false, 0, 0},
	    {"runs beyond the text are dropped", 3, 3, {0, 4, 12}, none, 10, true, 2, 10},
	    {"a first offset not at zero is moved there", 2, 2, {3, 5}, none, 10, true, 2, 10},
	    {"a family without its end", 1, 1, {0},
	        [](char* run) { memset(run + kFamilyAt, 'A', sizeof(font_family)); }, 10, false, 0, 0},
	    {"size zero", 1, 1, {0}, [](char* run) { *reinterpret_cast<float*>(run + kSizeAt) = 0; },
	        10, true, 1, kMinFontSize},
	    {"size negative", 1, 1, {0},
	        [](char* run) { *reinterpret_cast<float*>(run + kSizeAt) = -1; }, 10, true, 1,
	        kMinFontSize},
	    {"size not a number", 1, 1, {0},
	        [](char* run) { *reinterpret_cast<float*>(run + kSizeAt) = NAN; }, 10, true, 1,
	        kDefaultFontSize},
	    {"size huge", 1, 1, {0},
	        [](char* run) { *reinterpret_cast<float*>(run + kSizeAt) = 1e30f; }, 10, true, 1,
	        kMaxFontSize},
	};
	// The byte positions above depend on this layout. If it changed, the spoiling functions would
	// write into other fields, so the build stops here instead.
	static_assert(offsetof(text_run, font) == 4 && offsetof(text_run, color) == 156);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		// The buffer has exactly the room of its real runs, so reading by a larger count would run
		// past its end.
		const size_t bytes = offsetof(text_run_array, runs) + c.runsInBuffer * sizeof(text_run);
		std::vector<char> buffer(bytes);
		memcpy(buffer.data(), &c.count, sizeof(int32));
		for (size_t i = 0; i < c.runsInBuffer; i++) {
			text_run run {c.offsets[i], Plain(10), make_color(0, 0, 0)};
			// The 4 is the size of the count that comes before the runs.
			memcpy(buffer.data() + 4 + i * sizeof(text_run), &run, sizeof(run));
		}
		c.spoil(buffer.data() + 4);
		text_run_array* sane = nullptr;
		EXPECT_EQ(
		    validate_run_array(buffer.data(), buffer.size(), c.textLength, &sane), c.accepted);
		if (!c.accepted) {
			// After a refusal the output pointer is still null, so there is nothing to free.
			EXPECT_EQ(sane, nullptr);
			continue;
		}
		ASSERT_NE(sane, nullptr);
		// Offsets 0, 4 and 12 in a text of 10 keep two runs. Offsets 3 and 5 also keep two, with
		// the first moved to 0.
		EXPECT_EQ(sane->count, c.keptRuns);
		EXPECT_EQ(sane->runs[0].offset, 0);
		// Zero and -1 rise to the minimum and 1e30 falls to the maximum. A NaN is neither above
		// nor below a bound, so it gets the default size.
		EXPECT_EQ(sane->runs[0].font.Size(), c.firstSize);
		free(sane);
	}
}

TEST(RunArrayTest, UnknownFaceBitsAreCleared)
{
	std::vector<char> buffer(RunArraySize(1));
	const int32 count = 1;
	memcpy(buffer.data(), &count, sizeof(count));
	text_run run {0, Plain(10), make_color(0, 0, 0)};
	memcpy(buffer.data() + 4, &run, sizeof(run));
	const uint16 face = 0xffff;
	memcpy(buffer.data() + 4 + kFaceAt, &face, sizeof(face));
	text_run_array* sane = nullptr;
	ASSERT_TRUE(validate_run_array(buffer.data(), buffer.size(), 5, &sane));
	// With other faces set, the regular bit is dropped together with the unknown ones.
	EXPECT_EQ(sane->runs[0].font.Face(), B_ALL_FACES & ~B_REGULAR_FACE);
	free(sane);
}

// Sanitizing remembers the fonts it made sane by their bytes, so a sanitized
// font must be the same bytes each time, not only an equal value.
bool SameBytes(const BFont& a, const BFont& b)
{
	// This compares padding bytes too, which is intended: two fonts that are equal by operator==
	// may still differ here.
	return memcmp(&a, &b, sizeof(BFont)) == 0; // NOLINT(bugprone-suspicious-memory-comparison)
}

// Sanitizing gives the same font however often and in whatever order fonts
// come: a hostile font is cleaned every time, and a clean one stays as it is.
TEST(RunArrayTest, SanitizingIsRepeatable)
{
	BFont hostile = Plain(12);
	const float size = NAN;
	const uint16 face = 0xffff;
	// The constants count from the start of a text_run, so the 4 bytes before its font are
	// subtracted. Writing the raw bytes gets around whatever the setters would do to such values.
	memcpy(reinterpret_cast<char*>(&hostile) + kSizeAt - 4, &size, sizeof(size));
	memcpy(reinterpret_cast<char*>(&hostile) + kFaceAt - 4, &face, sizeof(face));
	BFont cleaned = hostile;
	sanitize_run_font(&cleaned);
	EXPECT_EQ(cleaned.Size(), 10);
	EXPECT_EQ(cleaned.Face(), B_ALL_FACES & ~B_REGULAR_FACE);
	BFont other = Plain(14);
	sanitize_run_font(&other);
	// The rounds alternate a hostile font, its cleaned form and a clean one, so each is met again
	// after others have been handled. A remembered result that was mixed up would show from the
	// second round on.
	for (int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		BFont again = hostile;
		sanitize_run_font(&again);
		EXPECT_TRUE(SameBytes(again, cleaned));
		BFont twice = cleaned;
		sanitize_run_font(&twice);
		EXPECT_TRUE(SameBytes(twice, cleaned));
		BFont kept = other;
		sanitize_run_font(&kept);
		EXPECT_TRUE(SameBytes(kept, other));
	}
}

// Builds a flattened array by hand, run by run.
struct FlatBuilder {
	std::string bytes;
	void U8(uint8 value) { bytes.push_back(char(value)); }
	// Numbers are written with the low byte first on any machine: U32(0x04030201) appends 01 02 03
	// 04.
	void U16(uint16 value)
	{
		U8(uint8(value));
		U8(uint8(value >> 8));
	}
	void U32(uint32 value)
	{
		U16(uint16(value));
		U16(uint16(value >> 16));
	}
	void Header(uint32 count, uint16 version = 1)
	{
		bytes += "CfRA";
		U16(version);
		U16(0);
		// Holds the place of the total length at bytes 8 to 11, which is known only once the runs
		// are written; Done fills it in.
		U32(0);
		U32(count);
	}
	void Run(int32 offset, const std::string& family, float size = 10)
	{
		U32(uint32(offset));
		// The length of a name takes one byte, and the name follows without a terminator.
		U8(uint8(family.size()));
		bytes += family;
		U8(4);
		bytes += "Book";
		uint32 bits;
		memcpy(&bits, &size, 4);
		U32(bits);
		for (float value : {90.0f, 0.0f, 0.0f}) {
			memcpy(&bits, &value, 4);
			U32(bits);
		}
		U16(B_REGULAR_FACE);
		U8(B_CHAR_SPACING);
		U8(B_UNICODE_UTF8);
		U32(0);
		U32(0xff000000);
	}
	// To be called after the last run, since it stores the size reached so far. A total of 0x0102
	// goes in as 02 01 00 00. The adjustment lets a test store a length that is not the true one.
	std::string Done(int32 lengthAdjust = 0)
	{
		const uint32 total = uint32(int32(bytes.size()) + lengthAdjust);
		for (int i = 0; i < 4; i++)
			bytes[8 + size_t(i)] = char(total >> (8 * i));
		return bytes;
	}
};

TEST(RunArrayTest, HostileFlattenedArraysAreRefused)
{
	struct Case {
		const char* name;
		std::string bytes;
		bool accepted;
	};
	// Hands back the builder's bytes and not what Done returned, so a case can damage them after
	// Done.
	auto make = [](auto build) {
		FlatBuilder builder;
		build(builder);
		return builder.bytes;
	};
	const Case cases[] = {
	    {"a sane array", make([](FlatBuilder& b) {
		     b.Header(2);
		     b.Run(0, "DejaVu Sans");
		     b.Run(5, "DejaVu Serif");
		     b.Done();
	     }),
	        true},
	    {"a wrong magic", make([](FlatBuilder& b) {
		     b.Header(1);
		     b.Run(0, "DejaVu Sans");
		     b.Done();
		     // The damage comes after a proper Done, so the first byte is all that is wrong with
		     // this array.
		     b.bytes[0] = 'X';
	     }),
	        false},
	    {"an unknown version", make([](FlatBuilder& b) {
		     b.Header(1, 2);
		     b.Run(0, "DejaVu Sans");
		     b.Done();
	     }),
	        false},
	    {"a count beyond the bytes", make([](FlatBuilder& b) {
		     b.Header(100000);
		     b.Run(0, "DejaVu Sans");
		     b.Done();
	     }),
	        false},
	    {"a header length that is not the size", make([](FlatBuilder& b) {
		     b.Header(1);
		     b.Run(0, "DejaVu Sans");
		     b.Done(-1);
	     }),
	        false},
	    {"a family too long for its array", make([](FlatBuilder& b) {
		     b.Header(1);
		     // The length 64 fits its one-byte field, so the refusal has to come from the room in
		     // the font's own array, where the terminator needs a place too.
		     b.Run(0, std::string(64, 'F'));
		     b.Done();
	     }),
	        false},
	    {"a zero byte inside a family", make([](FlatBuilder& b) {
		     b.Header(1);
		     // The length 7 must be given, or the string would end at the zero byte and hold just
		     // "Deja".
		     b.Run(0, std::string("Deja\0Vu", 7));
		     b.Done();
	     }),
	        false},
	    {"offsets out of order", make([](FlatBuilder& b) {
		     b.Header(2);
		     b.Run(5, "DejaVu Sans");
		     b.Run(2, "DejaVu Sans");
		     b.Done();
	     }),
	        false},
	    {"a size that is not a number is clamped, not refused", make([](FlatBuilder& b) {
		     b.Header(1);
		     b.Run(0, "DejaVu Sans", NAN);
		     b.Done();
	     }),
	        true},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		int32 size = 0;
		text_run_array* runs
		    = BTextView::UnflattenRunArray(c.bytes.data(), int32(c.bytes.size()), &size);
		EXPECT_EQ(runs != nullptr, c.accepted);
		if (runs != nullptr) {
			// A size that is not a number is accepted in the array but must have been replaced by
			// the time it is read.
			EXPECT_TRUE(std::isfinite(runs->runs[0].font.Size()));
			free(runs);
		}
	}
}

TEST(RunArrayTest, AViewThatIsNotStylableTakesTheFirstRunForTheWholeText)
{
	const auto view = MakeView("Hello world", 998);
	text_run_array* runs = TwoRuns(6, BoldAt(14), make_color(200, 0, 0));
	view->SetRunArray(0, view->TextLength(), runs);
	free(runs);
	int32 size;
	text_run_array* back = view->RunArray(0, view->TextLength(), &size);
	// The second run, at offset 6, is dropped, so one style covers the text.
	EXPECT_EQ(back->count, 1);
	free(back);
}

// Editing through the desktop's keyboard.

class TextEditingTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fWindow = new BWindow(BRect(100, 100, 399, 299), "edit", B_TITLED_WINDOW, 0);
		fView = new BTextView(BRect(0, 0, 299, 199), "text", BRect(2, 2, 297, 197),
		    B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE);
		const BFont font = Plain(10);
		fView->SetFontAndColor(&font);
		fWindow->AddChild(fView);
		fWindow->Show();
		// The window has to be up before its view can take the focus that key presses go to.
		ASSERT_EQ(TextTestDesktop().WaitForIdle(), B_OK);
		// The window has a thread of its own, so the test holds the window's lock while it touches
		// the view.
		fWindow->Lock();
		fView->MakeFocus(true);
		fWindow->Unlock();
	}
	void TearDown() override
	{
		fWindow->Lock();
		// Quit must be called with the lock held. It destroys the window together with its view,
		// so neither is used afterwards.
		fWindow->Quit();
	}

	struct Key {
		std::string bytes;
		uint32 modifiers = 0;
	};
	void Press(const Key& key)
	{
		// The window's thread needs the lock to handle the key, so callers release it before
		// pressing. Waiting until the desktop is idle makes the key's effect visible to the next
		// statement.
		TextTestDesktop().Key(key.bytes, key.modifiers);
		ASSERT_EQ(TextTestDesktop().WaitForIdle(), B_OK);
	}

	BWindow* fWindow = nullptr;
	BTextView* fView = nullptr;
};

const std::string kLeft(1, B_LEFT_ARROW);
const std::string kRight(1, B_RIGHT_ARROW);
const std::string kUp(1, B_UP_ARROW);
const std::string kDown(1, B_DOWN_ARROW);
const std::string kHome(1, B_HOME);
const std::string kEnd(1, B_END);
const std::string kBackspace(1, B_BACKSPACE);
const std::string kDelete(1, B_DELETE);

TEST_F(TextEditingTest, KeysEditAndMoveByWholeCharacters)
{
	struct Case {
		const char* name;
		std::string text;
		int32 start;
		int32 end;
		std::vector<Key> keys;
		std::string result;
		int32 resultStart;
		int32 resultEnd;
	};
	const uint32 shift = B_SHIFT_KEY;
	const uint32 control = B_CONTROL_KEY;
	const std::string e = "\xc3\xa9"; // two bytes
	const std::string smile = "\xf0\x9f\x98\x80"; // four bytes
	// Offsets are bytes, so the caret behind "a" and the four-byte character is 5. With shift the
	// selection has a fixed end: from 2, right gives 2 to 3, left closes it, and left again gives
	// 1 to 2. The cut has to stay the last row, because the clipboard is checked after the loop.
	const Case cases[] = {
	    {"typing inserts at the caret", "ac", 1, 1, {{"b"}}, "abc", 2, 2},
	    {"typing UTF-8", "", 0, 0, {{e}, {"x"}}, e + "x", 3, 3},
	    {"typing replaces the selection", "hello", 1, 4, {{"E"}}, "hEo", 2, 2},
	    {"backspace removes a two-byte character", "a" + e, 3, 3, {{kBackspace}}, "a", 1, 1},
	    {"backspace removes a four-byte character", "a" + smile + "b", 5, 5, {{kBackspace}}, "ab",
	        1, 1},
	    {"backspace at the start does nothing", "ab", 0, 0, {{kBackspace}}, "ab", 0, 0},
	    {"delete removes the next character", "a" + e + "b", 1, 1, {{kDelete}}, "ab", 1, 1},
	    {"backspace removes the selection", "hello", 1, 4, {{kBackspace}}, "ho", 1, 1},
	    {"arrows step over whole characters", "a" + e + "b", 1, 1, {{kRight}, {kRight}, {kLeft}},
	        "a" + e + "b", 3, 3},
	    {"left collapses a selection to its start", "hello", 1, 4, {{kLeft}}, "hello", 1, 1},
	    {"right collapses a selection to its end", "hello", 1, 4, {{kRight}}, "hello", 4, 4},
	    {"shift and arrows extend and shrink", "hello", 1, 1,
	        {{kRight, shift}, {kRight, shift}, {kLeft, shift}}, "hello", 1, 2},
	    {"shift and left passes the anchor", "hello", 2, 2,
	        {{kRight, shift}, {kLeft, shift}, {kLeft, shift}}, "hello", 1, 2},
	    {"end goes to the end of the line", "one\ntwo", 5, 5, {{kEnd}}, "one\ntwo", 7, 7},
	    {"end stops before the newline", "one\ntwo", 1, 1, {{kEnd}}, "one\ntwo", 3, 3},
	    {"home goes to the start of the line", "one\ntwo", 6, 6, {{kHome}}, "one\ntwo", 4, 4},
	    {"shift and home select to the line start", "one\ntwo", 6, 6, {{kHome, shift}}, "one\ntwo",
	        4, 6},
	    {"down keeps the column", "abc\nabc", 1, 1, {{kDown}}, "abc\nabc", 5, 5},
	    {"down and up come back", "abc\nabc", 1, 1, {{kDown}, {kUp}}, "abc\nabc", 1, 1},
	    {"down on the last line goes to the end", "abc", 1, 1, {{kDown}}, "abc", 3, 3},
	    {"return inserts a newline", "ab", 1, 1, {{"\n"}}, "a\nb", 2, 2},
	    {"select all and type", "hello", 0, 0, {{"a", control}, {"x"}}, "x", 1, 1},
	    {"select all as a control character", "abc", 1, 1, {{"\x01", control}, {kDelete}}, "", 0,
	        0},
	    {"copy and paste", "hello", 0, 2, {{"c", control}, {kEnd}, {"v", control}}, "hellohe", 7,
	        7},
	    {"cut", "hello", 1, 3, {{"x", B_COMMAND_KEY}}, "hlo", 1, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		fWindow->Lock();
		// One view serves all the rows, so text and selection are both set anew, and nothing of
		// the previous row is left in them.
		fView->SetText(c.text.c_str());
		fView->Select(c.start, c.end);
		fWindow->Unlock();
		for (const Key& key : c.keys)
			Press(key);
		fWindow->Lock();
		EXPECT_EQ(std::string(fView->Text()), c.result);
		int32 start;
		int32 end;
		fView->GetSelection(&start, &end);
		EXPECT_EQ(start, c.resultStart);
		EXPECT_EQ(end, c.resultEnd);
		fWindow->Unlock();
	}
	// Left there by the last row, which cut bytes 1 to 3 of "hello".
	EXPECT_EQ(TextTestDesktop().ClipboardText(), "el");
}

TEST_F(TextEditingTest, AViewThatIsNotEditableOnlySelects)
{
	fWindow->Lock();
	fView->SetText("hello");
	fView->MakeEditable(false);
	fView->Select(1, 1);
	fWindow->Unlock();
	// The typed letter must change neither the text nor the caret at 1, so the shifted arrow that
	// follows selects 1 to 2, the "e" that the copy then puts on the clipboard.
	Press({"x"});
	Press({kRight, B_SHIFT_KEY});
	Press({"c", B_CONTROL_KEY});
	fWindow->Lock();
	EXPECT_STREQ(fView->Text(), "hello");
	int32 start;
	int32 end;
	fView->GetSelection(&start, &end);
	EXPECT_EQ(start, 1);
	EXPECT_EQ(end, 2);
	fWindow->Unlock();
	EXPECT_EQ(TextTestDesktop().ClipboardText(), "e");
}

TEST_F(TextEditingTest, TheMouseSelectsAndANonSelectableViewIgnoresIt)
{
	fWindow->Lock();
	fView->SetText("hello world");
	// One to the right of the character's left edge is still nearest to offset 2, and three down
	// is inside the first line.
	const BPoint second = fView->PointAt(2) + BPoint(1, 3);
	const BPoint seventh = fView->PointAt(7) + BPoint(1, 3);
	// The view's hooks are called directly with the window locked, so no events of the desktop are
	// involved.
	fView->MouseDown(second);
	fView->MouseMoved(seventh, B_INSIDE_VIEW, nullptr);
	fView->MouseUp(seventh);
	int32 start;
	int32 end;
	fView->GetSelection(&start, &end);
	EXPECT_EQ(start, 2);
	EXPECT_EQ(end, 7);

	fView->MakeEditable(false);
	fView->MakeSelectable(false);
	// The focus is given up first, so that the check below can tell whether the click took it
	// back.
	fView->MakeFocus(false);
	fView->MouseDown(second);
	fView->GetSelection(&start, &end);
	// Still the selection of the first drag: the click at the second character did not move it.
	EXPECT_EQ(start, 2);
	EXPECT_EQ(end, 7);
	EXPECT_FALSE(fView->IsFocus());
	fWindow->Unlock();
}

TEST_F(TextEditingTest, DrawPaintsRunColoursSelectionAndCaret)
{
	fWindow->Lock();
	fView->SetStylable(true);
	fView->SetText("black red");
	const rgb_color red = make_color(255, 0, 0);
	// A null font with mode 0 leaves the font as it is and changes the colour of "red" alone. That
	// works for part of the text because the view was made stylable.
	fView->SetFontAndColor(6, 9, nullptr, 0, &red);
	fView->Select(0, 5);
	const BPoint redAt = fView->PointAt(6);
	const BPoint redEnd = fView->PointAt(9);
	float lineHeight = 0;
	fView->PointAt(0, &lineHeight);
	// The lock has to be released before the wait, or the window's thread could not draw.
	fWindow->Unlock();
	ASSERT_EQ(TextTestDesktop().WaitForIdle(), B_OK);
	const QImage image = TextTestDesktop().Render(fWindow->LooperToken());
	ASSERT_FALSE(image.isNull());
	// The window is 300 units wide, from 100 to 399. The image may have more pixels than that, so
	// positions in the view are multiplied by this factor.
	const double scale = double(image.width()) / 300.0;
	// Takes an area in view coordinates, both edges included. The view sits at the window's
	// origin, so these are window coordinates as well.
	auto countPixels = [&](BRect area, auto match) {
		int count = 0;
		for (int y = int(area.top * scale); y <= int(area.bottom * scale); y++) {
			for (int x = int(area.left * scale); x <= int(area.right * scale); x++)
				count += match(QColor(image.pixel(x, y)));
		}
		return count;
	};
	const BRect redWord(redAt.x, redAt.y, redEnd.x, redAt.y + lineHeight - 1);
	// The bounds are loose because the edges of glyphs are blended with the background; a few
	// strongly red pixels are enough to prove the run's colour.
	EXPECT_GT(countPixels(redWord, [](QColor c) { return c.red() > 200 && c.green() < 80; }), 5);
	const BRect selected(2, 2, fView->PointAt(5).x - 1, 2 + lineHeight - 1);
	// The background of the selection is a flat colour, so here the match can be exact. The glyphs
	// cover part of the area, hence a minimum count.
	EXPECT_GT(countPixels(selected, [](QColor c) { return c == QColor(168, 198, 240); }), 20);
	// Starts two units below the single line, so nothing that belongs to the line falls inside.
	const BRect belowText(2, 2 + lineHeight + 2, 297, 197);
	EXPECT_EQ(countPixels(belowText, [](QColor c) { return c != QColor(255, 255, 255); }), 0);

	// An empty, focused, editable view shows a caret at the text's start.
	fWindow->Lock();
	fView->SetText("");
	fWindow->Unlock();
	ASSERT_EQ(TextTestDesktop().WaitForIdle(), B_OK);
	const QImage empty = TextTestDesktop().Render(fWindow->LooperToken());
	// The text rectangle starts at 2, so the caret must be black there, and two units further
	// right the view must be white again. That shows a thin caret and not a filled area.
	EXPECT_EQ(QColor(empty.pixel(int(2 * scale), int(5 * scale))), QColor(0, 0, 0));
	EXPECT_EQ(QColor(empty.pixel(int(4 * scale), int(5 * scale))), QColor(255, 255, 255));
}

} // namespace

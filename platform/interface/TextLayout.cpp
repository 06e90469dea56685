#include <TextLayout.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <unordered_map>

namespace {

// Long paragraphs are measured in pieces of about this many bytes, so that
// shaping never holds more than one piece's glyphs.
constexpr int32 kChunkBytes = 32 * 1024;
constexpr int32 kMaxChunkBytes = 4 * 1024 * 1024;

constexpr char16_t kReplacement = 0xfffd;
// A zero byte stays in the text but shows as this invisible, zero-width,
// non-breaking character.
constexpr char16_t kZeroByteStandIn = 0x2060;

bool IsContinuation(uint8 byte)
{
	return (byte & 0xc0) == 0x80;
}

int32 RunIndexAt(const TextContent& content, int32 offset)
{
	const StyleRun* end = content.runs + content.runCount;
	const StyleRun* run = std::upper_bound(content.runs, end, offset,
	    [](int32 value, const StyleRun& candidate) { return value < candidate.offset; });
	return std::max<int32>(0, int32(run - content.runs) - 1);
}

int32 RunEnd(const TextContent& content, int32 index)
{
	return index + 1 < content.runCount ? content.runs[index + 1].offset : INT32_MAX;
}

QColor ToQColor(rgb_color color)
{
	return QColor(color.red, color.green, color.blue);
}

int32 UnitForByte(const std::vector<int32>& unitToByte, int32 byte)
{
	return int32(std::lower_bound(unitToByte.begin(), unitToByte.end(), byte) - unitToByte.begin());
}

QTextOption WrappingOption()
{
	QTextOption option;
	option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
	return option;
}

// Fonts of the runs over [start, end) (bytes relative to the decoded range):
// sets the layout's font, and format ranges when more than one run applies.
// Makes each run's QFont once per use of the layout: building one from a
// BFont costs more than laying out a short paragraph.
class FontCache {
public:
	explicit FontCache(const TextContent& content) : fContent(content) { }
	const QFont& At(int32 index)
	{
		auto found = fFonts.find(index);
		if (found != fFonts.end())
			return found->second;
		auto previous = fFonts.find(index - 1);
		if (previous != fFonts.end() && fContent.runs[index].font == fContent.runs[index - 1].font)
			return fFonts.emplace(index, previous->second).first->second;
		return fFonts.emplace(index, fContent.runs[index].font.ToQFont()).first->second;
	}

private:
	const TextContent& fContent;
	std::unordered_map<int32, QFont> fFonts;
};

void ApplyRuns(QTextLayout* layout, const TextContent& content, FontCache& fonts, int32 start,
    int32 end, const std::vector<int32>& unitToByte, bool withColors)
{
	int32 first = RunIndexAt(content, start);
	if (RunEnd(content, first) >= end) {
		layout->setFont(fonts.At(first));
		return;
	}
	layout->setFont(fonts.At(first));
	QList<QTextLayout::FormatRange> formats;
	for (int32 index = first; index < content.runCount && content.runs[index].offset < end;
	     index++) {
		const int32 from = std::max(start, content.runs[index].offset) - start;
		const int32 to = std::min(end, RunEnd(content, index)) - start;
		QTextLayout::FormatRange range;
		range.start = UnitForByte(unitToByte, from);
		range.length = UnitForByte(unitToByte, to) - range.start;
		if (range.length <= 0)
			continue;
		range.format.setFont(fonts.At(index));
		if (withColors)
			range.format.setForeground(ToQColor(content.runs[index].color));
		formats.append(range);
	}
	layout->setFormats(formats);
}

} // namespace

void DecodeUtf8ForLayout(
    const char* bytes, int32 length, QString* string, std::vector<int32>* unitToByte)
{
	// A character never takes more UTF-16 units than UTF-8 bytes.
	string->resize(length);
	unitToByte->resize(size_t(length) + 1);
	char16_t* out = reinterpret_cast<char16_t*>(string->data());
	int32* map = unitToByte->data();
	const auto* in = reinterpret_cast<const uint8*>(bytes);
	int32 units = 0;
	int32 i = 0;
	while (i < length) {
		const uint8 lead = in[i];
		if (lead < 0x80) {
			out[units] = lead == 0 ? kZeroByteStandIn : char16_t(lead);
			map[units++] = i++;
			continue;
		}
		uint32 codePoint = kReplacement;
		int32 size = 1;
		const int32 left = length - i;
		if (lead >= 0xc2 && lead <= 0xdf && left >= 2 && IsContinuation(in[i + 1])) {
			codePoint = (uint32(lead & 0x1f) << 6) | (in[i + 1] & 0x3f);
			size = 2;
		} else if ((lead & 0xf0) == 0xe0 && left >= 3 && IsContinuation(in[i + 1])
		    && IsContinuation(in[i + 2]) && !(lead == 0xe0 && in[i + 1] < 0xa0)
		    && !(lead == 0xed && in[i + 1] >= 0xa0)) {
			codePoint = (uint32(lead & 0x0f) << 12) | (uint32(in[i + 1] & 0x3f) << 6)
			    | (in[i + 2] & 0x3f);
			size = 3;
		} else if (lead >= 0xf0 && lead <= 0xf4 && left >= 4 && IsContinuation(in[i + 1])
		    && IsContinuation(in[i + 2]) && IsContinuation(in[i + 3])
		    && !(lead == 0xf0 && in[i + 1] < 0x90) && !(lead == 0xf4 && in[i + 1] >= 0x90)) {
			codePoint = (uint32(lead & 0x07) << 18) | (uint32(in[i + 1] & 0x3f) << 12)
			    | (uint32(in[i + 2] & 0x3f) << 6) | (in[i + 3] & 0x3f);
			size = 4;
		}
		if (codePoint >= 0x10000) {
			out[units] = char16_t(0xd800 + ((codePoint - 0x10000) >> 10));
			map[units++] = i;
			out[units] = char16_t(0xdc00 + ((codePoint - 0x10000) & 0x3ff));
			map[units++] = i;
		} else {
			out[units] = char16_t(codePoint);
			map[units++] = i;
		}
		i += size;
	}
	string->resize(units);
	unitToByte->resize(size_t(units) + 1);
	(*unitToByte)[size_t(units)] = length;
}

// One layout run over a range of the text, with the caches it needs. Lines
// are appended to `lines`, each with its top below the one before.
class TextLayout::Pass {
public:
	Pass(const TextContent& content, float width, std::vector<Line>* lines)
	    : fContent(content), fWidth(width), fFonts(content), fLines(*lines)
	{
	}

	// Lays out whole paragraphs from `start` to `end`; `toEnd` means the
	// range runs to the end of the text, whose last paragraph (possibly
	// empty) is included.
	void LayoutRange(int32 start, int32 end, bool toEnd)
	{
		int32 paragraph = start;
		for (;;) {
			const void* found = memchr(fContent.text + paragraph, '\n', size_t(end - paragraph));
			if (found != nullptr) {
				const int32 newline = int32(static_cast<const char*>(found) - fContent.text);
				LayoutParagraph(paragraph, newline, true, nullptr);
				paragraph = newline + 1;
				if (paragraph == end && !toEnd)
					break;
				continue;
			}
			if (toEnd)
				LayoutParagraph(paragraph, end, false, nullptr);
			break;
		}
	}

	// Lays out from `*position`, a line start, on towards the end of the
	// text, stopping after a paragraph or a piece of a long one once
	// `enough` is true. *position becomes the first byte not laid out, and
	// *complete is set once the last line is in. It stops only where a
	// layout of the whole text starts measuring afresh, so the lines are
	// the same as that layout's.
	void Continue(int32* position, bool* complete, const std::function<bool()>& enough)
	{
		int32 paragraph = *position;
		for (;;) {
			const void* found
			    = memchr(fContent.text + paragraph, '\n', size_t(fContent.length - paragraph));
			const bool newline = found != nullptr;
			const int32 end = newline ? int32(static_cast<const char*>(found) - fContent.text)
			                          : fContent.length;
			const int32 reached = LayoutParagraph(paragraph, end, newline, &enough);
			if (reached < end) {
				*position = reached;
				return;
			}
			if (!newline) {
				*position = fContent.length;
				*complete = true;
				return;
			}
			paragraph = end + 1;
			*position = paragraph;
			if (enough())
				return;
		}
	}

private:
	struct Metrics {
		float ascent;
		float descent;
		float leading;
	};

	const Metrics& RunMetrics(int32 index)
	{
		auto found = fMetrics.find(index);
		if (found != fMetrics.end())
			return found->second;
		auto previous = fMetrics.find(index - 1);
		if (previous != fMetrics.end()
		    && fContent.runs[index].font == fContent.runs[index - 1].font)
			return fMetrics.emplace(index, previous->second).first->second;
		font_height height;
		fContent.runs[index].font.GetHeight(&height);
		return fMetrics.emplace(index, Metrics {height.ascent, height.descent, height.leading})
		    .first->second;
	}

	// Heights and tops of the lines from `first` on; `lastEnd` is where
	// the last of them ends.
	void FinishLines(size_t first, int32 lastEnd)
	{
		for (size_t i = first; i < fLines.size(); i++) {
			const int32 start = fLines[i].start;
			const int32 end = i + 1 < fLines.size() ? fLines[i + 1].start : lastEnd;
			float ascent = 0;
			float descent = 0;
			float leading = 0;
			int32 run = RunIndexAt(fContent, start);
			do {
				const Metrics& metrics = RunMetrics(run);
				ascent = std::max(ascent, metrics.ascent);
				descent = std::max(descent, metrics.descent);
				leading = std::max(leading, metrics.leading);
				run++;
			} while (run < fContent.runCount && fContent.runs[run].offset < end);
			// A sum that is a whole number up to rounding noise stays that number.
			fLines[i].height = std::ceil(ascent + descent + leading - 1.0e-3f);
			fLines[i].ascent = ascent;
			fLines[i].top = i > 0 ? fLines[i - 1].top + fLines[i - 1].height : 0;
		}
	}

	// Lays out the paragraph's bytes from `start` (a line start) to `end`,
	// its '\n' or the end of the text; with `enough`, stops after a piece
	// once it is true. Returns where it stopped: `end` once it is done.
	int32 LayoutParagraph(int32 start, int32 end, bool newline, const std::function<bool()>* enough)
	{
		const int32 paragraphEnd = end + (newline ? 1 : 0);
		if (start == end) {
			fLines.push_back(Line {start, 0, 0, 0});
			FinishLines(fLines.size() - 1, paragraphEnd);
			return end;
		}
		int32 position = start;
		int32 chunk = kChunkBytes;
		while (position < end) {
			int32 pieceEnd = end;
			if (end - position > chunk) {
				pieceEnd = position + chunk;
				while (pieceEnd > position && IsContinuation(uint8(fContent.text[pieceEnd])))
					pieceEnd--;
			}
			const int32 length = pieceEnd - position;
			DecodeUtf8ForLayout(fContent.text + position, length, &fString, &fUnitToByte);
			QTextLayout layout(fString);
			layout.setTextOption(WrappingOption());
			ApplyRuns(&layout, fContent, fFonts, position, pieceEnd, fUnitToByte, false);
			fStarts.clear();
			layout.beginLayout();
			for (;;) {
				QTextLine line = layout.createLine();
				if (!line.isValid())
					break;
				line.setLineWidth(fWidth);
				fStarts.push_back(line.textStart());
			}
			layout.endLayout();

			const bool last = pieceEnd == end;
			if (!last && fStarts.size() < 2 && chunk < kMaxChunkBytes) {
				// One line filled the whole piece; it may run on past it.
				chunk *= 2;
				continue;
			}
			// The last line of a piece may be cut short by the piece's end;
			// it is measured again at the start of the next piece.
			const size_t keep = last || fStarts.size() < 2 ? fStarts.size() : fStarts.size() - 1;
			const size_t first = fLines.size();
			for (size_t i = 0; i < keep; i++)
				fLines.push_back(Line {position + fUnitToByte[size_t(fStarts[i])], 0, 0, 0});
			position
			    = keep < fStarts.size() ? position + fUnitToByte[size_t(fStarts[keep])] : pieceEnd;
			chunk = kChunkBytes;
			FinishLines(first, position < end ? position : paragraphEnd);
			if (position < end && enough != nullptr && (*enough)())
				return position;
		}
		return end;
	}

	const TextContent& fContent;
	float fWidth;
	std::unordered_map<int32, Metrics> fMetrics;
	FontCache fFonts;
	std::vector<Line>& fLines;
	QString fString;
	std::vector<int32> fUnitToByte;
	std::vector<int> fStarts;
};

struct TextLayout::ShapedLine {
	QString string;
	std::vector<int32> unitToByte;
	int32 start = 0;
	QTextLayout layout;
	QTextLine line;
};

TextLayout::TextLayout() = default;
TextLayout::~TextLayout() = default;

void TextLayout::SetWidth(float width)
{
	if (!std::isfinite(width) || width > kNoWrap)
		width = kNoWrap;
	fWidth = std::max(width, 1.0f);
}

void TextLayout::Reset()
{
	std::vector<Line>().swap(fLines);
	fLaidEnd = 0;
	fComplete = false;
}

void TextLayout::LayoutUntil(const TextContent& content, const std::function<bool()>& enough)
{
	if (fComplete || (!fLines.empty() && enough()))
		return;
	Pass pass(content, fWidth, &fLines);
	pass.Continue(&fLaidEnd, &fComplete, enough);
	if (fComplete)
		fLines.shrink_to_fit();
}

void TextLayout::LayoutAll(const TextContent& content)
{
	LayoutUntil(content, [] { return false; });
}

void TextLayout::LayoutThroughOffset(const TextContent& content, int32 offset)
{
	LayoutUntil(content, [this, offset] { return fLaidEnd > offset; });
}

void TextLayout::LayoutThroughLine(const TextContent& content, int32 index)
{
	LayoutUntil(content, [this, index] { return CountLines() > index; });
}

void TextLayout::LayoutThroughY(const TextContent& content, float y)
{
	LayoutUntil(content, [this, y] { return TotalHeight() > y; });
}

void TextLayout::Update(const TextContent& content, int32 start, int32 oldLength, int32 newLength)
{
	const int32 delta = newLength - oldLength;
	// Whole paragraphs around the change are laid out again; the ones after
	// it keep their lines, moved by the change in length.
	int32 paragraphStart = start;
	while (paragraphStart > 0 && content.text[paragraphStart - 1] != '\n')
		paragraphStart--;
	if (!fComplete) {
		// Lines past the change's paragraph are laid out again when
		// something needs them.
		if (paragraphStart < fLaidEnd) {
			fLines.erase(fLines.begin() + LineForOffset(paragraphStart), fLines.end());
			fLaidEnd = paragraphStart;
		}
		return;
	}
	const int32 changeEnd = start + newLength;
	const void* found = memchr(content.text + changeEnd, '\n', size_t(content.length - changeEnd));
	const bool toEnd = found == nullptr;
	const int32 rangeEnd
	    = toEnd ? content.length : int32(static_cast<const char*>(found) - content.text) + 1;

	const int32 firstLine = LineForOffset(paragraphStart);
	int32 endLine = CountLines();
	if (!toEnd) {
		const int32 oldRangeEnd = rangeEnd - delta;
		auto after = std::lower_bound(fLines.begin() + firstLine, fLines.end(), oldRangeEnd,
		    [](const Line& line, int32 value) { return line.start < value; });
		endLine = int32(after - fLines.begin());
	}

	std::vector<Line> replacement;
	Pass pass(content, fWidth, &replacement);
	pass.LayoutRange(paragraphStart, rangeEnd, toEnd);
	for (size_t i = size_t(endLine); i < fLines.size(); i++)
		fLines[i].start += delta;
	fLines.erase(fLines.begin() + firstLine, fLines.begin() + endLine);
	fLines.insert(fLines.begin() + firstLine, replacement.begin(), replacement.end());
	fLaidEnd = content.length;
	RecomputeTops(firstLine);
}

void TextLayout::RecomputeTops(int32 from)
{
	float top = from > 0 ? fLines[size_t(from - 1)].top + fLines[size_t(from - 1)].height : 0;
	for (size_t i = size_t(from); i < fLines.size(); i++) {
		fLines[i].top = top;
		top += fLines[i].height;
	}
}

int32 TextLayout::LineEnd(const TextContent& content, int32 index) const
{
	if (index + 1 < CountLines())
		return fLines[size_t(index) + 1].start;
	return fComplete ? content.length : fLaidEnd;
}

int32 TextLayout::LineTextEnd(const TextContent& content, int32 index) const
{
	const int32 start = fLines[size_t(index)].start;
	int32 end = LineEnd(content, index);
	if (end > start && content.text[end - 1] == '\n')
		end--;
	return end;
}

int32 TextLayout::LineForOffset(int32 offset) const
{
	auto line = std::upper_bound(fLines.begin(), fLines.end(), offset,
	    [](int32 value, const Line& candidate) { return value < candidate.start; });
	return std::max<int32>(0, int32(line - fLines.begin()) - 1);
}

int32 TextLayout::LineForY(float y) const
{
	auto line = std::upper_bound(fLines.begin(), fLines.end(), y,
	    [](float value, const Line& candidate) { return value < candidate.top; });
	return std::max<int32>(0, int32(line - fLines.begin()) - 1);
}

float TextLayout::TotalHeight() const
{
	if (fLines.empty())
		return 0;
	return fLines.back().top + fLines.back().height;
}

std::unique_ptr<TextLayout::ShapedLine> TextLayout::Shape(
    const TextContent& content, int32 index, int32 end) const
{
	auto shaped = std::make_unique<ShapedLine>();
	shaped->start = fLines[size_t(index)].start;
	if (end < 0)
		end = LineTextEnd(content, index);
	DecodeUtf8ForLayout(
	    content.text + shaped->start, end - shaped->start, &shaped->string, &shaped->unitToByte);
	shaped->layout.setText(shaped->string);
	// Keeps the glyphs shaped for the line after endLayout, so that drawing
	// and hit-testing the line do not shape it a second time.
	shaped->layout.setCacheEnabled(true);
	FontCache fonts(content);
	ApplyRuns(&shaped->layout, content, fonts, shaped->start, end, shaped->unitToByte, true);
	shaped->layout.beginLayout();
	shaped->line = shaped->layout.createLine();
	if (shaped->line.isValid())
		shaped->line.setLineWidth(kNoWrap);
	shaped->layout.endLayout();
	return shaped;
}

float TextLayout::LineWidth(const TextContent& content, int32 index) const
{
	if (index < 0 || index >= CountLines())
		return 0;
	const auto shaped = Shape(content, index);
	if (!shaped->line.isValid())
		return 0;
	// The advance up to the last character that is not a blank: trailing
	// blanks take no room at the end of a line, and a glyph's overhang past
	// its advance does not count.
	int32 end = LineTextEnd(content, index);
	while (end > shaped->start && (content.text[end - 1] == ' ' || content.text[end - 1] == '\t'))
		end--;
	return float(shaped->line.cursorToX(UnitForByte(shaped->unitToByte, end - shaped->start)));
}

float TextLayout::XForOffset(const TextContent& content, int32 index, int32 offset) const
{
	const auto shaped = Shape(content, index);
	if (!shaped->line.isValid())
		return 0;
	const int32 unit = UnitForByte(shaped->unitToByte, offset - shaped->start);
	return float(shaped->line.cursorToX(unit));
}

int32 TextLayout::OffsetForX(const TextContent& content, int32 index, float x) const
{
	const auto shaped = Shape(content, index);
	if (!shaped->line.isValid())
		return shaped->start;
	int unit = shaped->line.xToCursor(x, QTextLine::CursorBetweenCharacters);
	unit = std::clamp(unit, 0, int(shaped->unitToByte.size()) - 1);
	return shaped->start + shaped->unitToByte[size_t(unit)];
}

int32 TextLayout::VisiblePrefixEnd(const TextContent& content, int32 index, float right) const
{
	const int32 start = fLines[size_t(index)].start;
	const int32 end = LineTextEnd(content, index);
	// Printable ASCII only: it runs left to right and shapes glyph by glyph
	// (kerning and ligatures reach only their neighbours), so a prefix cut
	// at a blank places its glyphs where the whole line does.
	for (int32 i = start; i < end; i++) {
		const unsigned char byte = static_cast<unsigned char>(content.text[i]);
		if (byte < 0x20 || byte > 0x7e)
			return end;
	}
	float size = 0;
	for (int32 run = RunIndexAt(content, start);
	     run < content.runCount && content.runs[run].offset < end; run++) {
		const float runSize = content.runs[run].font.Size();
		size = size == 0 ? runSize : std::min(size, runSize);
	}
	if (!(size > 0))
		return end;
	// No printable ASCII glyph of the common fonts is narrower than a quarter
	// of the size; DrawLine checks the guess and shapes the whole line when
	// it was short.
	const double guess = double(std::max(right, 0.0f)) / (0.25 * double(size)) + 4;
	if (guess >= double(end - start))
		return end;
	int32 cut = start + int32(guess);
	while (cut < end && content.text[cut] != ' ')
		cut++;
	return cut;
}

void TextLayout::DrawLine(QPainter* painter, const TextContent& content, int32 index,
    const QPointF& origin, float visibleRight) const
{
	// A long line in a narrow view is shaped only as far as it can show.
	std::unique_ptr<ShapedLine> shaped;
	if (visibleRight < kNoWrap) {
		const int32 end = LineTextEnd(content, index);
		const int32 cut = VisiblePrefixEnd(content, index, visibleRight);
		if (cut < end) {
			shaped = Shape(content, index, cut);
			// Every glyph up to the last one before the cut must start past
			// the visible edge, or the last one may sit differently.
			const int32 lastUnit = UnitForByte(shaped->unitToByte, cut - 1 - shaped->start);
			if (!shaped->line.isValid() || shaped->line.cursorToX(lastUnit) <= visibleRight)
				shaped.reset();
		}
	}
	if (shaped == nullptr)
		shaped = Shape(content, index);
	if (!shaped->line.isValid() || shaped->string.isEmpty())
		return;
	const Line& line = fLines[size_t(index)];
	painter->save();
	painter->setPen(ToQColor(content.runs[RunIndexAt(content, line.start)].color));
	const float baseline = std::round(line.ascent);
	shaped->layout.draw(
	    painter, QPointF(origin.x(), origin.y() + baseline - float(shaped->line.ascent())));
	painter->restore();
}

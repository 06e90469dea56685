/*
 * Keeps a text, its style runs and its selection, and answers layout queries and draw requests
 * from one lazily filled line table. An edit changes the bytes first, then the runs and the
 * selection, and last patches the table or marks it stale: run merging reads the new text length,
 * and layout reads both text and runs. Queries first have the table laid out as far as they need,
 * then read lines from it, converting between view and layout coordinates by the text rectangle's
 * corner. Runs given by a caller are copied and checked before use.
 */
#include <TextView.h>

#include <Accessibility.h>

#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr rgb_color kDefaultTextColor = {0, 0, 0, 255};

bool SameStyle(const StyleRun& a, const StyleRun& b)
{
	return a.font == b.font && a.color == b.color;
}

} // namespace

BTextView::BTextView(
    BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
{
	Init(textRect, nullptr, nullptr);
}

BTextView::BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
    const rgb_color* initialColor, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags)
{
	Init(textRect, initialFont, initialColor);
}

BTextView::~BTextView() = default;

void BTextView::Init(BRect textRect, const BFont* font, const rgb_color* color)
{
	// Without an initial font or colour the run takes be_plain_font and kDefaultTextColor. From
	// here on fRuns holds at least one run, which RunAt and GetFontAndColor rely on.
	StyleRun run {
	    0, font != nullptr ? *font : *be_plain_font, color != nullptr ? *color : kDefaultTextColor};
	sanitize_run_font(&run.font);
	fRuns.assign(1, run);
	fTextRect = textRect;
	fLayout.SetWidth(textRect.Width());
	LayoutAll();
}

TextContent BTextView::Content() const
{
	// The result is built from pointers into fText and fRuns, so take a new one after changing
	// either.
	return TextContent {fText.Data(), int32(fText.Length()), fRuns.data(), int32(fRuns.size())};
}

void BTextView::LayoutAll()
{
	fLayoutStale = true;
	Invalidate();
}

TextLayout& BTextView::FreshLayout() const
{
	if (fLayoutStale) {
		fLayout.Reset();
		fLayoutStale = false;
	}
	return fLayout;
}

const TextLayout& BTextView::LinesThroughOffset(int32 offset) const
{
	FreshLayout().LayoutThroughOffset(Content(), offset);
	return fLayout;
}

const TextLayout& BTextView::LinesThroughLine(int32 line) const
{
	FreshLayout().LayoutThroughLine(Content(), line);
	return fLayout;
}

const TextLayout& BTextView::LinesThroughY(float y) const
{
	FreshLayout().LayoutThroughY(Content(), y);
	return fLayout;
}

const TextLayout& BTextView::AllLines() const
{
	FreshLayout().LayoutAll(Content());
	return fLayout;
}

float BTextView::ShownBottom() const
{
	// The lines the bounds show, and as many again below them for a
	// scroll or a larger frame.
	const BRect bounds = Bounds();
	return bounds.bottom - fTextRect.top + std::max(bounds.Height(), 0.0f);
}

// Call this once fText and fRuns have their new contents, since Content() is read here. A change
// of style alone passes the same length twice.
void BTextView::Changed(int32 start, int32 oldLength, int32 newLength)
{
	// A stale table is laid out afresh when next read; an up-to-date one is
	// patched around the change (see TextLayout::Update).
	if (!fLayoutStale)
		fLayout.Update(Content(), start, oldLength, newLength);
	Invalidate();
}

// Text.

void BTextView::SetText(const char* text, const text_run_array* runs)
{
	SetText(text, text != nullptr ? int32(strlen(text)) : 0, runs);
}

void BTextView::SetText(const char* text, int32 length, const text_run_array* runs)
{
	if (text == nullptr || length < 0)
		length = 0;
	SetText(SharedText(text != nullptr ? text : "", size_t(length)), runs);
}

void BTextView::SetText(const SharedText& text, const text_run_array* runs)
{
	if (text.Length() > size_t(INT32_MAX)) {
		// Offsets are int32: the text is cut at the last character that
		// ends within them, never inside a UTF-8 sequence.
		size_t length = size_t(INT32_MAX);
		// The byte looked at is the first one left out. While it is a continuation byte the cut
		// lies inside a character, so it moves back until a character begins there.
		while (length > 0 && (static_cast<unsigned char>(text.Data()[length]) & 0xC0) == 0x80)
			length--;
		fText = SharedText(text.Data(), length);
	} else {
		fText = text;
	}
	const int32 length = TextLength();
	// The first run stays, so a new text without runs is shown in the style the old text began
	// with. fText is already replaced because ApplyRuns reads TextLength().
	fRuns.resize(1);
	if (runs != nullptr)
		ApplyRuns(0, length, runs);
	fSelectionStart = fSelectionEnd = fAnchor = 0;
	fGoalX = -1;
	LayoutAll();
}

void BTextView::Insert(int32 offset, const char* text, int32 length, const text_run_array* runs)
{
	if (text == nullptr || length <= 0)
		return;
	offset = CharStart(std::clamp(offset, 0, TextLength()));
	fText.Insert(size_t(offset), text, size_t(length));
	ShiftRunsForInsert(offset, length);
	if (runs != nullptr)
		ApplyRuns(offset, offset + length, runs);
	auto shift = [&](int32& position) {
		// A position equal to the offset stays, so a caret there ends up before the new text. Two
		// bytes inserted at 3 turn a selection of 3 to 7 into 3 to 9; inserted at 7 they leave it
		// alone.
		if (position > offset)
			position += length;
	};
	shift(fSelectionStart);
	shift(fSelectionEnd);
	shift(fAnchor);
	Changed(offset, 0, length);
}

void BTextView::Delete()
{
	Delete(fSelectionStart, fSelectionEnd);
}

void BTextView::Delete(int32 start, int32 end)
{
	start = CharStart(std::clamp(start, 0, TextLength()));
	// Both ends move back, so a range inside one character becomes empty: with a three-byte
	// character at 4, deleting 5 to 6 becomes 4 to 4 and does nothing.
	end = CharStart(std::clamp(end, 0, TextLength()));
	if (start >= end)
		return;
	fText.Erase(size_t(start), size_t(end - start));
	// This follows the erase because its MergeRuns call drops later runs that start at or beyond
	// the new text length.
	ShiftRunsForDelete(start, end);
	auto shift = [&](int32& position) {
		if (position >= end)
			position -= end - start;
		else if (position > start)
			position = start;
	};
	shift(fSelectionStart);
	shift(fSelectionEnd);
	shift(fAnchor);
	fGoalX = -1;
	Changed(start, end - start, 0);
}

void BTextView::MakeEditable(bool editable)
{
	fEditable = editable;
	Invalidate();
}

void BTextView::MakeSelectable(bool selectable)
{
	fSelectable = selectable;
	Invalidate();
}

void BTextView::SetStylable(bool stylable)
{
	fStylable = stylable;
}

void BTextView::SetWordWrap(bool wrap)
{
	if (wrap == fWordWrap)
		return;
	fWordWrap = wrap;
	fLayout.SetWidth(wrap ? fTextRect.Width() : TextLayout::kNoWrap);
	LayoutAll();
}

// Style runs. Invariants: the first run starts at 0, offsets increase, every
// run but the first starts inside the text, and neighbours differ in style.

int32 BTextView::RunAt(int32 offset) const
{
	// The search finds the first run starting after the offset; the run before it holds the
	// offset. With runs at 0, 5 and 9, offset 5 gives run 1 and offset 20 gives run 2. The max
	// sends a negative offset to run 0.
	auto run = std::upper_bound(fRuns.begin(), fRuns.end(), offset,
	    [](int32 value, const StyleRun& candidate) { return value < candidate.offset; });
	return std::max<int32>(0, int32(run - fRuns.begin()) - 1);
}

void BTextView::SplitRunsAt(int32 offset)
{
	if (offset <= 0 || offset >= TextLength())
		return;
	const int32 index = RunAt(offset);
	if (fRuns[size_t(index)].offset == offset)
		return;
	// The new run has the style of the one it was cut from, so equal neighbours exist until
	// MergeRuns is called. Runs at 0 and 8 split at 5 become 0, 5 and 8.
	StyleRun copy = fRuns[size_t(index)];
	copy.offset = offset;
	fRuns.insert(fRuns.begin() + index + 1, copy);
}

void BTextView::MergeRuns()
{
	// One run, the commonest case, is merged already.
	if (fRuns.size() == 1) {
		fRuns.front().offset = 0;
		return;
	}
	std::vector<StyleRun> merged;
	merged.reserve(fRuns.size());
	for (const StyleRun& run : fRuns) {
		if (!merged.empty() && run.offset >= TextLength())
			break;
		// Of runs with equal offsets the later one wins. It may then match the run before it, so
		// the style check below follows both branches: A at 0, B at 3 and A at 3 end as one run, A
		// at 0.
		if (!merged.empty() && run.offset <= merged.back().offset) {
			merged.back() = run;
			if (merged.size() == 1)
				merged.back().offset = 0;
		} else {
			merged.push_back(run);
		}
		if (merged.size() >= 2 && SameStyle(merged[merged.size() - 2], merged.back()))
			merged.pop_back();
	}
	merged.front().offset = 0;
	fRuns = std::move(merged);
}

void BTextView::ShiftRunsForInsert(int32 offset, int32 length)
{
	// Inserted text takes the style of the character before it.
	for (StyleRun& run : fRuns) {
		// A run starting right at the offset moves too, so the run before it grows over the new
		// text: with runs at 0 and 5, three bytes inserted at 5 give 0 and 8.
		if (run.offset > 0 && run.offset >= offset)
			run.offset += length;
	}
}

void BTextView::ShiftRunsForDelete(int32 start, int32 end)
{
	// Runs that began inside the deleted range collapse to its start, and MergeRuns keeps the last
	// of them, which styles the byte after the range. Runs at 0, 4, 6 and 10 with 3 to 8 deleted
	// become 0, 3, 3 and 5, then 0, 3 and 5.
	for (StyleRun& run : fRuns) {
		if (run.offset >= end)
			run.offset -= end - start;
		else if (run.offset > start)
			run.offset = start;
	}
	MergeRuns();
}

void BTextView::ApplyRuns(int32 start, int32 end, const text_run_array* runs)
{
	if (runs == nullptr || runs->count < 1 || runs->count > kMaxRunCount)
		return;
	// The count is checked first because RunArraySize gives 0 for one out of range. The copy
	// stored in sane belongs to this method, so both paths that use it must free it.
	text_run_array* sane = nullptr;
	if (!validate_run_array(runs, RunArraySize(runs->count), end - start, &sane))
		return;
	if (!fStylable || TextLength() == 0) {
		// One style for the whole text: the first run's.
		fRuns.assign(1, StyleRun {0, sane->runs[0].font, sane->runs[0].color});
		free(sane);
		return;
	}
	// Splitting at end keeps the old style for the text after the range, which would otherwise
	// take that of the last new run. With A over ten bytes and B applied to 3 to 6, A0, A3, A6
	// becomes A0, B3, A6.
	SplitRunsAt(start);
	SplitRunsAt(end);
	std::vector<StyleRun> result;
	result.reserve(fRuns.size() + size_t(sane->count));
	size_t index = 0;
	while (index < fRuns.size() && fRuns[index].offset < start)
		result.push_back(fRuns[index++]);
	while (index < fRuns.size() && fRuns[index].offset < end)
		index++;
	for (int32 i = 0; i < sane->count; i++) {
		const int32 offset = start + sane->runs[i].offset;
		if (offset >= end && i > 0)
			break;
		result.push_back(StyleRun {offset, sane->runs[i].font, sane->runs[i].color});
	}
	while (index < fRuns.size())
		result.push_back(fRuns[index++]);
	free(sane);
	fRuns = std::move(result);
	MergeRuns();
}

void BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color)
{
	SetFontAndColor(fSelectionStart, fSelectionEnd, font, mode, color);
}

void BTextView::SetFontAndColor(
    int32 start, int32 end, const BFont* font, uint32 mode, const rgb_color* color)
{
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, start, TextLength());
	const bool wholeText = !fStylable || start == end || (start == 0 && end == TextLength());
	if (wholeText) {
		start = 0;
		end = TextLength();
		if (!fStylable)
			fRuns.resize(1);
	} else {
		// After the splits a run lies wholly inside or wholly outside the range, so the loop can
		// decide by its offset alone.
		SplitRunsAt(start);
		SplitRunsAt(end);
	}
	for (StyleRun& run : fRuns) {
		const bool inside = wholeText || (run.offset >= start && run.offset < end);
		if (!inside)
			continue;
		if (font != nullptr) {
			run.font.CopyProperties(*font, mode);
			sanitize_run_font(&run.font);
		}
		if (color != nullptr)
			run.color = *color;
	}
	MergeRuns();
	if (wholeText)
		LayoutAll();
	else
		Changed(start, end - start, end - start);
}

void BTextView::GetFontAndColor(int32 offset, BFont* font, rgb_color* color) const
{
	const StyleRun& run = fRuns[size_t(RunAt(offset))];
	if (font != nullptr)
		*font = run.font;
	if (color != nullptr)
		*color = run.color;
}

void BTextView::SetRunArray(int32 start, int32 end, const text_run_array* runs)
{
	start = CharStart(std::clamp(start, 0, TextLength()));
	end = std::clamp(end, start, TextLength());
	const int32 runCount = int32(fRuns.size());
	ApplyRuns(start, end, runs);
	// On a view that is not stylable ApplyRuns restyles the whole text, so patching the lines of
	// the range would not be enough.
	if (!fStylable || runCount == 1 || start == 0)
		LayoutAll();
	else
		Changed(start, end - start, end - start);
}

text_run_array* BTextView::RunArray(int32 start, int32 end, int32* outSize) const
{
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, start, TextLength());
	const int32 first = RunAt(start);
	int32 last = first;
	// Takes the run holding start and those beginning before end, so even an empty range yields
	// one run. With runs at 0, 4 and 9, the range 6 to 12 takes the last two, and their offsets
	// become max(4, 6) - 6 = 0 and 9 - 6 = 3.
	while (last + 1 < int32(fRuns.size()) && fRuns[size_t(last) + 1].offset < end)
		last++;
	text_run_array* runs = alloc_run_array(last - first + 1, outSize);
	if (runs == nullptr)
		return nullptr;
	for (int32 i = first; i <= last; i++) {
		text_run& run = runs->runs[i - first];
		run.offset = std::max(fRuns[size_t(i)].offset, start) - start;
		run.font = fRuns[size_t(i)].font;
		run.color = fRuns[size_t(i)].color;
	}
	return runs;
}

text_run_array* BTextView::AllocRunArray(int32 count, int32* outSize)
{
	return alloc_run_array(count, outSize);
}

char* BTextView::FlattenRunArray(const text_run_array* runs, int32* outSize)
{
	return flatten_run_array(runs, outSize);
}

text_run_array* BTextView::UnflattenRunArray(const char* data, int32 size, int32* outSize)
{
	// A negative size would turn into a huge one in the cast below.
	if (size < 0)
		return nullptr;
	return unflatten_run_array(data, size_t(size), outSize);
}

text_run_array* BTextView::UnflattenRunArray(const char* data, int32* outSize)
{
	return unflatten_run_array(data, flattened_run_array_length(data), outSize);
}

// Geometry and metrics.

void BTextView::SetTextRect(BRect rect)
{
	fTextRect = rect;
	fLayout.SetWidth(fWordWrap ? rect.Width() : TextLayout::kNoWrap);
	LayoutAll();
}

int32 BTextView::LineAt(int32 offset) const
{
	offset = std::clamp(offset, 0, TextLength());
	return LinesThroughOffset(offset).LineForOffset(offset);
}

int32 BTextView::LineAt(BPoint point) const
{
	const float y = point.y - fTextRect.top;
	return LinesThroughY(y).LineForY(y);
}

BPoint BTextView::PointAt(int32 offset, float* height) const
{
	offset = std::clamp(offset, 0, TextLength());
	const TextLayout& layout = LinesThroughOffset(offset);
	const int32 line = layout.LineForOffset(offset);
	const TextLayout::Line& info = layout.LineAt(line);
	if (height != nullptr)
		*height = info.height;
	const float x = layout.XForOffset(Content(), line, offset);
	return BPoint(fTextRect.left + x, fTextRect.top + info.top);
}

int32 BTextView::OffsetAt(BPoint point) const
{
	// LineAt has to come first: it refreshes fLayout and lays it out for this point, which the
	// direct use below needs.
	const int32 line = LineAt(point);
	return fLayout.OffsetForX(Content(), line, point.x - fTextRect.left);
}

int32 BTextView::OffsetAt(int32 line) const
{
	if (line < 0)
		return 0;
	const TextLayout& layout = LinesThroughLine(line);
	// The table counts the lines laid out so far, so this test is meaningful only after
	// LinesThroughLine has tried to reach the line.
	if (line >= layout.CountLines())
		return TextLength();
	return layout.LineAt(line).start;
}

float BTextView::LineWidth(int32 line) const
{
	return LinesThroughLine(line).LineWidth(Content(), line);
}

float BTextView::LineHeight(int32 line) const
{
	const TextLayout& layout = LinesThroughLine(line);
	line = std::clamp(line, 0, layout.CountLines() - 1);
	return layout.LineAt(line).height;
}

float BTextView::TextHeight(int32 startLine, int32 endLine) const
{
	const TextLayout& layout = LinesThroughLine(std::max(startLine, endLine));
	const int32 last = layout.CountLines() - 1;
	startLine = std::clamp(startLine, 0, last);
	endLine = std::clamp(endLine, 0, last);
	if (endLine < startLine)
		return 0;
	const TextLayout::Line& end = layout.LineAt(endLine);
	return end.top + end.height - layout.LineAt(startLine).top;
}

float BTextView::TextHeightUpTo(float limit) const
{
	return LinesThroughY(limit).TotalHeight();
}

// Drawing.

void BTextView::Draw(BRect updateRect)
{
	QPainter* painter = Painter();
	if (painter == nullptr)
		return;
	const TextLayout& layout
	    = LinesThroughY(std::max(updateRect.bottom - fTextRect.top, ShownBottom()));
	const int32 first = layout.LineForY(updateRect.top - fTextRect.top);
	const int32 last = layout.LineForY(updateRect.bottom - fTextRect.top);
	const TextContent content = Content();
	painter->save();
	// The highlight goes first so that the text is painted over it. DrawSelection reads fLayout
	// directly and relies on the lines laid out above.
	if ((fSelectable || fEditable) && fSelectionStart != fSelectionEnd)
		DrawSelection(painter, first, last);
	for (int32 line = first; line <= last; line++) {
		const TextLayout::Line& info = layout.LineAt(line);
		layout.DrawLine(painter, content, line, QPointF(fTextRect.left, fTextRect.top + info.top),
		    updateRect.right + 1 - fTextRect.left);
	}
	if (fEditable && IsFocus() && fSelectionStart == fSelectionEnd) {
		float height = 0;
		const BPoint caret = PointAt(fSelectionStart, &height);
		painter->fillRect(QRectF(std::floor(caret.x), caret.y, 1, height), QColor(0, 0, 0));
	}
	painter->restore();
}

void BTextView::DrawSelection(QPainter* painter, int32 firstLine, int32 lastLine) const
{
	const TextContent content = Content();
	const QColor highlight(168, 198, 240);
	for (int32 line = firstLine; line <= lastLine; line++) {
		const TextLayout::Line& info = fLayout.LineAt(line);
		const int32 textEnd = fLayout.LineTextEnd(content, line);
		const int32 from = std::max(fSelectionStart, info.start);
		const int32 to = std::min(fSelectionEnd, textEnd);
		// True when the selection runs past the line's text and the line still holds something
		// there, such as a newline. For abc and a newline, selecting 1 to 4 paints bc plus a strip
		// a third of the line height wide; an empty line gets just the strip.
		const bool takesBreak = fSelectionEnd > textEnd && textEnd < fLayout.LineEnd(content, line);
		if (from > to || (from == to && !takesBreak))
			continue;
		const float left = fLayout.XForOffset(content, line, from);
		float right = fLayout.XForOffset(content, line, to);
		if (takesBreak)
			right += info.height / 3;
		painter->fillRect(
		    QRectF(fTextRect.left + left, fTextRect.top + info.top, right - left, info.height),
		    highlight);
	}
}

void BTextView::GetAccessibleDescription(AccessibleElement* element) const
{
	element->role = AccessibleRole::Text;
	element->text.assign(fText.Data(), fText.Length());
	element->states
	    |= (fEditable ? kAccessibleEditable : kAccessibleReadOnly) | kAccessibleMultiLine;
}

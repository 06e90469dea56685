// TextLayout: the line table of a text view (kit-private).
//
// Model: lines are laid out in order from the start of the text and only as
// far as the queries so far needed (LayoutThrough...): a view shows a few
// lines of a long text, and those are all it pays for. A layout stopped
// early has exactly the lines that a layout of the whole text starts with.
// The layout keeps, per line, only its first byte, its top, height and
// ascent (16 bytes a line); glyphs are shaped with QTextLayout while a
// paragraph is measured and again for the few lines that are drawn or hit,
// and never kept. The text and its style runs belong to the caller, who
// passes them (TextContent) to every call that needs them; the layout is
// used under the owning view's window lock only.
//
// Lines: a '\n' ends a paragraph (and belongs to the line it ends); a
// paragraph breaks at the layout width at word boundaries, and a word wider
// than the width breaks between characters. A text ending in '\n', and the
// empty text, end with an empty line. A line's height is its tallest font's
// ascent + descent + leading rounded up to whole pixels; its baseline lies its
// ascent (rounded) below its top. Text is UTF-8; a byte that is not part of a
// valid sequence shows as U+FFFD, and a zero byte takes no room.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <SupportDefs.h>

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

class QPainter;
class QPointF;
class QTextLayout;

struct StyleRun {
	int32 offset;
	BFont font;
	rgb_color color;
};

// A text view's style runs, kept in the view itself while there is one (the
// commonest case by far: every plain text) and in a vector of their own once
// there are more. Offers the part of std::vector's interface the view uses;
// the runs are contiguous either way.
class StyleRunList {
public:
	StyleRunList() noexcept { }
	StyleRunList(const StyleRunList&) = delete;
	StyleRunList& operator=(const StyleRunList&) = delete;
	~StyleRunList() = default;

	// Takes the runs of `runs`.
	StyleRunList& operator=(std::vector<StyleRun>&& runs)
	{
		if (runs.size() <= 1) {
			if (!runs.empty())
				SetInline(runs.front());
			fInlineCount = runs.size();
			std::vector<StyleRun>().swap(fSpill);
		} else {
			fSpill = std::move(runs);
		}
		return *this;
	}

	size_t size() const noexcept { return fSpill.empty() ? fInlineCount : fSpill.size(); }
	bool empty() const noexcept { return size() == 0; }
	StyleRun* data() noexcept { return fSpill.empty() ? &fInline : fSpill.data(); }
	const StyleRun* data() const noexcept { return fSpill.empty() ? &fInline : fSpill.data(); }
	StyleRun* begin() noexcept { return data(); }
	StyleRun* end() noexcept { return data() + size(); }
	const StyleRun* begin() const noexcept { return data(); }
	const StyleRun* end() const noexcept { return data() + size(); }
	StyleRun& operator[](size_t index) noexcept { return data()[index]; }
	const StyleRun& operator[](size_t index) const noexcept { return data()[index]; }
	StyleRun& front() noexcept { return data()[0]; }
	const StyleRun& front() const noexcept { return data()[0]; }

	void assign(size_t count, const StyleRun& run)
	{
		// `run` may be one of the runs.
		const StyleRun copy = run;
		if (count <= 1) {
			if (count == 1)
				SetInline(copy);
			fInlineCount = count;
			std::vector<StyleRun>().swap(fSpill);
		} else {
			fSpill.assign(count, copy);
		}
	}

	// Keeps the first `count` runs; a list grows only by insert.
	void resize(size_t count)
	{
		if (count >= size())
			return;
		if (count <= 1 && !fSpill.empty()) {
			if (count == 1)
				SetInline(fSpill.front());
			fInlineCount = count;
			std::vector<StyleRun>().swap(fSpill);
		} else if (fSpill.empty()) {
			fInlineCount = count;
		} else {
			fSpill.erase(fSpill.begin() + ptrdiff_t(count), fSpill.end());
		}
	}

	StyleRun* insert(const StyleRun* position, const StyleRun& run)
	{
		const auto index = ptrdiff_t(position - data());
		const StyleRun copy = run;
		if (fSpill.empty()) {
			fSpill.reserve(fInlineCount + 1);
			if (fInlineCount == 1)
				fSpill.push_back(fInline);
		}
		return &*fSpill.insert(fSpill.begin() + index, copy);
	}

private:
	// The run lives in raw storage: a font made only to be overwritten
	// would cost a copy of the default font per view.
	void SetInline(const StyleRun& run) noexcept { std::construct_at(&fInline, run); }

	static_assert(std::is_trivially_copyable_v<StyleRun>);
	static_assert(std::is_trivially_destructible_v<StyleRun>);
	union {
		StyleRun fInline; // the run while fSpill is empty and fInlineCount is 1
	};
	size_t fInlineCount = 0;
	std::vector<StyleRun> fSpill; // all the runs, once there are two or more
};

// The text and its style runs (the first at offset 0, offsets increasing).
struct TextContent {
	const char* text = nullptr;
	int32 length = 0;
	const StyleRun* runs = nullptr;
	int32 runCount = 0;
};

// Decodes UTF-8 for QtGui: `unitToByte` gets one entry per UTF-16 unit (the
// byte offset, relative to `bytes`, of the character it belongs to) plus one
// for the end.
void DecodeUtf8ForLayout(
    const char* bytes, int32 length, QString* string, std::vector<int32>* unitToByte);

class TextLayout {
public:
	struct Line {
		int32 start;
		float top;
		float height;
		float ascent;
	};

	TextLayout();
	~TextLayout();

	// Wrapping width in pixels; a width of kNoWrap or more never wraps.
	static constexpr float kNoWrap = 1.0e7f;
	void SetWidth(float width);
	float Width() const { return fWidth; }

	// Forgets every line; the next LayoutThrough... starts from the top.
	void Reset();
	// Lays out lines until the line holding `offset`, the line `index`, or
	// the line at `y` is in, or the text ends; LayoutAll to its end. Each
	// returns at once when the lines are in already.
	void LayoutThroughOffset(const TextContent& content, int32 offset);
	void LayoutThroughLine(const TextContent& content, int32 index);
	void LayoutThroughY(const TextContent& content, float y);
	void LayoutAll(const TextContent& content);
	bool IsComplete() const { return fComplete; }
	// The bytes [start, start + oldLength) were replaced by newLength bytes
	// (content is the new text), or restyled when the lengths are equal.
	void Update(const TextContent& content, int32 start, int32 oldLength, int32 newLength);

	// The lines laid out so far (all of them once IsComplete).
	int32 CountLines() const { return int32(fLines.size()); }
	const Line& LineAt(int32 index) const { return fLines[size_t(index)]; }
	// First byte after the line, including its '\n'.
	int32 LineEnd(const TextContent& content, int32 index) const;
	// End of the line's text, without its '\n'.
	int32 LineTextEnd(const TextContent& content, int32 index) const;
	int32 LineForOffset(int32 offset) const;
	// The line at y (layout coordinates; clamped to the first and last).
	int32 LineForY(float y) const;
	// The height of the lines laid out so far.
	float TotalHeight() const;

	float LineWidth(const TextContent& content, int32 index) const;
	float XForOffset(const TextContent& content, int32 index, int32 offset) const;
	int32 OffsetForX(const TextContent& content, int32 index, float x) const;
	// Draws the line in its runs' fonts and colours with its left-top corner
	// at `origin`. Nothing right of `visibleRight` (layout x) needs to show.
	void DrawLine(QPainter* painter, const TextContent& content, int32 index, const QPointF& origin,
	    float visibleRight = kNoWrap) const;

	// Bytes held by the line table.
	size_t MemoryUsage() const { return fLines.capacity() * sizeof(Line); }

private:
	class Pass;
	struct ShapedLine;

	// The line shaped up to `end` (its text end when negative).
	std::unique_ptr<ShapedLine> Shape(
	    const TextContent& content, int32 index, int32 end = -1) const;
	// Where a shaped prefix of the line may end and still place every glyph
	// left of `right` as the whole line does; the text end when it cannot.
	int32 VisiblePrefixEnd(const TextContent& content, int32 index, float right) const;
	void RecomputeTops(int32 from);
	// Lays out on from fLaidEnd until `enough` holds (checked after each
	// paragraph or piece of one) or the text ends.
	void LayoutUntil(const TextContent& content, const std::function<bool()>& enough);

	float fWidth = kNoWrap;
	std::vector<Line> fLines;
	// The first byte not laid out yet: a line start, or the text's end.
	int32 fLaidEnd = 0;
	bool fComplete = false;
};

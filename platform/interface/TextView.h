// BTextView: a view that lays out, draws and optionally edits styled text.
//
// Model: a BView, so every call is made with its window locked (or before it
// is in a window) and its hooks run on the window's thread. The view owns a
// copy of its text (UTF-8 bytes, any bytes allowed, zero bytes included) and
// of its style runs; SetText, Insert and SetRunArray copy what they are
// given, except the SetText that takes a SharedText, which shares it. The
// text lies in a shared buffer (SharedText.h): ShareText hands out the bytes
// without copying them, and an edit while they are handed out copies them
// first. Arrays it returns (RunArray, FlattenRunArray, UnflattenRunArray) are
// malloc'ed and belong to the caller, who releases them with free.
//
// Layout: lines break at the text rectangle's right edge (see TextLayout.h);
// the text rectangle is in the view's coordinates and its top-left corner is
// where the first line starts. A non-stylable view has one font and colour
// for its whole text; a stylable one keeps per-run fonts and colours. A view
// that is neither editable nor selectable ignores the mouse and the keyboard.
// The line table is laid out lazily: setting the text, fonts, runs, the text
// rectangle or word wrapping only marks it stale, and every query that reads
// lines (metrics, offset and point conversions, drawing, caret movement, hit
// testing) lays out from the top only as far as it needs: drawing the lines
// the bounds show and as many again, TextHeight through its end line,
// CountLines the whole text. A small edit to a whole table re-lays out only
// the paragraphs it touched; one to a partial table drops the lines from the
// edited paragraph on. The stale flag and the table are mutable
// state changed by const queries; like the rest of the view they are guarded
// by the window's lock, so queries need no locking of their own.
// Style runs from outside must be checked with validate_run_array (or read
// with the sized UnflattenRunArray) before SetRunArray; SetRunArray still
// clamps what it is given, but it cannot know the size of the memory behind
// a pointer.
#pragma once

#include <Font.h>
#include <SharedText.h>
#include <TextLayout.h>
#include <TextRunArray.h>
#include <View.h>

#include <string>
#include <vector>

class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
	BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
	    const rgb_color* initialColor, uint32 resizingMode, uint32 flags);
	~BTextView() override;

	// Hooks.
	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void MessageReceived(BMessage* message) override;
	// A text holding the whole text, editable or read-only as the view is.
	void GetAccessibleDescription(AccessibleElement* element) const override;

	// Text. A null text sets the empty text.
	void SetText(const char* text, const text_run_array* runs = nullptr);
	void SetText(const char* text, int32 length, const text_run_array* runs = nullptr);
	// Kit extension: sets the text by sharing the handle's bytes rather than
	// copying them (a text longer than an int32 counts is cut there, copied).
	void SetText(const SharedText& text, const text_run_array* runs = nullptr);
	const char* Text() const { return fText.Data(); }
	int32 TextLength() const { return int32(fText.Length()); }
	// Kit extension: the text as it is now, whatever the view does with it
	// later, shared rather than copied; the handle may be read on any thread.
	SharedText ShareText() const { return fText; }

	// Inserts at `offset`.
	void Insert(int32 offset, const char* text, int32 length, const text_run_array* runs = nullptr);
	// Deletes the selection, or [start, end).
	void Delete();
	void Delete(int32 start, int32 end);

	void MakeEditable(bool editable = true);
	bool IsEditable() const { return fEditable; }
	void MakeSelectable(bool selectable = true);
	void SetStylable(bool stylable);
	void SetWordWrap(bool wrap);

	// Fonts and colours. On a stylable view with a selection they apply to the
	// selection; otherwise to the whole text. A null font changes only the
	// colour, a null colour only the font properties in `mode`.
	void SetFontAndColor(
	    const BFont* font, uint32 mode = B_FONT_ALL, const rgb_color* color = nullptr);
	void SetFontAndColor(int32 start, int32 end, const BFont* font, uint32 mode = B_FONT_ALL,
	    const rgb_color* color = nullptr);
	void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;

	// Style runs. SetRunArray styles [start, end) with `runs` (offsets
	// relative to start), clamping offsets, sizes and faces; RunArray gives
	// the runs over [start, end) with offsets relative to start, and its byte
	// size in *outSize.
	void SetRunArray(int32 start, int32 end, const text_run_array* runs);
	text_run_array* RunArray(int32 start, int32 end, int32* outSize = nullptr) const;

	static text_run_array* AllocRunArray(int32 count, int32* outSize = nullptr);
	// The flattened form (docs/run-array-format.md).
	static char* FlattenRunArray(const text_run_array* runs, int32* outSize = nullptr);
	// Reads exactly `size` bytes; null on malformed input. Use this form for
	// bytes from outside.
	static text_run_array* UnflattenRunArray(const char* data, int32 size, int32* outSize);
	// Trusts the length in the header once its magic and version match; for
	// callers that hold a buffer they made themselves.
	static text_run_array* UnflattenRunArray(const char* data, int32* outSize = nullptr);

	// Geometry and metrics.
	void SetTextRect(BRect rect);
	BRect TextRect() const { return fTextRect; }
	int32 CountLines() const { return AllLines().CountLines(); }
	// The line holding `offset`, or the line at `point`'s height.
	int32 LineAt(int32 offset) const;
	int32 LineAt(BPoint point) const;
	// Left of the character at `offset` on its line's top, in view
	// coordinates; `height` gets the line's height.
	BPoint PointAt(int32 offset, float* height = nullptr) const;
	int32 OffsetAt(BPoint point) const;
	int32 OffsetAt(int32 line) const;
	// Width of the line's text, without a trailing '\n' or trailing blanks.
	float LineWidth(int32 line = 0) const;
	float LineHeight(int32 line = 0) const;
	// Sum of the heights of lines startLine to endLine; both are clamped to
	// the lines that exist.
	float TextHeight(int32 startLine, int32 endLine) const;
	// Kit extension: the height of the whole text while it is at most
	// `limit`; past that some height above `limit`, lines being laid out
	// only until their heights add up to more than it.
	float TextHeightUpTo(float limit) const;

	// Selection. Offsets are clamped to the text and moved back to the start
	// of a UTF-8 character.
	void Select(int32 start, int32 end);
	void SelectAll();
	void GetSelection(int32* start, int32* end) const;

	// The desktop's clipboard.
	void Cut();
	void Copy();
	void Paste();

	// Kit-private: bytes held by the lines laid out so far, for measurements.
	size_t LayoutMemoryUsage() const { return fLayout.MemoryUsage(); }

private:
	void Init(BRect textRect, const BFont* font, const rgb_color* color);
	TextContent Content() const;
	// Marks the line table stale; the next query lays out from the top.
	void LayoutAll();
	// The line table, emptied first when it is stale.
	TextLayout& FreshLayout() const;
	// The line table laid out at least through the line holding `offset`,
	// the line `line`, the line at `y` (layout coordinates), or whole.
	const TextLayout& LinesThroughOffset(int32 offset) const;
	const TextLayout& LinesThroughLine(int32 line) const;
	const TextLayout& LinesThroughY(float y) const;
	const TextLayout& AllLines() const;
	// The lowest layout y that Draw lays out to.
	float ShownBottom() const;
	void Changed(int32 start, int32 oldLength, int32 newLength);
	int32 CharStart(int32 offset) const;
	int32 NextChar(int32 offset) const;
	int32 PreviousChar(int32 offset) const;
	int32 RunAt(int32 offset) const;
	void SplitRunsAt(int32 offset);
	void MergeRuns();
	void ShiftRunsForInsert(int32 offset, int32 length);
	void ShiftRunsForDelete(int32 start, int32 end);
	void ApplyRuns(int32 start, int32 end, const text_run_array* runs);
	void ReplaceSelection(const char* bytes, int32 length);
	void MoveCaret(int32 offset, bool extend);
	int32 VerticalTarget(int32 lines);
	void DrawSelection(QPainter* painter, int32 firstLine, int32 lastLine) const;
	uint32 CurrentModifiers() const;

	SharedText fText;
	StyleRunList fRuns;
	// Filled on demand by the LinesThrough... calls; fLayoutStale says it
	// no longer matches the text, runs or width.
	mutable TextLayout fLayout;
	mutable bool fLayoutStale = true;
	BRect fTextRect;
	int32 fSelectionStart = 0;
	int32 fSelectionEnd = 0;
	// The fixed end of a selection made with Shift or the mouse.
	int32 fAnchor = 0;
	// The x position Up and Down keep to (layout coordinates).
	float fGoalX = -1;
	bool fEditable = true;
	bool fSelectable = true;
	bool fStylable = false;
	bool fWordWrap = true;
	bool fTracking = false;
};

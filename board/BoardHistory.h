// The board's changes, kept for undo and redo.
//
// Model: each change names one clipping and where it was before and after
// the change: its frame and its index in the stacking order (0 is
// bottom-most), or nowhere when it was not on the board (before a drop,
// after a removal). The changes up to the current point are done; undo
// steps the point back, redo forward, and recording a change drops every
// change after the point. Only the last `depth` changes are kept.
//
// The history owns the clippings that are off the board and that a kept
// change could bring back: it deletes each one once no kept change names
// it, and the rest when it is destroyed. A clipping counts as on the board
// while it has a parent. It lives on the board's thread, as the board does.
#pragma once

#include <Rect.h>

#include <cstddef>
#include <deque>
#include <optional>

class CLFNTextView;

struct ClippingPlace {
	BRect frame;
	int32 index = 0;
};

struct BoardChange {
	CLFNTextView* clipping = nullptr;
	std::optional<ClippingPlace> before;
	std::optional<ClippingPlace> after;
};

class BoardHistory {
public:
	explicit BoardHistory(size_t depth);
	~BoardHistory();
	BoardHistory(const BoardHistory&) = delete;
	BoardHistory& operator=(const BoardHistory&) = delete;

	void Record(const BoardChange& change);
	// The change to undo (its `before` is what the board goes back to) or
	// to redo (its `after`), the point stepped over it; null when there is
	// none.
	const BoardChange* Undo();
	const BoardChange* Redo();

private:
	// Drops the changes [first, last) and deletes the clippings off the
	// board that only they named.
	void Forget(size_t first, size_t last);

	std::deque<BoardChange> fChanges;
	size_t fDone = 0; // the changes before this index are done
	size_t fDepth;
};

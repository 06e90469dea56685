// The board: the one view of the main window, whose children are the
// clippings.
//
// Model: everything here runs on the main window's thread with the window
// locked. clipList holds exactly the clippings that are children of the board,
// in the same order (first item bottom-most); every operation that adds,
// raises or removes a clipping does it to both. The board owns clipList, the
// clippings and selfMessenger. The preferences window reaches the board only
// through the notifications 'cchg', 'prok' and 'prcn', sent through a
// messenger, which the window's queue delivers in the order sent.
#pragma once

#include "BoardHistory.h"

#include <Clipboard.h>
#include <List.h>
#include <Messenger.h>
#include <SharedText.h>
#include <TextRunArray.h>
#include <View.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

class BFont;
class CLFNTextView;
class TPreferences;

// One clipping as a save writes it: its frame, its text shared with the
// clipping, and its style runs while it keeps styles.
struct ClippingRecord {
	struct FreeRuns {
		void operator()(text_run_array* runs) const { std::free(runs); }
	};
	BRect frame;
	SharedText text;
	std::unique_ptr<text_run_array, FreeRuns> runs;
};

// The clippings a save takes, in stacking order, and the state of the board
// they were taken from.
struct ClippingsSnapshot {
	std::vector<ClippingRecord> clippings;
	uint64 generation = 0;
	int32 total = -1;
	// The records are of an earlier state of the board and go before any
	// is taken.
	bool stale = false;
};

// Notifications from the preferences window.
enum : uint32 {
	kColorChanged = 'cchg',
	kPreferencesAccepted = 'prok',
	kPreferencesClosed = 'prcn',
};

class CLFNView : public BView {
public:
	explicit CLFNView(BRect frame);
	~CLFNView() override;

	void MessageReceived(BMessage* message) override;
	void AttachedToWindow() override;
	void MouseDown(BPoint where) override;
	// Draws the hint while the board holds no clipping.
	void Draw(BRect updateRect) override;
	void FrameResized(float newWidth, float newHeight) override;
	void KeyDown(const char* bytes, int32 numBytes) override;
	// The pointer over free board space takes a clipping's tooltip away.
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	// Closes the tooltip, which must not outlive the board's window nor stay
	// over the window that takes the focus from it.
	void DetachedFromWindow() override;
	void WindowActivated(bool active) override;

	// The pointer moved over a clipping: `point` in board coordinates,
	// `transit` as the clipping's MouseMoved got it. Resting on a clipping
	// whose box cuts its text shows the whole text in a tooltip.
	void ClippingHovered(BPoint point, uint32 transit);
	// A list named "Clipfen board", whose items are the clippings.
	void GetAccessibleDescription(AccessibleElement* element) const override;

	// Builds the clippings PostRestore found to show, and has the rest built
	// in steps (ContinueRestore); without PostRestore, or when the settings
	// file changed since, it reads the file first.
	virtual void RestoreView();
	// Reads the saved clippings and finds which of them show on the board as
	// it is now, on the calling thread, then has the window's thread build
	// them (RestoreView) before the window paints its first frame. Called
	// before the window is first shown, the reading and the search are done
	// by the thread that makes the window, the desktop maps the window while
	// its thread builds the clippings, and the first frame, painted right
	// after, shows them. A board asked to save or read the whole of itself
	// first restores at once if the message has not been handled yet; one
	// that has grown meanwhile builds every clipping. `settings`, when
	// given, is a store just read from the settings file; the restore reads
	// it instead of the file while the file is unchanged.
	void PostRestore(std::unique_ptr<TPreferences> settings = nullptr);
	virtual void InvalidateAllTv(uint8 red, uint8 green, uint8 blue);

	// Undoes the last change to the board (a drop or paste, a move, a
	// resize, a removal), or redoes the last change undone, and tells the
	// autosave; does nothing when there is none. Both finish the restore
	// first.
	void Undo();
	void Redo();

	// Continues taking the clippings now on the board into `snapshot`,
	// bottom-most first, for about `budget` microseconds of the window's
	// thread (B_INFINITE_TIMEOUT: all of them at once); true once every
	// clipping is in. Texts are shared with the clippings, not copied. A
	// snapshot begun before the clippings last changed starts again, so a
	// finished one holds a single state of the board. A save calls
	// FinishRestore before it begins, so that every clipping is in.
	bool TakeClippings(ClippingsSnapshot* snapshot, bigtime_t budget) const;
	// Adds the clipping keys ("F", "S", "A" per index, then "Total") for
	// the clippings of a snapshot; false when a text could not be copied,
	// after adding the keys of the clippings below it. Runs on any thread.
	static bool AddClippingKeys(TPreferences* prefs, const std::vector<ClippingRecord>& clippings);
	// The same for all the board's clippings, taken at once.
	void AddClippingKeys(TPreferences* prefs);
	// Continues building the clippings RestoreView left for later because
	// nothing of them shows on the board, for about `budget` microseconds of
	// the window's thread (B_INFINITE_TIMEOUT: all of them); true once none
	// is left. Each goes in at its saved place in the stacking. The board
	// posts itself kFinishRestore for a step of 8 ms, again and again while
	// some are left. Between the steps the window takes its other messages:
	// painting, pointer moves and the tooltip need no more than the built
	// clippings, since the top-most clipping at any point is a built one;
	// everything that may change, uncover, reorder, read or save the
	// clippings (a press, a key, the drop of one of the board's own
	// clippings, undo and redo, the preferences' messages, a larger board,
	// the saves) finishes the restore first. A drop or paste of a new
	// clipping does not: it goes above every clipping, and the steps put the
	// rest in below it. It restores a board whose kRestoreBoard is still
	// queued.
	bool ContinueRestore(bigtime_t budget);
	// The same for all that is left at once.
	void FinishRestore();

	// What the settings file holds for one clipping. The pointers point into
	// the fields of the store it was read from, so they live as long as the
	// store.
	struct SavedClipping {
		BRect frame;
		const char* text = nullptr;
		const void* runs = nullptr;
		ssize_t runsSize = 0;
		int32 number = 0;
	};

	int32 nextNumber;
	BList* clipList;
	BMessenger* selfMessenger;
	bool prefOpen;

private:
	void HandleDrop(BMessage* message);
	// A drop's data, or a paste's, arriving at `dropPoint` (board
	// coordinates).
	void DropAt(BMessage* message, BPoint dropPoint);
	// Pastes: Ctrl+V asks for the clipboard, a middle click on free space
	// for the primary selection; the reply (kPasteReply) makes the clipping.
	void RequestPaste(ClipboardKind kind, const BPoint* where);
	void Paste(BMessage* reply);
	void CopyClippingUnderPointer();
	bool MoveOwnClipping(BMessage* message, BPoint dropPoint);
	CLFNTextView* ClippingNamed(const char* name) const;
	// A clipping in the font every clipping starts with, ClippingFont's.
	CLFNTextView* MakeClipping(BRect frame, int32 number, const BFont& font);
	// The font every clipping starts with, dropped or restored: the plain
	// font at size 10.
	static BFont ClippingFont();
	void FitToText(CLFNTextView* clipping);

	void DragOut(CLFNTextView* clipping, BPoint point, BPoint where);
	bool Resize(CLFNTextView* clipping, BPoint point, uint32* buttons);
	bool Remove(CLFNTextView* clipping, BPoint* point, uint32* buttons);
	// The top-most clipping whose frame holds the point, or null.
	CLFNTextView* ClippingAt(BPoint point) const;
	void RaiseToTop(CLFNTextView* clipping);
	// Takes a clipping off the board, out of clipList and the children.
	void TakeOffBoard(CLFNTextView* clipping);
	// Puts a clipping that is off the board in at a stacking index, in
	// clipList and the children.
	void PutOnBoard(CLFNTextView* clipping, int32 index);

	// CLFNViewUndo.cpp
	ClippingPlace PlaceOf(CLFNTextView* clipping) const;
	// Records the change just made to `clipping`, which was at `before` (or
	// off the board), for undo, and tells the autosave.
	void ChangeMade(CLFNTextView* clipping, const std::optional<ClippingPlace>& before);
	// Brings a clipping to a place, or off the board, and tells the autosave.
	void PlaceClipping(CLFNTextView* clipping, const std::optional<ClippingPlace>& place);
	void OpenPreferences(uint32 buttons);

	// Restores the board now if PostRestore's message has not been handled
	// yet; true when it did.
	bool RestoreIfPosted();
	// How many clippings the restore has still to put below stacking index
	// `index`: all of those left, for a clipping added since the restore
	// began (the only kind that changes while clippings are left).
	int32 PendingBelow(int32 index) const;
	// One step of ContinueRestore, posting the next while clippings are left.
	void RestoreStep();
	// Finishes the restore when the board has grown past the bounds in which
	// the clippings left for later were found hidden.
	void FinishRestoreIfUncovered();
	void ClippingsChanged();
	// CLFNViewHint.cpp
	bool ShowsHint() const;
	BRect HintRect() const;
	// Redraws where the hint is after a clipping came or went.
	void HintMayChange();
	void ShowHint();
	void Autosave();
	// CLFNViewToolTip.cpp
	void StartToolTipTimer(bigtime_t delay);
	void ToolTipTimerFired();
	void ShowToolTip(CLFNTextView* clipping);
	void HideToolTip();
	// Forgets the pointer's rest and takes the tooltip away.
	void EndHover();
	static void ShowSettingsNotice(const char* text);
	struct PendingRestore;
	// The clippings a store holds, bottom-most first, numbered by the caller.
	static void ReadClippings(
	    const BMessage& prefs, int32 total, std::vector<SavedClipping>* clippings);
	static bool ReadClippingsInOrder(
	    const BMessage& prefs, int32 total, std::vector<SavedClipping>* clippings);
	static void ReadClippingsAnyOrder(
	    const BMessage& prefs, int32 total, std::vector<SavedClipping>* clippings);
	// `font` is the plain font at the clippings' size.
	CLFNTextView* BuildClipping(const SavedClipping& saved, const BFont& font);

	bool fAutosavePending = false;
	// The pointer rests over a clipping at fHoverPoint (board coordinates)
	// since fHoverSince, when fHovering.
	bool fHovering = false;
	BPoint fHoverPoint;
	bigtime_t fHoverSince = 0;
	bool fToolTipTimerPending = false; // a kToolTipTimer is on its way
	BMessenger fToolTip; // the tooltip window while one is shown
	BPoint fToolTipPoint; // where the pointer was when it was shown
	// Counts the changes to the clippings, for the snapshots taken in steps.
	uint64 fClippingsGeneration = 0;
	// Pastes in a row with the pointer off the board and unmoved cascade
	// from the board's top-left corner: how many did, and where the
	// pointer was.
	int32 fPasteCascade = 0;
	BPoint fPasteCascadePointer;
	bool fRestorePosted = false; // kRestoreBoard is queued and not handled yet
	// The hint is drawn from the frame after the first on: the first frame
	// then needs no text, and nothing of the fonts, on a first start.
	bool fHintPosted = false; // kShowHint is queued or was handled
	bool fHintShown = false; // kShowHint was handled
	// Deletes a PendingRestore where its type is complete.
	struct PendingRestoreDeleter {
		void operator()(PendingRestore* pending) const;
	};
	using RestorePlan = std::unique_ptr<PendingRestore, PendingRestoreDeleter>;
	// The saved clippings read from `read` while the file is what it read,
	// else from the file, numbered from 0, and which of them show on the
	// board's bounds; without a window, all of them.
	RestorePlan PlanRestore(std::unique_ptr<TPreferences> read) const;
	RestorePlan fPendingRestore;
	// What PostRestore read, until RestoreView builds it.
	RestorePlan fRestorePlan;
	// Destroyed after the destructor's body and before the view's own
	// destruction, so it deletes only the clippings off the board.
	BoardHistory fHistory;
};

// How many of the last changes to the board undo can take back.
inline constexpr size_t kUndoDepth = 100;
// What the main window's shortcuts for undo and redo post to it.
inline constexpr uint32 kUndoRequested = '_und';
inline constexpr uint32 kRedoRequested = '_rdo';

// What the autosave posts to the board, about two seconds after the first
// change to the clippings since the last save.
inline constexpr uint32 kAutosave = '_asv';
inline constexpr bigtime_t kAutosaveDelay = 2000000;
// What the autosave then posts to the board's window, which handles it by
// writing the settings file as a close leaves it: it takes the snapshot in
// steps (kSaveSnapshotStep, which it posts itself between them) and hands
// it to the settings writer.
inline constexpr uint32 kSaveSettingsRequested = '_svr';
inline constexpr uint32 kSaveSnapshotStep = '_svs';

// The desktop's answer to a paste's request for the clipboard's data.
inline constexpr uint32 kPasteReply = '_pas';

// What the settings store's notices reach the board as, with their "text".
inline constexpr uint32 kSettingsNotice = '_snt';

// What RestoreView posts to the board when it left clippings for later, and
// each step of building them while some are left.
inline constexpr uint32 kFinishRestore = '_rst';
// What PostRestore posts to the board.
inline constexpr uint32 kRestoreBoard = '_rsb';

// What the board's first draw posts to the board, to draw the hint after it.
inline constexpr uint32 kShowHint = '_hnt';

// What the board sends itself to look whether the pointer has rested long
// enough over a clipping to show its tooltip.
inline constexpr uint32 kToolTipTimer = '_ttt';
inline constexpr bigtime_t kToolTipDelay = 700000;
// Moves of the pointer up to this far from where the tooltip appeared keep
// it; a hand on a mouse is seldom perfectly still.
inline constexpr float kToolTipSlack = 3;

// The colour of the hint an empty board shows, for a board of `board`.
rgb_color empty_board_hint_color(rgb_color board);

// Tests shorten the steps of the restore (0: one part of 128 clippings a
// step) to reach what happens between them; a negative budget restores the
// usual 8 ms.
void set_restore_step_budget(bigtime_t budget);

// Tests replace the allocator of the text copies made while saving, to make
// the out-of-memory path reachable; null restores malloc.
void set_clipping_text_allocator(void* (*allocator)(size_t));

// The clipping at a stacking index (0 is bottom-most), or null.
CLFNTextView* clipping_at(const CLFNView* board, int32 index);

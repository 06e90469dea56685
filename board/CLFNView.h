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

#include <Clipboard.h>
#include <List.h>
#include <Messenger.h>
#include <View.h>

#include <memory>
#include <vector>

class BFont;
class CLFNTextView;
class TPreferences;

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
	// A list named "Clipfen board", whose items are the clippings.
	void GetAccessibleDescription(AccessibleElement* element) const override;

	virtual void RestoreView();
	// Has the window's thread restore the board (RestoreView) before the
	// window paints its first frame: posted before the window is first
	// shown, the restore runs while the desktop maps the window, and the
	// first frame, painted right after it, shows the clippings. A board
	// asked to save or read the whole of itself first restores at once if
	// the message has not been handled yet. `settings`, when given, is a
	// store just read from the settings file; the restore reads it instead
	// of the file while the file is unchanged.
	void PostRestore(std::unique_ptr<TPreferences> settings = nullptr);
	virtual void InvalidateAllTv(uint8 red, uint8 green, uint8 blue);

	// Adds the clipping keys ("F", "S", "A" per index, then "Total") for the
	// clippings now on the board, without changing the board. The autosave
	// and the close use it; the destructor's save follows the same layout.
	void AddClippingKeys(TPreferences* prefs) const;
	// Builds the clippings RestoreView left for later because nothing of them
	// shows on the board; does nothing when none are left. The board posts
	// itself kFinishRestore for it, which its window handles before any
	// input, and everything that saves or reads the whole board calls it
	// (which restores a board whose kRestoreBoard is still queued).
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
	void OpenPreferences(uint32 buttons);

	// Restores the board now if PostRestore's message has not been handled
	// yet; true when it did.
	bool RestoreIfPosted();
	void ClippingsChanged();
	// CLFNViewHint.cpp
	bool ShowsHint() const;
	BRect HintRect() const;
	// Redraws where the hint is after a clipping came or went.
	void HintMayChange();
	void ShowHint();
	void Autosave();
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
	std::unique_ptr<PendingRestore, PendingRestoreDeleter> fPendingRestore;
	// The store PostRestore was given, until RestoreView takes it.
	std::unique_ptr<TPreferences> fSettingsRead;
};

// What the autosave posts to the board, about two seconds after the first
// change to the clippings since the last save.
inline constexpr uint32 kAutosave = '_asv';
inline constexpr bigtime_t kAutosaveDelay = 2000000;
// What the autosave then posts to the board's window, which handles it by
// writing the settings file as a close leaves it.
inline constexpr uint32 kSaveSettingsRequested = '_svr';

// The desktop's answer to a paste's request for the clipboard's data.
inline constexpr uint32 kPasteReply = '_pas';

// What the settings store's notices reach the board as, with their "text".
inline constexpr uint32 kSettingsNotice = '_snt';

// What RestoreView posts to the board when it left clippings for later.
inline constexpr uint32 kFinishRestore = '_rst';
// What PostRestore posts to the board.
inline constexpr uint32 kRestoreBoard = '_rsb';

// What the board's first draw posts to the board, to draw the hint after it.
inline constexpr uint32 kShowHint = '_hnt';

// The colour of the hint an empty board shows, for a board of `board`.
rgb_color empty_board_hint_color(rgb_color board);

// Tests replace the allocator of the text copies made while saving, to make
// the out-of-memory path reachable; null restores malloc.
void set_clipping_text_allocator(void* (*allocator)(size_t));

// The clipping at a stacking index (0 is bottom-most), or null.
CLFNTextView* clipping_at(const CLFNView* board, int32 index);

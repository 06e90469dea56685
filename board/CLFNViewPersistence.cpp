// Keeping the clippings across runs: the board's destructor saves them into
// the settings file and RestoreView recreates them at start.
#include "CLFNView.h"

#include "CLFNTextView.h"

#include <Alert.h>
#include <CLFNApp.h>
#include <Font.h>
#include <TPreferences.h>
#include <TextRunArray.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// The prefix and the index in decimal ("%c%d"), written without the
// formatting machinery: saving and restoring make three keys per clipping.
std::string Key(char prefix, int32 index)
{
	char key[16];
	key[0] = prefix;
	const std::to_chars_result end = std::to_chars(key + 1, key + sizeof(key), index);
	return std::string(key, end.ptr);
}

void* (*sTextAllocator)(size_t) = std::malloc;

// Adds the keys of one clipping; false when its text could not be copied.
bool AddClipping(TPreferences* prefs, int32 index, CLFNTextView* clipping)
{
	const int32 length = clipping->TextLength();
	char* buffer = static_cast<char*>(sTextAllocator(static_cast<size_t>(length) + 1));
	if (buffer == nullptr)
		return false;
	std::memcpy(buffer, clipping->Text(), static_cast<size_t>(length));
	buffer[length] = '\0';

	prefs->SetRect(Key('F', index).c_str(), clipping->Frame());
	prefs->SetString(Key('S', index).c_str(), buffer);
	std::free(buffer);

	if (clipping->styled) {
		int32 runsSize = 0;
		text_run_array* runs = clipping->RunArray(0, clipping->TextLength(), &runsSize);
		int32 flatSize = 0;
		void* flat = runs != nullptr ? BTextView::FlattenRunArray(runs, &flatSize) : nullptr;
		if (flat != nullptr)
			prefs->SetData(Key('A', index).c_str(), B_MIME_TYPE, flat, flatSize);
		std::free(flat);
		std::free(runs);
	}
	return true;
}

// Adds the keys of the board's clippings, bottom-most first; false when a
// text could not be copied, after adding those below it.
bool AddClippings(TPreferences* prefs, const CLFNView* board)
{
	const int32 total = board->clipList->CountItems();
	// Each clipping's text lies in a heap block of its own, so copying
	// thousands of them waits on memory for each one. Their addresses are
	// taken first, in a loop short enough for the processor to have many of
	// its loads under way at once, and each text is asked into the cache a
	// few clippings before it is copied. Without room for the addresses the
	// texts are copied as they come.
	constexpr size_t kAhead = 4;
	constexpr ptrdiff_t kLines = 4; // cache lines: a 200-byte text, the common size
	std::unique_ptr<const char*[]> texts(new (std::nothrow) const char*[size_t(total)]);
	if (texts != nullptr) {
		for (int32 i = 0; i < total; i++)
			texts[size_t(i)] = clipping_at(board, i)->Text();
	}
	for (int32 i = 0; i < total; i++) {
		const size_t ahead = size_t(i) + kAhead;
		if (texts != nullptr && ahead < size_t(total)) {
			for (ptrdiff_t line = 0; line < kLines; line++)
				__builtin_prefetch(texts[ahead] + line * 64);
		}
		if (!AddClipping(prefs, i, clipping_at(board, i)))
			return false;
	}
	return true;
}

void ShowOutOfMemory()
{
	BAlert* alert = new BAlert("", "Out of memory. while saving infomation!", "OK", nullptr,
	    nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->Go();
}

} // namespace

void set_clipping_text_allocator(void* (*allocator)(size_t))
{
	sTextAllocator = allocator != nullptr ? allocator : std::malloc;
}

CLFNView::~CLFNView()
{
	// The clippings are children of the board, so the view's own destruction
	// that follows deletes them all in one pass. Removing them here one by
	// one from the bottom would shift the rest of the children each time,
	// which for thousands of clippings costs far more than saving them.
	// Clippings still waiting to be built are built first, so they are saved.
	FinishRestore();
	// As everywhere in the program, failing to allocate a small object ends
	// it; the alert below covers the text copies, the allocations that grow
	// with what the user dropped.
	// NOLINTNEXTLINE(bugprone-unhandled-exception-at-new)
	TPreferences* prefs = new TPreferences(kClipfenSettingsName);
	int32 total = 0;
	if (clipfen_settings().saveData) {
		total = clipList->CountItems();
		if (!AddClippings(prefs, this))
			ShowOutOfMemory();
	}
	prefs->SetInt32("Total", total);
	delete clipList;
	clipList = nullptr;
	delete prefs;
	delete selfMessenger;
	selfMessenger = nullptr;
}

void CLFNView::AddClippingKeys(TPreferences* prefs) const
{
	AddClippings(prefs, this);
	prefs->SetInt32("Total", clipList->CountItems());
}

// The pointers point into the store's fields, so they live as long as the
// store.
struct CLFNView::SavedClipping {
	BRect frame;
	const char* text = nullptr;
	const void* runs = nullptr;
	ssize_t runsSize = 0;
	int32 number = 0;
};

namespace {

// One clipping key RestoreView found in the store: its index, which key it
// is ('F', 'S' or 'A') and its first item, which lives as long as the store.
struct ClippingKey {
	int32 index = 0;
	char part = 0;
	const void* data = nullptr;
	ssize_t size = 0;
};

// The index of a clipping key, from the digits after its letter: a number
// below `total`, written without sign, blanks or leading zeros, as Key
// writes it.
bool ParseIndex(const char* digits, int32 total, int32* index)
{
	if (digits[0] < '0' || digits[0] > '9' || (digits[0] == '0' && digits[1] != '\0'))
		return false;
	int64 value = 0;
	for (const char* c = digits; *c != '\0'; c++) {
		if (*c < '0' || *c > '9')
			return false;
		value = value * 10 + (*c - '0');
		if (value >= total)
			return false;
	}
	*index = static_cast<int32>(value);
	return true;
}

} // namespace

// The clippings RestoreView read but has not built yet, with the store that
// holds their texts.
struct CLFNView::PendingRestore {
	std::unique_ptr<TPreferences> prefs;
	std::vector<SavedClipping> clippings; // every restored one, bottom-most first
	std::vector<CLFNTextView*> views; // built ones; null for those left for later
};

void CLFNView::PendingRestoreDeleter::operator()(PendingRestore* pending) const
{
	delete pending;
}

namespace {

// Which of a stack of opaque rectangles show at least one pixel of the board.
// A view paints at most the pixels from floor(left) to ceil(right) and covers
// at least those from ceil(left) to floor(right). The board's pixels are kept
// as a grid of square cells, one bit each: a clipping is hidden when every
// cell it may paint is wholly covered by clippings above it. The test errs
// only towards "visible", which costs no more than building a clipping early;
// cells of one pixel make it exact for whole-pixel frames, so clippings
// dropped on one spot, the commonest stack, count as covered.
//
// Only the part of the board that some clipping may paint (`reach`, the union
// of their frames) is kept, so that once all of it is covered the test
// answers at once for every clipping below, even when the clippings leave
// part of the board bare.
class CoverGrid {
public:
	CoverGrid(BRect bounds, BRect reach)
	{
		const bool x = Area(std::floor(reach.left), std::ceil(reach.right),
		    LastPixel(bounds.Width()), &fOriginX, &fLastX);
		const bool y = Area(std::floor(reach.top), std::ceil(reach.bottom),
		    LastPixel(bounds.Height()), &fOriginY, &fLastY);
		fColumns = fLastX / kCell + 1;
		fRows = fLastY / kCell + 1;
		fWordsPerRow = (fColumns + 63) / 64;
		fBits.assign(size_t(fWordsPerRow) * size_t(fRows), 0);
		fRowUncovered.assign(size_t(fRows), fColumns);
		// Every row is open; the one past the last stands for "none".
		fNextOpen.resize(size_t(fRows) + 1);
		for (int32 y = 0; y <= fRows; y++)
			fNextOpen[size_t(y)] = y;
		// No clipping reaches the board: none shows.
		fUncovered = x && y ? int64(fColumns) * fRows : 0;
	}

	// True when nothing of `frame` can show, given what is covered so far.
	bool Hidden(BRect frame) const
	{
		// Once all the clippings may paint is covered, nothing below shows.
		if (fUncovered == 0)
			return true;
		int32 x0, x1, y0, y1;
		if (!Touched(std::floor(frame.left) - fOriginX, std::ceil(frame.right) - fOriginX, fLastX,
		        &x0, &x1)
		    || !Touched(std::floor(frame.top) - fOriginY, std::ceil(frame.bottom) - fOriginY,
		        fLastY, &y0, &y1))
			return true;
		const Span span(x0, x1);
		// Most rows under a clipping that hides are wholly covered; only the
		// open ones are looked at.
		for (int32 y = NextOpen(y0); y <= y1; y = NextOpen(y + 1)) {
			const uint64* row = &fBits[size_t(y) * size_t(fWordsPerRow)];
			if ((row[span.first] & span.firstMask) != span.firstMask)
				return false;
			for (int32 word = span.first + 1; word < span.last; word++) {
				if (row[word] != ~uint64(0))
					return false;
			}
			if (span.last != span.first && (row[span.last] & span.lastMask) != span.lastMask)
				return false;
		}
		return true;
	}

	// Marks the cells whose board pixels `frame` surely covers.
	void Cover(BRect frame)
	{
		int32 x0, x1, y0, y1;
		if (!Inside(std::ceil(frame.left) - fOriginX, std::floor(frame.right) - fOriginX, fLastX,
		        &x0, &x1)
		    || !Inside(std::ceil(frame.top) - fOriginY, std::floor(frame.bottom) - fOriginY, fLastY,
		        &y0, &y1))
			return;
		const Span span(x0, x1);
		// How many cells each word's part of the span holds, for the common
		// word none of whose cells was covered yet.
		const int32 firstCells = std::popcount(span.firstMask);
		const int32 lastCells = std::popcount(span.lastMask);
		// Clippings piled on a spot cover the same rows over and over.
		for (int32 y = NextOpen(y0); y <= y1; y = NextOpen(y + 1)) {
			uint64* row = &fBits[size_t(y) * size_t(fWordsPerRow)];
			int32 newlyCovered = 0;
			for (int32 word = span.first; word <= span.last; word++) {
				uint64 mask = ~uint64(0);
				int32 cells = 64;
				if (word == span.first) {
					mask = span.firstMask;
					cells = firstCells;
				} else if (word == span.last) {
					mask = span.lastMask;
					cells = lastCells;
				}
				// Most words are wholly new or wholly covered already;
				// counting bits is only needed for the rest.
				const uint64 fresh = mask & ~row[word];
				if (fresh == 0)
					continue;
				newlyCovered += fresh == mask ? cells : std::popcount(fresh);
				row[word] |= mask;
			}
			fRowUncovered[size_t(y)] -= newlyCovered;
			fUncovered -= newlyCovered;
			if (fRowUncovered[size_t(y)] == 0)
				fNextOpen[size_t(y)] = y + 1;
		}
	}

private:
	static constexpr int32 kCell = 1;

	// The first row from `y` on that is not wholly covered (fRows for none).
	// Covered rows link to a later row; each lookup shortens the links it
	// follows, so runs of covered rows are crossed in a step or two.
	int32 NextOpen(int32 y) const
	{
		while (fNextOpen[size_t(y)] != y) {
			const int32 next = fNextOpen[size_t(y)];
			fNextOpen[size_t(y)] = fNextOpen[size_t(next)];
			y = next;
		}
		return y;
	}
	// The board's pixels are counted in int32 cells; a larger board is only
	// looked at up to here.
	static constexpr double kMaxPixel = 1 << 20;

	// The words and the bits in the first and last of them that hold cells
	// x0..x1 of a row.
	struct Span {
		Span(int32 x0, int32 x1)
		    : first(x0 / 64),
		      last(x1 / 64),
		      firstMask(~uint64(0) << (x0 % 64)),
		      lastMask(~uint64(0) >> (63 - x1 % 64))
		{
			if (first == last) {
				firstMask &= lastMask;
				lastMask = firstMask;
			}
		}
		int32 first;
		int32 last;
		uint64 firstMask;
		uint64 lastMask;
	};

	static int32 LastPixel(float extent)
	{
		return std::isfinite(extent) && extent > 0
		    ? static_cast<int32>(std::min(std::ceil(double(extent)), kMaxPixel))
		    : 0;
	}

	// Clips the board's pixels first..last (inclusive) to the board
	// (0..lastPixel); false when nothing of them lies on it.
	static bool ClipToBoard(double* first, double* last, int32 lastPixel)
	{
		*first = std::max(*first, 0.0);
		*last = std::min(*last, double(lastPixel));
		return *first <= *last;
	}

	// The board's pixels first..last (inclusive) that lie on the board
	// (0..lastPixel), as an origin and the last pixel from it; an empty
	// range gives a one-pixel area and false.
	static bool Area(double first, double last, int32 lastPixel, int32* origin, int32* extent)
	{
		if (!ClipToBoard(&first, &last, lastPixel)) {
			*origin = 0;
			*extent = 0;
			return false;
		}
		*origin = static_cast<int32>(first);
		*extent = static_cast<int32>(last) - *origin;
		return true;
	}

	// The cells holding the board's pixels first..last (inclusive).
	static bool Touched(double first, double last, int32 lastPixel, int32* from, int32* to)
	{
		if (!ClipToBoard(&first, &last, lastPixel))
			return false;
		*from = static_cast<int32>(first) / kCell;
		*to = static_cast<int32>(last) / kCell;
		return true;
	}

	// The cells all of whose board pixels lie in first..last (inclusive).
	static bool Inside(double first, double last, int32 lastPixel, int32* from, int32* to)
	{
		if (!ClipToBoard(&first, &last, lastPixel))
			return false;
		const int32 a = static_cast<int32>(first);
		const int32 b = static_cast<int32>(last);
		// A cell starts inside when its first pixel does; it ends inside when
		// its last pixel does, or when the board ends inside it.
		*from = (a + kCell - 1) / kCell;
		*to = b == lastPixel ? b / kCell : (b + 1) / kCell - 1;
		return *from <= *to;
	}

	int32 fOriginX = 0; // the board pixel of the first column and row
	int32 fOriginY = 0;
	int32 fLastX = 0; // the last column and row, counted from the origin
	int32 fLastY = 0;
	int32 fColumns = 1;
	int32 fRows = 1;
	int32 fWordsPerRow = 1;
	std::vector<uint64> fBits;
	std::vector<int32> fRowUncovered; // cells of each row not yet covered
	mutable std::vector<int32> fNextOpen; // see NextOpen
	int64 fUncovered = 0;
};

// The clipping key at field `field` of the store, if that field is one: a
// key counts only with its own type and its index (below `total`) written as
// the program writes it.
bool ClippingKeyAt(const BMessage& prefs, int32 field, int32 total, ClippingKey* key)
{
	const char* name = nullptr;
	type_code type = 0;
	if (prefs.FindDataAt(field, &name, &type, &key->data, &key->size) != B_OK)
		return false;
	key->part = name[0];
	if (!(key->part == 'F' && type == B_RECT_TYPE && key->size == ssize_t(sizeof(BRect)))
	    && !(key->part == 'S' && type == B_STRING_TYPE)
	    && !(key->part == 'A' && type == B_MIME_TYPE))
		return false;
	return ParseIndex(name + 1, total, &key->index);
}

// Gathers one index's keys and hands the clipping they make to `out`: only
// indexes with both a frame and a text, the frame a number, make one.
class ClippingAssembler {
public:
	explicit ClippingAssembler(std::vector<CLFNView::SavedClipping>* out) : fOut(out) { }

	void Add(const ClippingKey& key)
	{
		switch (key.part) {
		case 'F':
			fFrame = key.data;
			break;
		case 'S':
			fSaved.text = static_cast<const char*>(key.data);
			break;
		default:
			fSaved.runs = key.data;
			fSaved.runsSize = key.size;
			break;
		}
	}

	void Finish()
	{
		if (fFrame != nullptr && fSaved.text != nullptr) {
			std::memcpy(&fSaved.frame, fFrame, sizeof(BRect));
			// A frame that is not a number cannot be shown or reached with
			// the mouse.
			const BRect& r = fSaved.frame;
			if (std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right)
			    && std::isfinite(r.bottom))
				fOut->push_back(fSaved);
		}
		fFrame = nullptr;
		fSaved = CLFNView::SavedClipping();
	}

private:
	std::vector<CLFNView::SavedClipping>* fOut;
	CLFNView::SavedClipping fSaved;
	const void* fFrame = nullptr;
};

} // namespace

// One walk over the store's fields, by field index over all types, finds
// every clipping's keys: a search by name for each key would cost more, and
// going by what the store holds rather than up to whatever "Total" claims
// makes a huge "Total" cost nothing.
//
// The program writes each clipping's keys together and in index order, so
// they are assembled as they come; false, with `clippings` emptied, on
// meeting a key of a lower index than the one before it.
bool CLFNView::ReadClippingsInOrder(
    const BMessage& prefs, int32 total, std::vector<SavedClipping>* clippings)
{
	const int32 fields = prefs.CountNames(B_ANY_TYPE);
	clippings->reserve(size_t(std::min(total, fields)));
	ClippingAssembler assembler(clippings);
	int32 current = -1;
	ClippingKey key;
	for (int32 field = 0; field < fields; field++) {
		if (!ClippingKeyAt(prefs, field, total, &key))
			continue;
		if (key.index != current) {
			if (key.index < current) {
				clippings->clear();
				return false;
			}
			if (current >= 0)
				assembler.Finish();
			current = key.index;
		}
		assembler.Add(key);
	}
	if (current >= 0)
		assembler.Finish();
	return true;
}

// The same for keys in any order: they are sorted by index first, keeping
// the store's order within an index.
void CLFNView::ReadClippingsAnyOrder(
    const BMessage& prefs, int32 total, std::vector<SavedClipping>* clippings)
{
	std::vector<ClippingKey> keys;
	ClippingKey key;
	for (int32 field = 0; field < prefs.CountNames(B_ANY_TYPE); field++) {
		if (ClippingKeyAt(prefs, field, total, &key))
			keys.push_back(key);
	}
	std::stable_sort(keys.begin(), keys.end(),
	    [](const ClippingKey& a, const ClippingKey& b) { return a.index < b.index; });
	ClippingAssembler assembler(clippings);
	for (size_t k = 0; k < keys.size(); k++) {
		if (k > 0 && keys[k].index != keys[k - 1].index)
			assembler.Finish();
		assembler.Add(keys[k]);
	}
	if (!keys.empty())
		assembler.Finish();
}

void CLFNView::ReadClippings(
    const BMessage& prefs, int32 total, std::vector<SavedClipping>* clippings)
{
	if (!ReadClippingsInOrder(prefs, total, clippings))
		ReadClippingsAnyOrder(prefs, total, clippings);
}

void CLFNView::RestoreView()
{
	std::unique_ptr<PendingRestore, PendingRestoreDeleter> pending(new PendingRestore);
	// The store read at start serves while the file is what it read.
	std::unique_ptr<TPreferences> read = std::move(fSettingsRead);
	if (read != nullptr && read->Current())
		pending->prefs = std::move(read);
	else
		pending->prefs = std::make_unique<TPreferences>(kClipfenSettingsName);
	TPreferences* prefs = pending->prefs.get();
	int32 total = 0;
	if (prefs->status != B_OK || prefs->FindInt32("Total", &total) != B_OK || total <= 0)
		return;
	// The board will show text; the desktop may load its fonts meanwhile.
	warm_up_fonts();

	std::vector<SavedClipping>& clippings = pending->clippings;
	ReadClippings(*prefs, total, &clippings);
	for (SavedClipping& saved : clippings)
		saved.number = nextNumber++;

	// The clippings that show are built now, so the board's first frame is
	// complete; those wholly covered by the ones above them wait until the
	// window has shown it. Nothing else reaches the board in between: the
	// window handles kFinishRestore before any input it receives.
	BRect reach = clippings.empty() ? BRect() : clippings.front().frame;
	for (const SavedClipping& saved : clippings)
		reach = reach | saved.frame;
	CoverGrid grid(Bounds(), reach);
	std::vector<bool> shows(clippings.size(), false);
	for (size_t i = clippings.size(); i-- > 0;) {
		// A hidden clipping covers only what is covered already.
		if (Window() == nullptr || !grid.Hidden(clippings[i].frame)) {
			shows[i] = true;
			grid.Cover(clippings[i].frame);
		}
	}
	pending->views.assign(clippings.size(), nullptr);
	const BFont font = ClippingFont();
	bool deferred = false;
	for (size_t i = 0; i < clippings.size(); i++) {
		if (!shows[i]) {
			deferred = true;
			continue;
		}
		CLFNTextView* clipping = BuildClipping(clippings[i], font);
		pending->views[i] = clipping;
		AddChild(clipping);
		clipList->AddItem(clipping);
	}
	if (!deferred)
		return;
	fPendingRestore = std::move(pending);
	if (Window()->PostMessage(kFinishRestore, this) != B_OK)
		FinishRestore();
}

void CLFNView::PostRestore(std::unique_ptr<TPreferences> settings)
{
	fSettingsRead = std::move(settings);
	fRestorePosted = Window() != nullptr && Window()->PostMessage(kRestoreBoard, this) == B_OK;
	if (!fRestorePosted)
		RestoreView();
}

bool CLFNView::RestoreIfPosted()
{
	if (!fRestorePosted)
		return false;
	fRestorePosted = false;
	RestoreView();
	return true;
}

void CLFNView::FinishRestore()
{
	RestoreIfPosted();
	if (fPendingRestore == nullptr)
		return;
	std::unique_ptr<PendingRestore, PendingRestoreDeleter> pending = std::move(fPendingRestore);
	const std::vector<SavedClipping>& clippings = pending->clippings;
	// The clippings left for later go in below the nearest built one above
	// them, so the stacking is the saved one; each run of them between two
	// built ones goes in at once. Those above hide them wholly, and nothing
	// has reached the board since they were found so, so the board already
	// shows what it will show with them: nothing is repainted.
	// A long run goes in a part at a time, while the views just made are
	// still in the processor's caches.
	constexpr size_t kPart = 128;
	const BFont font = ClippingFont();
	const std::vector<CLFNTextView*>& views = pending->views;
	std::vector<BView*> run;
	run.reserve(std::min(kPart, clippings.size()));
	BView* above = nullptr; // the built clipping the run goes in below
	size_t next = 0; // where the search for it goes on
	for (size_t i = 0; i < clippings.size(); i++) {
		if (views[i] != nullptr) {
			AddChildren(run.data(), int32(run.size()), views[i], true);
			run.clear();
			continue;
		}
		if (run.empty()) {
			next = std::max(next, i);
			while (next < views.size() && views[next] == nullptr)
				next++;
			above = next < views.size() ? views[next] : nullptr;
		}
		run.push_back(BuildClipping(clippings[i], font));
		if (run.size() == kPart) {
			AddChildren(run.data(), int32(run.size()), above, true);
			run.clear();
		}
	}
	AddChildren(run.data(), int32(run.size()), above, true);
	clipList->MakeEmpty();
	for (int32 i = 0; BView* child = ChildAt(i); i++)
		clipList->AddItem(child);
}

CLFNTextView* CLFNView::BuildClipping(const SavedClipping& saved, const BFont& font)
{
	// The view starts in its final font, so that the text is laid out once
	// (the text takes the view's font).
	CLFNTextView* clipping = MakeClipping(saved.frame, saved.number, font);
	clipping->SetText(saved.text, static_cast<int32>(std::strlen(saved.text)), nullptr);
	if (saved.runs != nullptr) {
		clipping->SetStylable(true);
		int32 runsSize = 0;
		text_run_array* runs = BTextView::UnflattenRunArray(
		    static_cast<const char*>(saved.runs), static_cast<int32>(saved.runsSize), &runsSize);
		if (runs != nullptr)
			clipping->SetRunArray(0, clipping->TextLength(), runs);
		std::free(runs);
		clipping->styled = true;
	}
	return clipping;
}

// Saving the clippings into the settings file: the board's destructor, and
// the clipping keys the close and the autosave add.
#include "CLFNView.h"

#include "CLFNTextView.h"

#include <Alert.h>
#include <CLFNApp.h>
#include <TPreferences.h>
#include <TextRunArray.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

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

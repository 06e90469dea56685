// Saving the clippings into the settings file: the snapshot of the clippings
// the saves take on the window's thread, the clipping keys they add (on the
// writer's thread for the autosave), and the board's destructor.
#include "CLFNView.h"

#include "CLFNTextView.h"

#include <Alert.h>
#include <CLFNApp.h>
#include <SettingsWriter.h>
#include <TPreferences.h>
#include <TextRunArray.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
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

std::atomic<void* (*)(size_t)> sTextAllocator = std::malloc;

// Adds the keys of one clipping; false when its text could not be copied.
bool AddClipping(TPreferences* prefs, int32 index, const ClippingRecord& clipping)
{
	// The stored string ends at the text's first zero byte, as a C string
	// read from the text does.
	const size_t length = std::strlen(clipping.text.Data());
	char* buffer = static_cast<char*>(sTextAllocator.load()(length + 1));
	if (buffer == nullptr)
		return false;
	std::memcpy(buffer, clipping.text.Data(), length + 1);

	prefs->SetRect(Key('F', index).c_str(), clipping.frame);
	prefs->SetString(Key('S', index).c_str(), buffer);
	std::free(buffer);

	if (clipping.runs != nullptr) {
		int32 flatSize = 0;
		void* flat = BTextView::FlattenRunArray(clipping.runs.get(), &flatSize);
		if (flat != nullptr)
			prefs->SetData(Key('A', index).c_str(), B_MIME_TYPE, flat, flatSize);
		std::free(flat);
	}
	return true;
}

void ShowOutOfMemory()
{
	BAlert* alert = new BAlert("", "Out of memory. while saving infomation!", "OK", nullptr,
	    nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	alert->Go();
}

// How many clippings are taken between two looks at the clock.
constexpr int32 kClippingsPerClockCheck = 64;

} // namespace

void set_clipping_text_allocator(void* (*allocator)(size_t))
{
	sTextAllocator = allocator != nullptr ? allocator : std::malloc;
}

bool CLFNView::TakeClippings(ClippingsSnapshot* snapshot, bigtime_t budget) const
{
	const int32 total = clipList->CountItems();
	const auto start = std::chrono::steady_clock::now();
	const auto limit = std::chrono::microseconds(budget);
	auto outOfTime = [&] {
		return budget != B_INFINITE_TIMEOUT && std::chrono::steady_clock::now() - start >= limit;
	};
	// A snapshot begun before the clippings changed starts again: its
	// records must all be of one state of the board. The records taken go
	// first, within the budget too (each holds a text's reference, and a
	// board of a million clippings has as many).
	if (snapshot->generation != fClippingsGeneration || snapshot->total != total
	    || snapshot->clippings.size() > size_t(total)) {
		snapshot->stale = !snapshot->clippings.empty();
		snapshot->generation = fClippingsGeneration;
		snapshot->total = total;
	}
	for (std::vector<ClippingRecord>& records = snapshot->clippings; snapshot->stale;) {
		const size_t keep
		    = records.size() - std::min(records.size(), size_t(kClippingsPerClockCheck) * 16);
		records.erase(records.begin() + ptrdiff_t(keep), records.end());
		snapshot->stale = !records.empty();
		if (snapshot->stale && outOfTime())
			return false;
	}
	// With room for a few more, so that a snapshot started again after a
	// drop keeps its records' memory rather than giving it back and
	// mapping it anew on this thread.
	if (snapshot->clippings.capacity() < size_t(total))
		snapshot->clippings.reserve(size_t(total) + size_t(total) / 16);
	const int32 first = int32(snapshot->clippings.size());
	for (int32 i = first; i < total; i++) {
		if (i > first && (i - first) % kClippingsPerClockCheck == 0 && outOfTime())
			return false;
		const CLFNTextView* clipping = clipping_at(this, i);
		ClippingRecord& record = snapshot->clippings.emplace_back();
		record.frame = clipping->Frame();
		record.text = clipping->ShareText();
		if (clipping->styled)
			record.runs.reset(clipping->RunArray(0, clipping->TextLength()));
	}
	return true;
}

bool CLFNView::AddClippingKeys(TPreferences* prefs, const std::vector<ClippingRecord>& clippings)
{
	bool copied = true;
	for (size_t i = 0; i < clippings.size() && copied; i++)
		copied = AddClipping(prefs, int32(i), clippings[i]);
	prefs->SetInt32("Total", int32(clippings.size()));
	return copied;
}

void CLFNView::AddClippingKeys(TPreferences* prefs)
{
	FinishRestore();
	ClippingsSnapshot snapshot;
	TakeClippings(&snapshot, B_INFINITE_TIMEOUT);
	AddClippingKeys(prefs, snapshot.clippings);
}

CLFNView::~CLFNView()
{
	// The clippings are children of the board, so the view's own destruction
	// that follows deletes them all in one pass. Removing them here one by
	// one from the bottom would shift the rest of the children each time,
	// which for thousands of clippings costs far more than saving them.
	// Clippings still waiting to be built are built first, so they are saved.
	FinishRestore();
	// The store below reads the file that a save under way is writing.
	SettingsWriter::Default().Wait(SettingsWriter::WaitingJob::Run);
	// As everywhere in the program, failing to allocate a small object ends
	// it; the alert below covers the text copies, the allocations that grow
	// with what the user dropped.
	// NOLINTNEXTLINE(bugprone-unhandled-exception-at-new)
	TPreferences* prefs = new TPreferences(kClipfenSettingsName);
	if (clipfen_settings().saveData) {
		ClippingsSnapshot snapshot;
		TakeClippings(&snapshot, B_INFINITE_TIMEOUT);
		if (!AddClippingKeys(prefs, snapshot.clippings))
			ShowOutOfMemory();
	} else {
		prefs->SetInt32("Total", 0);
	}
	delete clipList;
	clipList = nullptr;
	delete prefs;
	delete selfMessenger;
	selfMessenger = nullptr;
}

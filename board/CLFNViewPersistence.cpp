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
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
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
	TPreferences* prefs = new TPreferences(kClipfenSettingsName);
	int32 total = 0;
	if (clipfen_settings().saveData) {
		total = clipList->CountItems();
		for (int32 i = 0; clipList->ItemAt(i) != nullptr; i++) {
			if (!AddClipping(prefs, i, clipping_at(this, i))) {
				ShowOutOfMemory();
				break;
			}
		}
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
	const int32 total = clipList->CountItems();
	for (int32 i = 0; i < total; i++) {
		if (!AddClipping(prefs, i, clipping_at(this, i)))
			break;
	}
	prefs->SetInt32("Total", total);
}

void CLFNView::RestoreView()
{
	TPreferences* prefs = new TPreferences(kClipfenSettingsName);
	int32 total = 0;
	if (prefs->status == B_OK && prefs->FindInt32("Total", &total) == B_OK && total > 0) {
		// Only indexes whose "F" key exists can be restored, so the walk goes
		// over the store's own fields rather than up to whatever "Total"
		// claims: a huge "Total" costs nothing. The walk goes by field index
		// over all types, which is one step per field (asking for the i-th
		// field of one type would scan from the start each time).
		std::vector<int32> indexes;
		const char* name = nullptr;
		type_code type = 0;
		for (int32 i = 0; prefs->GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++) {
			if (type != B_RECT_TYPE || name[0] != 'F' || name[1] == '\0')
				continue;
			char* end = nullptr;
			const long index = std::strtol(name + 1, &end, 10);
			if (*end != '\0' || index < 0 || index >= total || Key('F', index) != name)
				continue;
			indexes.push_back(static_cast<int32>(index));
		}
		std::sort(indexes.begin(), indexes.end());
		for (int32 index : indexes)
			RestoreClipping(*prefs, index);
	}
	delete prefs;
}

bool CLFNView::RestoreClipping(const TPreferences& prefs, int32 index)
{
	BRect rect;
	const char* text = nullptr;
	if (prefs.FindRect(Key('F', index).c_str(), &rect) != B_OK
	    || prefs.FindString(Key('S', index).c_str(), &text) != B_OK)
		return false;
	// A frame that is not a number cannot be shown or reached with the mouse.
	if (!std::isfinite(rect.left) || !std::isfinite(rect.top) || !std::isfinite(rect.right)
	    || !std::isfinite(rect.bottom))
		return false;

	CLFNTextView* clipping = MakeClipping(rect);
	// The font goes on first, while the view is still empty, so that the text
	// is laid out once, in its final font (the text takes the view's font).
	BFont font(be_plain_font);
	font.SetSize(10);
	clipping->SetFontAndColor(&font, B_FONT_ALL, nullptr);
	clipping->SetText(text, static_cast<int32>(std::strlen(text)), nullptr);

	const void* flat = nullptr;
	ssize_t flatSize = 0;
	if (prefs.FindData(Key('A', index).c_str(), B_MIME_TYPE, &flat, &flatSize) == B_OK) {
		clipping->SetStylable(true);
		int32 runsSize = 0;
		text_run_array* runs = BTextView::UnflattenRunArray(
		    static_cast<const char*>(flat), static_cast<int32>(flatSize), &runsSize);
		if (runs != nullptr)
			clipping->SetRunArray(0, clipping->TextLength(), runs);
		std::free(runs);
		clipping->styled = true;
	}

	AddChild(clipping);
	clipList->AddItem(clipping);
	return true;
}

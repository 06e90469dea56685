// Reading the clipping keys of the settings file into the list of saved
// clippings the restore builds from.
#include "CLFNView.h"

#include <Message.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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
// below `total`, written without sign, blanks or leading zeros, as the save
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

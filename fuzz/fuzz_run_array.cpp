// Style runs from outside: arbitrary bytes read as a flattened run array and
// as an in-memory text_run_array that arrived in a drop. Whatever is accepted
// must satisfy the array invariants, flatten and read back unchanged, and
// style a text view without harm. The first input byte picks the length of
// the text being styled.
#include <HeadlessDesktop.h>
#include <TextView.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

const char kText[] = "Clipfen board\nsecond line \xc3\xa9 \xf0\x9f\x98\x80 with a long word "
                     "abcdefghijklmnopqrstuvwxyz\n\nend";

// The invariants of an array the kit hands on: runs start at 0 and increase,
// sizes are sane, names end inside their arrays.
void CheckSane(const text_run_array* runs, int32 textLength)
{
	Check(runs->count >= 1 && runs->count <= kMaxRunCount);
	Check(runs->runs[0].offset == 0);
	for (int32 i = 0; i < runs->count; i++) {
		const text_run& run = runs->runs[i];
		if (i > 0) {
			Check(run.offset > runs->runs[i - 1].offset);
			Check(textLength < 0 || run.offset < textLength);
		}
		const float size = run.font.Size();
		Check(std::isfinite(size) && size >= kMinFontSize && size <= kMaxFontSize);
		Check((run.font.Face() & ~B_ALL_FACES) == 0 && run.font.Face() != 0);
		font_family family;
		font_style style;
		run.font.GetFamilyAndStyle(&family, &style);
		Check(memchr(family, 0, sizeof(family)) != nullptr);
		Check(memchr(style, 0, sizeof(style)) != nullptr);
	}
}

void CheckRoundTrip(const text_run_array* runs)
{
	int32 flatSize = 0;
	char* flat = BTextView::FlattenRunArray(runs, &flatSize);
	Check(flat != nullptr);
	int32 size = 0;
	text_run_array* back = BTextView::UnflattenRunArray(flat, flatSize, &size);
	Check(back != nullptr && back->count == runs->count);
	Check(size_t(size) == RunArraySize(back->count));
	for (int32 i = 0; i < runs->count; i++) {
		Check(back->runs[i].offset == runs->runs[i].offset);
		Check(back->runs[i].font == runs->runs[i].font);
		Check(back->runs[i].color == runs->runs[i].color);
	}
	free(back);
	free(flat);
}

BTextView* View()
{
	static BTextView* view = [] {
		auto* made = new BTextView(
		    BRect(0, 0, 149, 99), "fuzz", BRect(2, 2, 1000, 98), B_FOLLOW_NONE, B_WILL_DRAW);
		made->SetStylable(true);
		return made;
	}();
	return view;
}

void StyleView(int32 textLength, const text_run_array* runs)
{
	BTextView* view = View();
	view->SetText(kText, textLength);
	view->SetRunArray(0, view->TextLength(), runs);
	int32 size = 0;
	text_run_array* back = view->RunArray(0, view->TextLength(), &size);
	Check(back != nullptr && size_t(size) == RunArraySize(back->count));
	CheckSane(back, std::max<int32>(view->TextLength(), 1));
	free(back);
	Check(view->TextHeight(0, view->TextLength()) >= 1);
	Check(view->LineWidth(0) >= 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	setenv("QT_QPA_PLATFORM", "offscreen", 1);
	static HeadlessDesktop* desktop = new HeadlessDesktop;
	Desktop::Install(desktop);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const int32 textLength = int32(data[0] % sizeof(kText));
	const char* bytes = reinterpret_cast<const char*>(data + 1);
	const size_t length = size - 1;

	int32 arraySize = 0;
	if (text_run_array* runs = BTextView::UnflattenRunArray(bytes, int32(length), &arraySize)) {
		Check(size_t(arraySize) == RunArraySize(runs->count));
		CheckSane(runs, -1);
		CheckRoundTrip(runs);
		StyleView(textLength, runs);
		free(runs);
	}

	text_run_array* sane = nullptr;
	if (validate_run_array(bytes, length, textLength, &sane)) {
		CheckSane(sane, textLength > 0 ? textLength : -1);
		CheckRoundTrip(sane);
		StyleView(textLength, sane);
		free(sane);
	} else {
		Check(sane == nullptr);
	}

	// SetRunArray itself clamps what it is given, trusting only the count;
	// hand it the raw bytes when they hold that many runs.
	int32 count = 0;
	if (length >= sizeof(count)) {
		memcpy(&count, bytes, sizeof(count));
		const size_t needed = RunArraySize(count);
		if (needed != 0 && needed <= length) {
			std::vector<text_run_array*> aligned(1);
			aligned[0] = static_cast<text_run_array*>(malloc(needed));
			memcpy(aligned[0], bytes, needed);
			StyleView(textLength, aligned[0]);
			free(aligned[0]);
		}
	}
	return 0;
}

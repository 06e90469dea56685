// Style runs of a text: text_run_array in memory, its checks and its
// flattened form.
//
// Model: a text_run_array is self-contained bytes with no pointers (a run's
// font is a plain BFont value), so a copy of it inside a message is valid in
// any thread or process. Arrays are allocated with malloc and released by
// their receiver with free: offsetof(text_run_array, runs) + count *
// sizeof(text_run) bytes (RunArraySize). Everything here is a pure function of
// its arguments and safe on any thread.
//
// A run array from outside (a drop, a file, another program) is never used as
// it is: validate_run_array copies it into a fresh, sanitized array, and
// unflatten_run_array reads the flattened form (docs/run-array-format.md)
// checking every byte. The rules both apply, in this order:
//   - refused (no array): a count below 1 or larger than the bytes hold or
//     than kMaxRunCount, an offset below the previous run's offset, a family
//     or style name without its terminating zero inside its array;
//   - clamped: the first run starts at 0; runs starting at or beyond the text
//     length (when one is given) are dropped, keeping at least one; of runs
//     with equal offsets the last one is kept; a size that is not a number
//     becomes kDefaultFontSize, others are clamped into [kMinFontSize,
//     kMaxFontSize]; unknown face bits are cleared (no bit left means
//     B_REGULAR_FACE); shear into [45, 135] (90 when not a number), rotation
//     into (-360, 360) (0 when not a number), false-bold width into [0, 10];
//     bytes after a name's terminating zero are zeroed.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <SupportDefs.h>

#include <cstddef>

struct text_run {
	int32 offset;
	BFont font;
	rgb_color color;
};

struct text_run_array {
	int32 count;
	text_run runs[1];
};

static_assert(sizeof(text_run) == 160, "text_run has no padding");
static_assert(offsetof(text_run_array, runs) == 4, "runs follow the count");

// The most runs an array may hold (one per byte of a 16 MiB text is plenty).
constexpr int32 kMaxRunCount = 1 << 24;

// Bytes of an array of `count` runs; 0 when count is out of range.
size_t RunArraySize(int32 count);

// A zeroed array of `count` runs (1 to kMaxRunCount) with `count` set, or
// null; `outSize` receives its byte size.
text_run_array* alloc_run_array(int32 count, int32* outSize = nullptr);

// Checks and copies an in-memory run array of `size` bytes that came from
// outside. `textLength` is the length of the text the runs will style, or -1
// when unknown (no run is then dropped for its offset). On success stores a
// new malloc'ed array in *sanitizedOut (the caller frees it) and returns true.
bool validate_run_array(
    const void* bytes, size_t size, int32 textLength, text_run_array** sanitizedOut);

// Applies the clamping rules to one font in place.
void sanitize_run_font(BFont* font);

// The flattened form: a new malloc'ed buffer and its size, or null.
char* flatten_run_array(const text_run_array* runs, int32* outSize);
// Reads exactly `size` bytes; null on any malformed input. `outSize` receives
// the in-memory array's byte size.
text_run_array* unflatten_run_array(const char* data, size_t size, int32* outSize);
// The length of the flattened array at `data` as its header states it, after
// checking the magic and version in the first bytes; 0 when they do not match.
// Used by the size-less unflatten, which must trust it.
size_t flattened_run_array_length(const char* data);

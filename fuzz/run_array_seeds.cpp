// Writes the seed corpus of fuzz_run_array into the directory given as the
// argument: flattened and in-memory run arrays, each after the byte that
// picks the styled text's length.
#include <TextView.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Write(const std::string& directory, const char* name, const void* bytes, size_t size)
{
	const std::string path = directory + "/" + name;
	FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	// The fuzzer takes this byte modulo the size of its text, which is longer than 40 bytes, so 40
	// bytes get styled and the sample offsets 0, 7 and 14 all fall inside.
	const char lengthPicker = 40;
	bool written
	    = std::fwrite(&lengthPicker, 1, 1, file) == 1 && std::fwrite(bytes, 1, size, file) == size;
	return std::fclose(file) == 0 && written;
}

// The caller releases the array with free. Offsets start at 0 and rise by 7, as the fuzzer's
// checks demand; run 2, for example, has offset 14, size 17, the regular face and red 120.
text_run_array* Sample(int32 count)
{
	text_run_array* runs = BTextView::AllocRunArray(count);
	for (int32 i = 0; i < count; i++) {
		BFont font(be_plain_font);
		font.SetSize(10.0f + float(i) * 3.5f);
		font.SetFace(i % 2 == 0 ? B_REGULAR_FACE : uint16(B_BOLD_FACE | B_ITALIC_FACE));
		runs->runs[i] = text_run {i * 7, font, make_color(uint8(i * 60), 0, 128)};
	}
	return runs;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
		return 2;
	}
	const std::string directory = argv[1];
	bool ok = true;
	const char* names[][2] = {{"flat-one", "memory-one"}, {"flat-three", "memory-three"}};
	const int32 counts[] = {1, 3};
	for (int i = 0; i < 2; i++) {
		text_run_array* runs = Sample(counts[i]);
		int32 flatSize = 0;
		char* flat = BTextView::FlattenRunArray(runs, &flatSize);
		ok = ok && flat != nullptr && Write(directory, names[i][0], flat, size_t(flatSize));
		// This seed is the array's raw memory, so it suits only a fuzzer built with the same
		// struct layout.
		ok = ok && Write(directory, names[i][1], runs, RunArraySize(counts[i]));
		// Reached after a failed write too: a false ok skips later writes, not the freeing.
		free(flat);
		free(runs);
	}
	return ok ? 0 : 1;
}

// Writes a settings file holding COUNT clippings of BYTES bytes of text each,
// as the program itself would have saved them, for the start-up benchmark.
//
// Usage: startup_make_settings FILE COUNT BYTES [LEFT]
// LEFT (default 0) moves every clipping right by that many pixels: at 1000
// they all lie outside the board's default window, so a start restores them
// without drawing any.
#include <DataIO.h>
#include <Message.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

int main(int argc, char** argv)
{
	if (argc != 4 && argc != 5) {
		std::fprintf(stderr, "usage: startup_make_settings FILE COUNT BYTES [LEFT]\n");
		return 2;
	}
	const long count = std::strtol(argv[2], nullptr, 10);
	const long bytes = std::strtol(argv[3], nullptr, 10);
	const float shift = argc == 5 ? std::strtof(argv[4], nullptr) : 0;
	std::mt19937 random(7);
	std::uniform_int_distribution<int> letter('a', 'z');
	std::uniform_int_distribution<int> x(0, 50);
	std::uniform_int_distribution<int> y(0, 200);

	BMessage settings('pref');
	for (long i = 0; i < count; i++) {
		std::string text;
		for (long b = 0; b < bytes; b++)
			text += (b % 8 == 7) ? ' ' : char(letter(random));
		const float left = float(x(random)) + shift;
		const float top = float(y(random));
		const std::string index = std::to_string(i);
		settings.AddRect(("F" + index).c_str(), BRect(left, top, left + 149, top + 99));
		settings.AddString(("S" + index).c_str(), text.c_str());
	}
	settings.AddInt32("Total", int32(count));

	BMallocIO flat;
	if (settings.Flatten(&flat) != B_OK) {
		std::fprintf(stderr, "startup_make_settings: cannot flatten\n");
		return 1;
	}
	FILE* out = std::fopen(argv[1], "wb");
	if (out == nullptr
	    || std::fwrite(flat.Buffer(), 1, flat.BufferLength(), out) != flat.BufferLength()
	    || std::fclose(out) != 0) {
		std::fprintf(stderr, "startup_make_settings: cannot write %s\n", argv[1]);
		return 1;
	}
	return 0;
}

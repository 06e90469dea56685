// The binary: the program on the real desktop.
#include "ClipfenMain.h"

#include <QtDesktop.h>

#include <utility>

int main(int argc, char** argv)
{
	TPreferencesReadAhead settings = clipfen_read_ahead();
	QtDesktop desktop(argc, argv);
	return clipfen_main(std::move(settings));
}

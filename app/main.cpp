// The binary: the program on the real desktop.
#include "ClipfenMain.h"

#include <QtDesktop.h>

int main(int argc, char** argv)
{
	clipfen_read_ahead();
	QtDesktop desktop(argc, argv);
	return clipfen_main();
}

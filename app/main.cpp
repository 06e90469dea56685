// The binary: the program on the real desktop.
#include "ClipfenMain.h"
#include "CommandLine.h"

#include <QtDesktop.h>

#include <optional>
#include <utility>

int main(int argc, char** argv)
{
	if (std::optional<int> status = clipfen_command_line(argc, argv))
		return *status;
	TPreferencesReadAhead settings = clipfen_read_ahead();
	QtDesktop desktop(argc, argv);
	return clipfen_main(std::move(settings));
}

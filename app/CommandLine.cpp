/*
 * Answers --help and --version, rejects other arguments with the usage, and lets the board start
 * when there are none.
 */
#include "CommandLine.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage = "usage: clipfen [--help | --version]\n"
                               "\n"
                               "Without options, opens the clipping board.\n"
                               "  --help     print this help and exit\n"
                               "  --version  print the version and exit\n";

} // namespace

std::optional<int> clipfen_command_line(int argc, const char* const* argv)
{
	if (argc <= 1)
		return std::nullopt;
	const char* option = argv[1];
	if (argc == 2 && (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0)) {
		fputs(kUsage, stdout);
		// Buffered output may fail only when flushed, for example on a full disk, so the flush
		// decides the exit status.
		return fflush(stdout) == 0 ? 0 : 1;
	}
	if (argc == 2 && strcmp(option, "--version") == 0) {
		printf("Clipfen %s\n", CLIPFEN_VERSION);
		return fflush(stdout) == 0 ? 0 : 1;
	}
	// With several arguments the second is named: `clipfen --help x` reports x.
	fprintf(stderr, "clipfen: unknown option or argument '%s'\n", argc == 2 ? option : argv[2]);
	fputs(kUsage, stderr);
	return 2;
}

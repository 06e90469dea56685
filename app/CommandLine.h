// The binary's command line: --help and --version answer and end the process
// before the desktop, the settings or the single-instance check are touched.
#pragma once

#include <optional>

// Handles the options the binary knows. Returns the exit status when the
// process is to end here (0 after --help or --version, 2 after a usage error,
// with the usage on stderr), and nothing when the board is to start, which
// is the case only without arguments.
std::optional<int> clipfen_command_line(int argc, const char* const* argv);

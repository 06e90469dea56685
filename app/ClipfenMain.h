// The program's entry, shared by the binary and the program tests: makes the
// application, runs it until it quits and returns the exit status (1).
#pragma once

#include <TPreferences.h>

// `settings`, when started, is the read of the settings file the application
// takes instead of reading the file itself.
int clipfen_main(TPreferencesReadAhead settings = TPreferencesReadAhead());

// Starts reading the settings file on another thread and, when there is a
// settings file, tells the desktop that text will be drawn soon. The binary
// calls it before it sets up the desktop, so that the two overlap, and hands
// the read to clipfen_main.
TPreferencesReadAhead clipfen_read_ahead();

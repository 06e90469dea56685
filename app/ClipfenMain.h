// The program's entry, shared by the binary and the program tests: makes the
// application, runs it until it quits and returns the exit status (1).
#pragma once

int clipfen_main();

// Starts reading the settings file on another thread, which the application
// then takes instead of reading it itself, and, when there is a settings
// file, tells the desktop that text will be drawn soon. The binary calls it
// before it sets up the desktop, so that the two overlap.
void clipfen_read_ahead();

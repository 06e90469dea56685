// The program's entry, shared by the binary and the program tests: makes the
// application, runs it until it quits and returns the exit status (1).
#pragma once

int clipfen_main();

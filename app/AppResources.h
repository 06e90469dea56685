// The application's resources (signature, type, launch flags, version,
// icons), built into the executable as a table.
#pragma once

#include <Resources.h>

// The table, registered with the kit on first use.
const app_resources& clipfen_resources();

// Registers the table and returns the signature, for the application's
// constructor.
const char* register_clipfen_resources();

// The system beep. Qt has none: on X11 the display's bell rings (through the
// xcb connection Qt already holds, when the xcb headers were found at build
// time); elsewhere, as on Wayland, a BEL goes to standard error, which a
// terminal turns into its bell. Qt's thread only.
#pragma once

void SystemBeep();

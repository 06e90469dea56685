// The system beep, sounded by the installed desktop.
#pragma once

#include <SupportDefs.h>

status_t beep();

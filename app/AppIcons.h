// The application's icons, as RGBA8 pixel tables.
#pragma once

#include <SupportDefs.h>

#include <array>

extern const std::array<uint8, 32 * 32 * 4> kLargeIcon;
extern const std::array<uint8, 16 * 16 * 4> kMiniIcon;

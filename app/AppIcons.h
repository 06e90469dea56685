// The application's icons, as RGBA8 pixel tables.
#pragma once

#include <SupportDefs.h>

#include <array>
#include <cstddef>

extern const std::array<uint8, std::size_t(32) * 32 * 4> kLargeIcon;
extern const std::array<uint8, std::size_t(16) * 16 * 4> kMiniIcon;

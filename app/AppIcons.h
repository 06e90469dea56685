// The application's icons, as RGBA8 pixel tables (rows top to bottom). The
// build makes them from packaging/icons (clipfen-icon-table), so the window
// and task-bar icon is the picture the launcher shows.
#pragma once

#include <SupportDefs.h>

#include <array>
#include <cstddef>

extern const std::array<uint8, std::size_t(32) * 32 * 4> kLargeIcon;
extern const std::array<uint8, std::size_t(16) * 16 * 4> kMiniIcon;

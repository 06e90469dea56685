// Basic integer types, status codes and small helpers shared by every kit.
//
// The kit follows the platform's conventions: fallible operations return a
// status_t, B_OK (0) on success and a negative error code otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include <Errors.h>

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;

using status_t = int32;
using bigtime_t = int64;
using type_code = uint32;
using perform_code = uint32;
using thread_id = int32;
using team_id = int32;
using port_id = int32;

using uchar = unsigned char;

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Four-character codes as the platform writes them ('pref'): first character in
// the high byte. Multi-character literals are implementation-defined in C++, so
// the kit builds them with this helper where a constant must be portable.
constexpr uint32 FourCC(char a, char b, char c, char d)
{
	return (uint32(uint8(a)) << 24) | (uint32(uint8(b)) << 16) | (uint32(uint8(c)) << 8)
	    | uint32(uint8(d));
}

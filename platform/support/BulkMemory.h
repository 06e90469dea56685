// Kit-private: memory for a large block that is filled at once and given back
// as a whole, such as the items of a message read from a big file.
#pragma once

#include <cstddef>

// A block of `size` bytes in a mapping of its own, laid on huge pages where
// the system offers them (2 MiB on x86-64), so that filling it costs a page
// fault per huge page instead of one per 4 KiB page. The bytes start as
// zeros. Null when no memory is to be had.
void* bulk_allocate(size_t size);

// Gives back a block from bulk_allocate of that size; null does nothing.
void bulk_free(void* block, size_t size);

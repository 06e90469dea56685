#include "BulkMemory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

size_t PageSize()
{
	static const size_t size = [] {
		const long page = sysconf(_SC_PAGESIZE);
		return page > 0 ? size_t(page) : size_t(4096);
	}();
	return size;
}

size_t Rounded(size_t size, size_t unit)
{
	return (size + unit - 1) / unit * unit;
}

} // namespace

void* bulk_allocate(size_t size)
{
	if (size == 0 || size > SIZE_MAX / 2)
		return nullptr;
	const size_t length = Rounded(size, PageSize());
	if (length < kHugePage) {
		void* block
		    = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
		return block == MAP_FAILED ? nullptr : block;
	}
	// Mapped with a huge page's room to spare, so that the block can start
	// on a huge-page boundary; what lies before and after it goes back.
	void* mapped = mmap(
	    nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (mapped == MAP_FAILED)
		return nullptr;
	const uintptr_t first = reinterpret_cast<uintptr_t>(mapped);
	const uintptr_t start = Rounded(first, kHugePage);
	const size_t before = start - first;
	if (before > 0)
		munmap(mapped, before);
	munmap(reinterpret_cast<void*>(start + length), kHugePage - before);
	void* block = reinterpret_cast<void*>(start);
#ifdef MADV_HUGEPAGE
	// Advice only: where the system has no huge pages to give, or keeps them
	// off, the block is filled page by page as usual.
	madvise(block, length, MADV_HUGEPAGE);
#endif
	return block;
}

void bulk_free(void* block, size_t size)
{
	if (block != nullptr && size > 0)
		munmap(block, Rounded(size, PageSize()));
}

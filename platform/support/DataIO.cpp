/*
 * Implements the stream classes in layers. ReadExactly and WriteExactly loop over the virtual Read
 * and Write; BPositionIO builds those two from Position, ReadAt or WriteAt, and Seek, so the
 * in-memory streams supply only positioned access. ReadAt and WriteAt leave the stream position
 * alone; sequential calls advance it by the bytes really moved. Both in-memory classes share
 * SeekTarget for position arithmetic and clamp each transfer to what the result type can report.
 */
#include <DataIO.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Largest byte count a single call reports, so that it fits the ssize_t result.
constexpr size_t kMaxTransfer = static_cast<size_t>(SSIZE_MAX);

// The new position for Seek, or a negative status when it would be negative or
// overflow.
off_t SeekTarget(off_t current, off_t end, off_t position, uint32 seekMode)
{
	// With a current position of 10, SEEK_CUR and -4 give 6, while -11 would give -1 and is
	// refused.
	off_t base;
	switch (seekMode) {
	case SEEK_SET:
		base = 0;
		break;
	case SEEK_CUR:
		base = current;
		break;
	case SEEK_END:
		base = end;
		break;
	default:
		return B_BAD_VALUE;
	}
	off_t target;
	if (__builtin_add_overflow(base, position, &target) || target < 0)
		return B_BAD_VALUE;
	return target;
}

} // namespace

// #pragma mark - BDataIO

BDataIO::~BDataIO() = default;

// The defaults refuse, so a stream that works in one direction needs to override only that one.
ssize_t BDataIO::Read(void*, size_t)
{
	return B_NOT_SUPPORTED;
}

ssize_t BDataIO::Write(const void*, size_t)
{
	return B_NOT_SUPPORTED;
}

// Short reads are normal and just continue the loop. Asked for 10 bytes with reads giving 4, 4 and
// 0, it returns B_IO_ERROR and sets *bytesRead to 8. A size of 0 gives B_OK without calling Read.
status_t BDataIO::ReadExactly(void* buffer, size_t size, size_t* bytesRead)
{
	char* out = static_cast<char*>(buffer);
	size_t done = 0;
	status_t result = B_OK;
	while (done < size) {
		ssize_t moved = Read(out + done, size - done);
		if (moved < 0) {
			result = static_cast<status_t>(moved);
			break;
		}
		if (moved == 0) {
			result = B_IO_ERROR;
			break;
		}
		done += static_cast<size_t>(moved);
	}
	// Set on failure as well, so the caller can tell how much of the buffer was filled.
	if (bytesRead != nullptr)
		*bytesRead = done;
	return result;
}

status_t BDataIO::WriteExactly(const void* buffer, size_t size, size_t* bytesWritten)
{
	const char* in = static_cast<const char*>(buffer);
	size_t done = 0;
	status_t result = B_OK;
	while (done < size) {
		ssize_t moved = Write(in + done, size - done);
		if (moved < 0) {
			result = static_cast<status_t>(moved);
			break;
		}
		// A full BMemoryIO answers 0 rather than an error; without this test the loop would never
		// end.
		if (moved == 0) {
			result = B_IO_ERROR;
			break;
		}
		done += static_cast<size_t>(moved);
	}
	if (bytesWritten != nullptr)
		*bytesWritten = done;
	return result;
}

// Nothing is buffered at this level, so there is nothing to do.
status_t BDataIO::Flush()
{
	return B_OK;
}

// #pragma mark - BPositionIO

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	// A negative position is a status from the subclass and is passed on unchanged.
	off_t position = Position();
	if (position < 0)
		return static_cast<ssize_t>(position);
	ssize_t moved = ReadAt(position, buffer, size);
	if (moved > 0)
		Seek(position + moved, SEEK_SET);
	return moved;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return static_cast<ssize_t>(position);
	ssize_t moved = WriteAt(position, buffer, size);
	// Errors and zero-byte writes leave the position where it was.
	if (moved > 0)
		Seek(position + moved, SEEK_SET);
	return moved;
}

status_t BPositionIO::SetSize(off_t)
{
	return B_NOT_SUPPORTED;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// Seeking is the only generic way to learn the end; the position is put
	// back, so the stream looks unchanged to the caller.
	auto* self = const_cast<BPositionIO*>(this);
	off_t position = Position();
	if (position < 0)
		return static_cast<status_t>(position);
	off_t end = self->Seek(0, SEEK_END);
	// Put back before `end` is checked, so a failed seek to the end also passes through the
	// restore.
	self->Seek(position, SEEK_SET);
	if (end < 0)
		return static_cast<status_t>(end);
	*size = end;
	return B_OK;
}

// #pragma mark - BMemoryIO

BMemoryIO::BMemoryIO(void* data, size_t length)
    : fData(static_cast<char*>(data)), fLength(length), fCapacity(length), fReadOnly(false)
{
}

// The cast only lets both constructors share fData; fReadOnly makes WriteAt and SetSize refuse,
// which keeps the const data unwritten.
BMemoryIO::BMemoryIO(const void* data, size_t length)
    : fData(const_cast<char*>(static_cast<const char*>(data))),
      fLength(length),
      fCapacity(length),
      fReadOnly(true)
{
}

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	// Tested first, so a null buffer is accepted when nothing is asked for.
	if (size == 0)
		return 0;
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	// Also keeps the subtraction below from wrapping round. With a length of 10, position 7 and
	// size 8, the count becomes 3.
	if (static_cast<uint64>(position) >= fLength)
		return 0;
	size_t start = static_cast<size_t>(position);
	size_t count = std::min({size, fLength - start, kMaxTransfer});
	if (count > 0)
		std::memcpy(buffer, fData + start, count);
	return static_cast<ssize_t>(count);
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	// Comes before the size test, so even an empty write to read-only data is refused.
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size == 0)
		return 0;
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	// The bound is the capacity, not the length: after SetSize has shortened the stream, writes
	// may extend it again up to the whole buffer.
	if (static_cast<uint64>(position) >= fCapacity)
		return 0;
	size_t start = static_cast<size_t>(position);
	size_t count = std::min({size, fCapacity - start, kMaxTransfer});
	if (count > 0)
		std::memcpy(fData + start, buffer, count);
	// Writing inside the current data must not shorten it, hence the maximum.
	fLength = std::max(fLength, start + count);
	return static_cast<ssize_t>(count);
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	// SEEK_END counts from the current length, not the capacity. A refused seek leaves the
	// position unchanged.
	off_t target = SeekTarget(fPosition, static_cast<off_t>(fLength), position, seekMode);
	if (target >= 0)
		fPosition = target;
	return target;
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || static_cast<uint64>(size) > fCapacity)
		return B_BAD_VALUE;
	// Moves only the logical end; the buffer's bytes and the position stay as they are.
	fLength = static_cast<size_t>(size);
	return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = static_cast<off_t>(fLength);
	return B_OK;
}

// #pragma mark - BMallocIO

BMallocIO::BMallocIO() = default;

BMallocIO::~BMallocIO() = default;

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (size == 0)
		return 0;
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	if (static_cast<uint64>(position) >= fData.size())
		return 0;
	size_t start = static_cast<size_t>(position);
	size_t count = std::min({size, fData.size() - start, kMaxTransfer});
	if (count > 0)
		std::memcpy(buffer, fData.data() + start, count);
	return static_cast<ssize_t>(count);
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (size == 0)
		return 0;
	if (position < 0 || buffer == nullptr)
		return B_BAD_VALUE;
	size_t count = std::min(size, kMaxTransfer);
	size_t start = static_cast<size_t>(position);
	size_t end;
	// The max_size test must precede the resize, which would otherwise throw std::length_error,
	// and the handler below catches only std::bad_alloc.
	if (__builtin_add_overflow(start, count, &end) || end > fData.max_size())
		return B_NO_MEMORY;
	try {
		// Growing by resize keeps std::vector's geometric growth, so many small
		// writes at the end stay linear overall; a gap before `position` reads
		// as zeros.
		if (end > fData.size())
			fData.resize(end);
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	// fData.data() is taken after the resize, which may have moved the storage. With 5 bytes held,
	// writing 4 at position 8 makes the size 12 and leaves bytes 5 to 7 zero.
	if (count > 0)
		std::memcpy(fData.data() + start, buffer, count);
	return static_cast<ssize_t>(count);
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = SeekTarget(fPosition, static_cast<off_t>(fData.size()), position, seekMode);
	if (target >= 0)
		fPosition = target;
	return target;
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	// As in WriteAt, keeps resize from throwing std::length_error. Growing adds zeros; the
	// position is not adjusted.
	if (size < 0 || static_cast<uint64>(size) > fData.max_size())
		return B_BAD_VALUE;
	try {
		fData.resize(static_cast<size_t>(size));
	} catch (const std::bad_alloc&) {
		return B_NO_MEMORY;
	}
	return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = static_cast<off_t>(fData.size());
	return B_OK;
}

// The pointer holds only until a write or SetSize makes the vector reallocate.
const void* BMallocIO::Buffer() const
{
	return fData.data();
}

size_t BMallocIO::BufferLength() const
{
	return fData.size();
}

// Byte streams: the base class defaults, the exact-transfer loops and the two
// in-memory streams.
#include <DataIO.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Moves at most `step` bytes per call and ends after `limit` bytes.
class ShortIO : public BDataIO {
public:
	ShortIO(size_t step, size_t limit) : fStep(step), fLimit(limit) { }
	ssize_t Read(void* buffer, size_t size) override
	{
		// The smallest of the three bounds wins. Reads and writes share fMoved, so the limit
		// covers both together, and the subtraction cannot wrap because no move exceeds what is
		// left. At the limit the count is 0, which ends the stream.
		size_t count = std::min({size, fStep, fLimit - fMoved});
		std::memset(buffer, 'r', count);
		fMoved += count;
		return static_cast<ssize_t>(count);
	}
	ssize_t Write(const void*, size_t size) override
	{
		size_t count = std::min({size, fStep, fLimit - fMoved});
		fMoved += count;
		return static_cast<ssize_t>(count);
	}

private:
	size_t fStep;
	size_t fLimit;
	size_t fMoved = 0;
};

TEST(DataIOTest, BaseStreamSupportsNothing)
{
	BDataIO stream;
	char byte = 0;
	EXPECT_EQ(stream.Read(&byte, 1), B_NOT_SUPPORTED);
	EXPECT_EQ(stream.Write(&byte, 1), B_NOT_SUPPORTED);
	// Starts nonzero so that the check for 0 proves the failed call stored a count.
	size_t moved = 5;
	EXPECT_EQ(stream.ReadExactly(&byte, 1, &moved), B_NOT_SUPPORTED);
	EXPECT_EQ(moved, 0u);
}

TEST(DataIOTest, ExactTransfersLoopOverShortMovesAndReportEarlyEnds)
{
	char buffer[10];
	size_t moved = 0;
	// Each 10-byte transfer takes moves of 3, 3, 3 and 1; the limit of 100 leaves room for both.
	ShortIO enough(3, 100);
	EXPECT_EQ(enough.ReadExactly(buffer, sizeof(buffer), &moved), B_OK);
	EXPECT_EQ(moved, sizeof(buffer));
	EXPECT_EQ(enough.WriteExactly(buffer, sizeof(buffer), &moved), B_OK);
	EXPECT_EQ(moved, sizeof(buffer));

	// Moves of 3, 3 and 1 reach the limit, then a move of 0 ends the loop. The partial count is
	// still reported with the error.
	ShortIO tooShort(3, 7);
	EXPECT_EQ(tooShort.ReadExactly(buffer, sizeof(buffer), &moved), B_IO_ERROR);
	EXPECT_EQ(moved, 7u);
	ShortIO full(4, 6);
	EXPECT_EQ(full.WriteExactly(buffer, sizeof(buffer), &moved), B_IO_ERROR);
	EXPECT_EQ(moved, 6u);
}

TEST(DataIOTest, MemoryIOStaysInsideItsBuffer)
{
	char storage[8] = "abcdefg";
	BMemoryIO stream(storage, sizeof(storage));
	char read[16] = {};
	// From offset 5 of 8, three bytes remain: 'f', 'g' and the terminating zero.
	EXPECT_EQ(stream.Seek(5, SEEK_SET), 5);
	EXPECT_EQ(stream.Read(read, sizeof(read)), 3);
	EXPECT_STREQ(read, "fg");
	EXPECT_EQ(stream.Read(read, sizeof(read)), 0);

	EXPECT_EQ(stream.Seek(-2, SEEK_END), 6);
	EXPECT_EQ(stream.Write("XYZ", 3), 2); // clamped at the end of the buffer
	// The write replaced the terminating zero, so the length must be given explicitly.
	EXPECT_EQ(std::string(storage, 8), std::string("abcdefXY", 8));
	// 8 - 20 is negative, so the seek is refused and the position stays at 8.
	EXPECT_EQ(stream.Seek(-20, SEEK_CUR), B_BAD_VALUE);
	EXPECT_EQ(stream.Position(), 8);

	EXPECT_EQ(stream.SetSize(4), B_OK);
	EXPECT_EQ(stream.ReadAt(2, read, sizeof(read)), 2);
	// The stream can shrink to 4, but 9 exceeds the 8 bytes of storage.
	EXPECT_EQ(stream.SetSize(9), B_BAD_VALUE);
	off_t size = 0;
	EXPECT_EQ(stream.GetSize(&size), B_OK);
	EXPECT_EQ(size, 4);

	const char constant[3] = {1, 2, 3};
	BMemoryIO readOnly(static_cast<const void*>(constant), sizeof(constant));
	EXPECT_EQ(readOnly.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.SetSize(1), B_NOT_ALLOWED);
	EXPECT_EQ(readOnly.Read(read, 2), 2);
	EXPECT_EQ(readOnly.Position(), 2);
}

TEST(DataIOTest, MallocIOGrowsAndFillsGapsWithZeros)
{
	BMallocIO stream;
	EXPECT_EQ(stream.Write("abc", 3), 3);
	// Offsets 3 to 5 were never written and must read as zeros, which makes the length 7.
	EXPECT_EQ(stream.WriteAt(6, "z", 1), 1);
	ASSERT_EQ(stream.BufferLength(), 7u);
	EXPECT_EQ(
	    std::string(static_cast<const char*>(stream.Buffer()), 7), std::string("abc\0\0\0z", 7));
	EXPECT_EQ(stream.Position(), 3); // WriteAt leaves the position alone

	EXPECT_EQ(stream.Seek(1, SEEK_SET), 1);
	char read[8] = {};
	EXPECT_EQ(stream.Read(read, 2), 2);
	EXPECT_STREQ(read, "bc");
	EXPECT_EQ(stream.Seek(0, SEEK_END), 7);
	EXPECT_EQ(stream.SetSize(2), B_OK);
	EXPECT_EQ(stream.ReadAt(0, read, sizeof(read)), 2);
	EXPECT_EQ(stream.ReadAt(-1, read, 1), B_BAD_VALUE);
	off_t size = 0;
	EXPECT_EQ(stream.GetSize(&size), B_OK);
	EXPECT_EQ(size, 2);
}

} // namespace

// Unflattens arbitrary bytes as a message, from a buffer, from a stream and
// from a stream handing them out in pieces. The readers must agree; a
// message they accept must flatten back to exactly the bytes read, and the
// stream readers must stop at the message's end. A message accepted is also
// read again with a 1 MiB field added, from a file-like stream, as a large
// settings file is, and used from there.
#include <DataIO.h>
#include <Message.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32 kUntouched = FourCC('n', 'o', 'n', 'e');

// Hands out the bytes in reads of irregular sizes, so that fields end at
// every kind of place in the stream reader's buffer.
class ChunkyIO : public BDataIO {
public:
	ChunkyIO(const uint8_t* data, size_t size) : fData(data), fSize(size) { }
	ssize_t Read(void* buffer, size_t size) override
	{
		static constexpr size_t kSizes[] = {1, 2, 7, 64, 3, 4093};
		size_t count = kSizes[fReads++ % (sizeof(kSizes) / sizeof(kSizes[0]))];
		count = std::min({count, size, fSize - fPosition});
		std::memcpy(buffer, fData + fPosition, count);
		fPosition += count;
		return static_cast<ssize_t>(count);
	}
	size_t Position() const { return fPosition; }

private:
	const uint8_t* fData;
	size_t fSize;
	size_t fPosition = 0;
	size_t fReads = 0;
};

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const char* bytes = reinterpret_cast<const char*>(data);
	BMessage fromBuffer(kUntouched);
	status_t bufferStatus = fromBuffer.Unflatten(bytes, static_cast<ssize_t>(size));
	BMemoryIO stream(static_cast<const void*>(data), size);
	BMessage fromStream(kUntouched);
	status_t streamStatus = fromStream.Unflatten(&stream);

	ChunkyIO pieces(data, size);
	BMessage fromPieces(kUntouched);
	status_t piecesStatus = fromPieces.Unflatten(&pieces);

	Check((bufferStatus == B_OK) == (streamStatus == B_OK));
	Check((bufferStatus == B_OK) == (piecesStatus == B_OK));
	if (bufferStatus != B_OK) {
		Check(fromBuffer.IsEmpty() && fromBuffer.what == kUntouched);
		Check(fromPieces.IsEmpty() && fromPieces.what == kUntouched);
		return 0;
	}
	Check(fromBuffer.HasSameData(fromStream));
	Check(fromBuffer.HasSameData(fromPieces));

	ssize_t flattenedSize = fromBuffer.FlattenedSize();
	Check(flattenedSize > 0 && static_cast<size_t>(flattenedSize) <= size);
	Check(stream.Position() == flattenedSize);
	Check(pieces.Position() == static_cast<size_t>(flattenedSize));
	std::unique_ptr<char[]> again(new char[static_cast<size_t>(flattenedSize)]);
	Check(fromBuffer.Flatten(again.get(), flattenedSize) == B_OK);
	Check(std::memcmp(again.get(), data, static_cast<size_t>(flattenedSize)) == 0);

	// Reads every item, nested messages included.
	Check(!fromBuffer.ToString().empty());
	BMessage copy(fromBuffer);
	Check(copy.HasSameData(fromBuffer));

	static const std::vector<char> kPad(size_t(1) << 20, 'p');
	static constexpr const char* kPadName = "~pad~";
	type_code padType = 0;
	if (fromBuffer.GetInfo(kPadName, &padType) != B_OK) {
		BMessage padded(fromBuffer);
		Check(padded.AddData(kPadName, B_RAW_TYPE, kPad.data(), ssize_t(kPad.size())) == B_OK);
		const ssize_t paddedSize = padded.FlattenedSize();
		std::vector<char> paddedBytes(static_cast<size_t>(paddedSize));
		Check(padded.Flatten(paddedBytes.data(), paddedSize) == B_OK);
		BMemoryIO file(static_cast<const void*>(paddedBytes.data()), paddedBytes.size());
		auto large = std::make_unique<BMessage>();
		Check(large->Unflatten(&file) == B_OK);
		Check(large->HasSameData(padded));
		BMessage largeCopy(*large);
		Check(!large->ToString().empty());
		Check(large->RemoveName(kPadName) == B_OK);
		Check(large->HasSameData(fromBuffer));
		BMessage moved(std::move(*large));
		large.reset();
		Check(moved.HasSameData(fromBuffer));
		Check(largeCopy.HasSameData(padded));
	}
	return 0;
}

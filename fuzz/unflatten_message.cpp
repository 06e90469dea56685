// Unflattens arbitrary bytes as a message, from a buffer and from a stream.
// Both readers must agree; a message they accept must flatten back to exactly
// the bytes read, and the stream reader must stop at the message's end.
#include <DataIO.h>
#include <Message.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint32 kUntouched = FourCC('n', 'o', 'n', 'e');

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

	Check((bufferStatus == B_OK) == (streamStatus == B_OK));
	if (bufferStatus != B_OK) {
		Check(fromBuffer.IsEmpty() && fromBuffer.what == kUntouched);
		return 0;
	}
	Check(fromBuffer.HasSameData(fromStream));

	ssize_t flattenedSize = fromBuffer.FlattenedSize();
	Check(flattenedSize > 0 && static_cast<size_t>(flattenedSize) <= size);
	Check(stream.Position() == flattenedSize);
	std::unique_ptr<char[]> again(new char[static_cast<size_t>(flattenedSize)]);
	Check(fromBuffer.Flatten(again.get(), flattenedSize) == B_OK);
	Check(std::memcmp(again.get(), data, static_cast<size_t>(flattenedSize)) == 0);

	// Reads every item, nested messages included.
	Check(!fromBuffer.ToString().empty());
	BMessage copy(fromBuffer);
	Check(copy.HasSameData(fromBuffer));
	return 0;
}

// Translates arbitrary drop data into a kit message, as a drop from another
// program would arrive. The input is one or two MIME items:
//   byte 0: the first item's type (index into kTypes); bit 7 set: two items
//   byte 1, 2-3 (two items only): the second item's type, and the first
//     item's length (big-endian, cut to what is there)
//   the rest: the items' bytes.
// Besides not crashing, the result must keep the translation's promises: a
// B_MIME_TYPE message carries "text/plain" data, a B_SIMPLE_DATA one does
// not, and whatever arrives survives our own MIME round trip unchanged.
#include <AppDefs.h>
#include <MimeTranslation.h>
#include <TypeConstants.h>

#include <cstdlib>
#include <cstring>

namespace {

const char* const kTypes[] = {
    kMessageMimeType,
    "text/plain;charset=utf-8",
    "text/plain",
    "text/html",
    "text/uri-list",
    "UTF8_STRING",
    "STRING",
    "TEXT",
    "text/plain;charset=utf-16",
    "text/plain;charset=iso-8859-1",
    "text/html;charset=utf-16le",
    "image/png",
    "text/plain; charset=\"UTF-16BE\"",
    "text/plain;charset=koi8-r",
    "TEXT/HTML",
    "text/plain;charset=us-ascii",
};
constexpr size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

void Check(bool condition)
{
	if (!condition)
		std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const char* bytes = reinterpret_cast<const char*>(data);
	MimeBundle bundle;
	if ((data[0] & 0x80) == 0) {
		bundle.push_back({kTypes[data[0] % kTypeCount], std::string(bytes + 1, size - 1)});
	} else {
		if (size < 4)
			return 0;
		size_t rest = size - 4;
		size_t firstLength = std::min<size_t>((size_t(data[2]) << 8) | data[3], rest);
		bundle.push_back(
		    {kTypes[(data[0] & 0x7f) % kTypeCount], std::string(bytes + 4, firstLength)});
		bundle.push_back({kTypes[data[1] % kTypeCount],
		    std::string(bytes + 4 + firstLength, rest - firstLength)});
	}

	for (const MimeItem& item : bundle) {
		std::string text = HtmlToText(item.Bytes());
		Check(text.size() <= item.Bytes().size());
		for (const std::string& path : PathsFromUriList(item.Bytes()))
			Check(!path.empty() && path[0] == '/' && path.find('\0') == std::string::npos);
	}

	std::optional<BMessage> message = MimeToMessage(bundle);
	Check(message.has_value());
	bool offersOwnType = false;
	for (const MimeItem& item : bundle)
		offersOwnType = offersOwnType || item.type == kMessageMimeType;
	if (!offersOwnType) {
		bool hasText = message->HasData(kPlainTextField, B_MIME_TYPE);
		Check(message->what == B_MIME_TYPE ? hasText : message->what == B_SIMPLE_DATA && !hasText);
	}

	std::optional<BMessage> back = MimeToMessage(MessageToMime(*message));
	Check(back.has_value() && back->HasSameData(*message));
	return 0;
}

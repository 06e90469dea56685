// Writes a few flattened messages into the directory given as the argument:
// the seed corpus of fuzz_unflatten_message.
#include <Message.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Succeeds only if the message flattens and all its bytes reach the file. A file already there
// under that name is overwritten, but the directory must exist, since fopen does not create it.
bool Write(const std::string& directory, const char* name, const BMessage& message)
{
	std::vector<char> bytes(static_cast<size_t>(message.FlattenedSize()));
	if (message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != B_OK)
		return false;
	std::string path = directory + "/" + name;
	FILE* file = std::fopen(path.c_str(), "wb");
	if (file == nullptr)
		return false;
	bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
	// The file is closed even after a short write, and the result of closing counts too, because
	// buffered bytes may fail only when flushed.
	return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
		return 2;
	}
	std::string directory = argv[1];

	BMessage empty(FourCC('e', 'm', 't', 'y'));

	BMessage settings(FourCC('p', 'r', 'e', 'f'));
	settings.AddRect("Window_Rect", BRect(100, 80, 740, 560));
	settings.AddBool("saveData", true);
	settings.AddFloat("defWidth", 120);
	settings.AddInt8("BG:red", 51);
	settings.AddInt32("Total", 2);
	settings.AddString("S0", "first clipping");
	settings.AddString("S1", "second\nclipping");
	settings.AddData("A0", B_RAW_TYPE, "\1\2\3\4\5", 5, true);

	BMessage everything(FourCC('a', 'l', 'l', ' '));
	everything.AddPoint("point", BPoint(3, 4));
	everything.AddDouble("double", 2.5);
	everything.AddInt64("int64", -1);
	// Adding twice under one name gives a field with two items.
	everything.AddInt16("int16", 7);
	everything.AddInt16("int16", 8);
	everything.AddPointer("pointer", nullptr);
	// Lengths 10 and 9 leave out the terminating null; the items differ in size, hence the false
	// for fixed size.
	everything.AddData("mime", B_MIME_TYPE, "text/plain", 10, false);
	everything.AddData("mime", B_MIME_TYPE, "text/html", 9, false);
	everything.AddMessage("nested", &settings);

	BMessage deep(FourCC('d', 'e', 'e', 'p'));
	deep.AddString("leaf", "bottom");
	// Each pass wraps the message built so far, so the outermost ends with level 3 and "leaf" lies
	// four children down, inside level 0.
	for (int i = 0; i < 4; i++) {
		BMessage outer(FourCC('n', 'o', 'd', 'e'));
		outer.AddMessage("child", &deep);
		outer.AddInt32("level", i);
		deep = outer;
	}

	bool ok = Write(directory, "empty", empty) && Write(directory, "settings", settings)
	    && Write(directory, "everything", everything) && Write(directory, "nested", deep);
	return ok ? 0 : 1;
}

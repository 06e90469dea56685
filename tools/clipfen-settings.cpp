// clipfen-settings: prints a settings file as readable text or as JSON, or
// exports its clippings as text or HTML.
//
//   clipfen-settings dump [--json] [FILE]
//   clipfen-settings export [--text | --html] [FILE]
//
// Without FILE it reads the program's own settings file. Exit status: 0 on
// success, 1 when the file is missing or unreadable (one line on stderr), 2 on
// a usage error.
#include "JsonWriter.h"
#include "SettingsExport.h"

#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kProgram = "clipfen-settings";
constexpr const char* kSettingsFileName = "Clipfen_prefs";

int Usage(FILE* stream, int exitStatus)
{
	fprintf(stream,
	    "usage: %s dump [--json] [FILE]\n"
	    "       %s export [--text | --html] [FILE]\n",
	    kProgram, kProgram);
	return exitStatus;
}

int Fail(const std::string& what, status_t status)
{
	fprintf(stderr, "%s: %s: %s\n", kProgram, what.c_str(), strerror_status(status));
	return 1;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0))
		return Usage(stdout, 0);
	const bool dump = argc >= 2 && strcmp(argv[1], "dump") == 0;
	const bool exporting = argc >= 2 && strcmp(argv[1], "export") == 0;
	if (!dump && !exporting)
		return Usage(stderr, 2);

	bool json = false;
	const char* format = nullptr; // export's --text or --html
	const char* file = nullptr;
	bool optionsEnded = false;
	for (int i = 2; i < argc; i++) {
		const char* argument = argv[i];
		if (!optionsEnded && strcmp(argument, "--") == 0)
			optionsEnded = true;
		else if (!optionsEnded && dump && strcmp(argument, "--json") == 0)
			json = true;
		else if (!optionsEnded && exporting && format == nullptr
		    && (strcmp(argument, "--text") == 0 || strcmp(argument, "--html") == 0))
			format = argument;
		else if (!optionsEnded && argument[0] == '-' && argument[1] != '\0')
			return Usage(stderr, 2); // NOLINT(bugprone-branch-clone): an unknown option
		else if (file == nullptr)
			file = argument;
		else
			return Usage(stderr, 2); // a second file
	}

	BPath path;
	if (file != nullptr)
		path.SetTo(file);
	else {
		status_t found = find_directory(B_COMMON_SETTINGS_DIRECTORY, &path);
		if (found != B_OK)
			return Fail("settings directory", found);
		path.Append(kSettingsFileName);
	}
	if (path.InitCheck() != B_OK)
		return Fail(file != nullptr ? file : kSettingsFileName, path.InitCheck());

	BFile input(path.Path(), B_READ_ONLY);
	if (input.InitCheck() != B_OK)
		return Fail(path.Path(), input.InitCheck());
	BMessage message;
	status_t read = message.Unflatten(&input);
	if (read != B_OK)
		return Fail(std::string(path.Path()) + ": not a settings file", read);

	std::string text;
	if (exporting) {
		const bool html = format != nullptr && strcmp(format, "--html") == 0;
		text = export_clippings(message, html ? ExportFormat::Html : ExportFormat::Text);
	} else {
		text = json ? message_to_json(message) : message.ToString();
		if (text.empty() || text.back() != '\n')
			text += '\n';
	}
	if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) {
		fprintf(stderr, "%s: cannot write the output\n", kProgram);
		return 1;
	}
	return 0;
}

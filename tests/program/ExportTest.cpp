// The settings tool's export of what the program saved: the clippings in
// stacking order as text, and as HTML that keeps their styles, checked by
// parsing the HTML.
#include "ProgramFixture.h"

#include <Font.h>
#include <MimeTranslation.h>
#include <TextRunArray.h>

#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

// A status of -1 means the tool did not exit normally, for example because a signal ended it.
struct ToolResult {
	int status = -1;
	std::string out;
	std::string err;
};

// Reads in binary mode, so line ends come through unchanged. A file that can't be opened gives an
// empty string.
std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}

// Three runs: plain black at 14, bold red at 14, italic blue at 20.
BMessage StyledClipping(const std::string& text, int32 boldFrom, int32 italicFrom)
{
	// The text and its style runs are separate fields of one message. A run reaches from its
	// offset to the next run's offset, the last one to the end of the text.
	BMessage message(B_MIME_TYPE);
	message.AddData(kPlainTextField, B_MIME_TYPE, text.data(), ssize_t(text.size()));
	int32 size = 0;
	text_run_array* runs = alloc_run_array(3, &size);
	const struct {
		int32 offset;
		const BFont* font;
		uint16 face;
		float size;
		rgb_color color;
	} rows[] = {{0, be_plain_font, B_REGULAR_FACE, 14, {0, 0, 0, 255}},
	    {boldFrom, be_bold_font, B_BOLD_FACE, 14, {200, 0, 0, 255}},
	    {italicFrom, be_plain_font, B_ITALIC_FACE, 20, {0, 0, 255, 255}}};
	for (int32 i = 0; i < 3; i++) {
		runs->runs[i].offset = rows[i].offset;
		// The whole font is copied first; face and size are then set on the copy, which leaves the
		// shared system fonts unchanged.
		runs->runs[i].font = *rows[i].font;
		runs->runs[i].font.SetFace(rows[i].face);
		runs->runs[i].font.SetSize(rows[i].size);
		runs->runs[i].color = rows[i].color;
	}
	// AddData copies the bytes, so the array can be freed right after.
	message.AddData(kRunArrayField, B_MIME_TYPE, runs, size);
	std::free(runs);
	return message;
}

} // namespace

class ExportTest : public ProgramTest {
protected:
	// Runs the tool through the shell and waits for it to end. The arguments go into the command
	// as they are, so callers put their paths in single quotes. Output and errors go to separate
	// files in the test's directory, which are read back and then removed.
	ToolResult Tool(const std::string& arguments)
	{
		const std::string out = fDirectory + "/tool.out";
		const std::string err = fDirectory + "/tool.err";
		const std::string command = std::string("'") + CLIPFEN_SETTINGS_TOOL + "' " + arguments
		    + " >'" + out + "' 2>'" + err + "'";
		const int status = std::system(command.c_str());
		// std::system returns a wait status, from which the exit code has to be taken.
		ToolResult result {
		    WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
		std::filesystem::remove(out);
		std::filesystem::remove(err);
		return result;
	}
};

TEST_F(ExportTest, ClippingsComeOutBottomFirstAsTextAndAsStyledHtml)
{
	const std::string plain = "a <b>tag</b> & \"quotes\"\nsecond line";
	const std::string styled = "plain bold italic";
	Start();
	// "plain " is 6 bytes long and "bold " 5, so the bold run starts at 6 and the italic one at
	// 11.
	ASSERT_TRUE(fDesktop->DropMime(MessageToMime(StyledClipping(styled, 6, 11)), OnBoard(60, 60)));
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	// Dropped second, so above the styled one in the stacking order.
	ASSERT_TRUE(DropText(plain, 10, 10));
	// The tool reads the saved file, not the running program, so the program is closed first.
	EXPECT_EQ(CloseAndWait(), 1);
	const std::string settings = "'" + SettingsPath() + "'";
	const std::string before = ReadFile(SettingsPath());

	ToolResult text = Tool("export " + settings);
	EXPECT_EQ(text.status, 0) << text.err;
	// An empty line separates two clippings, and the output ends with a single line end.
	EXPECT_EQ(text.out, styled + "\n\n" + plain + "\n");
	// Text is the format used when no option is given.
	EXPECT_EQ(Tool("export --text " + settings).out, text.out);

	ToolResult html = Tool("export --html " + settings);
	EXPECT_EQ(html.status, 0) << html.err;
	EXPECT_EQ(html.err, "");
	EXPECT_EQ(ReadFile(SettingsPath()), before) << "the export changed the file";

	// Qt's reader turns the line end after </html> into a space of the last
	// block, so the document is read without it.
	ASSERT_TRUE(html.out.ends_with("</html>\n"));
	QTextDocument document;
	document.setHtml(QString::fromStdString(html.out.substr(0, html.out.size() - 1)));
	// One block for each clipping, so the line end inside the plain text must not start a third.
	ASSERT_EQ(document.blockCount(), 2) << html.out;
	QTextBlock bottom = document.firstBlock();
	EXPECT_EQ(bottom.text().toStdString(), styled);
	struct Run {
		std::string text;
		bool bold;
		bool italic;
		int pixelSize;
		QColor color;
	};
	const Run expected[] = {{"plain ", false, false, 14, QColor(0, 0, 0)},
	    {"bold ", true, false, 14, QColor(200, 0, 0)},
	    {"italic", false, true, 20, QColor(0, 0, 255)}};
	size_t run = 0;
	// A fragment is a stretch of text in one format, so each saved run should come back as one
	// fragment.
	for (QTextBlock::iterator it = bottom.begin(); !it.atEnd(); ++it, ++run) {
		const QTextFragment fragment = it.fragment();
		// Stops before a surplus fragment would index past the end of the expected runs.
		ASSERT_LT(run, std::size(expected)) << fragment.text().toStdString();
		const QTextCharFormat format = fragment.charFormat();
		SCOPED_TRACE(expected[run].text);
		EXPECT_EQ(fragment.text().toStdString(), expected[run].text);
		EXPECT_EQ(format.fontWeight() >= QFont::Bold, expected[run].bold);
		EXPECT_EQ(format.fontItalic(), expected[run].italic);
		EXPECT_EQ(format.font().pixelSize(), expected[run].pixelSize);
		EXPECT_EQ(format.foreground().color(), expected[run].color);
		EXPECT_FALSE(format.fontFamilies().toStringList().isEmpty());
	}
	// The loop would also pass with too few fragments; this catches runs that were lost or merged.
	EXPECT_EQ(run, std::size(expected));
	// The plain clipping's markup characters are text, its line end a line
	// break inside its block.
	QString top = bottom.next().text();
	// Qt gives a line break inside a block as a line separator character, so it is turned back
	// before comparing.
	top.replace(QChar::LineSeparator, '\n');
	EXPECT_EQ(top.toStdString(), plain);
}

TEST_F(ExportTest, ErrorsAndUsage)
{
	const std::string missing = "'" + fDirectory + "/missing'";
	// Kept without quotes, unlike the path above, because the stream opens it directly; the row
	// that uses it adds them.
	const std::string notSettings = fDirectory + "/not-settings";
	// The temporary stream closes at the end of this statement, so the text is in the file before
	// the tool runs.
	std::ofstream(notSettings) << "not a flattened message";
	struct Row {
		const char* name;
		std::string arguments;
		int status;
	};
	// Status 1 stands for a file that can't be used, 2 for a wrong command line. The rows with 2
	// name a missing file too, so they also show that the arguments are judged before the file.
	const Row rows[] = {
	    {"a missing file", "export --html " + missing, 1},
	    {"a file that is not a settings file", "export '" + notSettings + "'", 1},
	    {"both formats", "export --text --html " + missing, 2},
	    {"dump's option", "export --json " + missing, 2},
	    {"two files", "export " + missing + " " + missing, 2},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		ToolResult result = Tool(row.arguments);
		EXPECT_EQ(result.status, row.status);
		EXPECT_EQ(result.out, "");
		// A file error is reported in exactly one line, while a wrong command line brings up the
		// usage text.
		if (row.status == 1) {
			EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
		} else {
			EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
		}
	}
}

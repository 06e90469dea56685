// The program against input that another program or an edited settings file
// could hand it: very large texts, zero bytes, bytes that are not UTF-8, style
// runs that lie, and settings files with keys of the wrong type, unusable
// rectangles and a 50 MiB text. Each case must end within a bound, hold
// memory within a small multiple of the input, leave a board on which a
// normal drop still works and shows, and let the next close write a readable
// file with the expected "Total".
#include "ProgramFixture.h"

#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <DataIO.h>
#include <MimeTranslation.h>
#include <TextRunArray.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>

namespace {

// The sanitizers slow the program down by an order of magnitude and more;
// their builds use an eighth of the sizes. AddressSanitizer also keeps freed
// blocks resident in its quarantine (256 MiB at most by default).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CLIPFEN_ASAN 1
#endif
#if __has_feature(thread_sanitizer)
#define CLIPFEN_TSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(CLIPFEN_ASAN)
constexpr size_t kScale = 8;
constexpr size_t kQuarantine = size_t(256) * 1024 * 1024;
#elif defined(__SANITIZE_THREAD__) || defined(CLIPFEN_TSAN)
constexpr size_t kScale = 8;
constexpr size_t kQuarantine = 0;
#else
constexpr size_t kScale = 1;
constexpr size_t kQuarantine = 0;
#endif

constexpr size_t kMiB = size_t(1024) * 1024;

// Memory may grow by this multiple of the input, plus a fixed allowance for
// the caches a first drawing or layout fills.
constexpr double kMemoryFactor = 8;
constexpr size_t kMemoryAllowance = 96 * kMiB + kQuarantine;

// Lines of words, `bytes` long.
std::string Lines(size_t bytes)
{
	const char* words[] = {"clipping", "board", "of", "dropped", "text", "and", "its", "styles"};
	std::string text;
	text.reserve(bytes + 16);
	for (size_t word = 0; text.size() < bytes; word++) {
		text += words[(word * 5 + word / 7) % 8];
		text += word % 9 == 8 ? '\n' : ' ';
	}
	text.resize(bytes);
	return text;
}

// Bytes that are not UTF-8: lone continuation bytes, overlong forms, encoded
// surrogates, truncated sequences and bytes that never occur, between ASCII
// words, without a zero byte.
std::string InvalidUtf8(size_t bytes)
{
	const std::string pieces[] = {"\x80", "\xBF\xBF", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80",
	    "\xF0\x9F", "\xF8\x88\x80\x80\x80", "\xFE\xFF", "\xF4\x90\x80\x80", " word ", "\n"};
	std::mt19937 random(7);
	std::string text;
	text.reserve(bytes + 16);
	while (text.size() < bytes)
		text += pieces[random() % std::size(pieces)];
	text.resize(bytes);
	return text;
}

// Peak resident memory since the last reset, and the reset (a write of "5"
// to clear_refs starts the peak over from the current size).
size_t StatusKiB(const char* key)
{
	std::ifstream status("/proc/self/status");
	std::string line;
	const size_t keyLength = std::strlen(key);
	while (std::getline(status, line)) {
		if (line.compare(0, keyLength, key) == 0)
			return std::strtoull(line.c_str() + keyLength + 1, nullptr, 10);
	}
	return 0;
}

class PeakMemory {
public:
	PeakMemory()
	{
		std::ofstream("/proc/self/clear_refs") << "5";
		fStart = StatusKiB("VmRSS") * 1024;
	}
	size_t Growth() const
	{
		const size_t peak = StatusKiB("VmHWM") * 1024;
		return peak > fStart ? peak - fStart : 0;
	}

private:
	size_t fStart = 0;
};

// A text message with a run array made by `spoil` from a well-formed one of
// `runs` runs, as another program of this platform would drop it.
BMessage TextWithRuns(const std::string& text, int32 runs,
    const std::function<void(text_run_array*, std::string*)>& spoil)
{
	BMessage message(B_MIME_TYPE);
	message.AddData(kPlainTextField, B_MIME_TYPE, text.data(), ssize_t(text.size()));
	int32 size = 0;
	text_run_array* array = alloc_run_array(runs, &size);
	for (int32 i = 0; i < runs; i++) {
		array->runs[i].offset = i * int32(text.size()) / runs;
		array->runs[i].font = *be_plain_font;
		array->runs[i].font.SetSize(14);
		array->runs[i].color = rgb_color {200, 0, 0, 255};
	}
	std::string bytes(reinterpret_cast<const char*>(array), size_t(size));
	std::free(array);
	spoil(reinterpret_cast<text_run_array*>(bytes.data()), &bytes);
	message.AddData(kRunArrayField, B_MIME_TYPE, bytes.data(), ssize_t(bytes.size()));
	return message;
}

// Replaces every copy of the float `from` inside a font's bytes by `to`: the
// way to give a font a size its setters would never store.
void PokeFloat(BFont* font, float from, float to)
{
	char* bytes = reinterpret_cast<char*>(font);
	for (size_t at = 0; at + sizeof(float) <= sizeof(BFont); at++) {
		// The float's bit pattern is what is sought, at any byte offset.
		// NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
		if (std::memcmp(bytes + at, &from, sizeof(float)) == 0)
			std::memcpy(bytes + at, &to, sizeof(float));
	}
}

int32 TotalOf(const BMessage& file)
{
	int32 total = -1;
	EXPECT_EQ(file.FindInt32("Total", &total), B_OK);
	return total;
}

} // namespace

class HostileInputTest : public ProgramTest {
protected:
	// A fresh settings file with a board of 600 x 500 at (50, 50), so that a
	// run starts without the clippings of the one before.
	void WriteEmptySettings()
	{
		BMessage settings('pref');
		settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
		WriteSettings(settings);
	}

	// Waits for the program to come to rest, however long a big input keeps
	// it busy, up to `seconds`; false when it is still busy then.
	bool SettleWithin(double seconds)
	{
		const auto deadline = std::chrono::steady_clock::now()
		    + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
		        std::chrono::duration<double>(seconds));
		while (fDesktop->WaitForIdle() != B_OK) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
		}
		return true;
	}

	// A short drop at (400, 400) becomes the top clipping and shows: its
	// box's border is black and its inside white.
	void ExpectANormalDropShows()
	{
		const int32 before = WithBoard([](CLFNView* board) { return board->CountChildren(); });
		ASSERT_TRUE(DropText("still usable", 400, 400));
		const std::vector<ClippingFacts> clippings = Clippings();
		ASSERT_EQ(clippings.size(), size_t(before) + 1);
		EXPECT_EQ(clippings.back().text, "still usable");
		const BRect frame = clippings.back().frame;
		EXPECT_EQ(frame.LeftTop(), BPoint(400, 400));
		EXPECT_EQ(Pixel(frame.left, frame.top + 5), (rgb_color {0, 0, 0, 255}));
		EXPECT_EQ(Pixel(frame.left + 1, frame.top + 1), (rgb_color {255, 255, 255, 255}));
	}

	// Closes, and checks that the file is readable and records `total`
	// clippings; returns it.
	std::optional<BMessage> CloseAndRead(int32 total)
	{
		// Writing a file of 100 MiB twice, each synced to disk, takes a while.
		EXPECT_EQ(CloseAndWait(std::chrono::seconds(120)), 1);
		std::optional<BMessage> file = ReadSettings();
		EXPECT_TRUE(file.has_value()) << "the close left no readable file";
		if (file) {
			EXPECT_EQ(TotalOf(*file), total);
		}
		return file;
	}
};

TEST_F(HostileInputTest, HugeAndMalformedTextDrops)
{
	struct Row {
		const char* name;
		std::string text;
		// What the file keeps of the text: the bytes before the first zero.
		size_t saved;
	};
	std::string zeros = Lines(8 * kMiB / kScale);
	for (size_t at = 100; at < zeros.size(); at += 64)
		zeros[at] = '\0';
	const Row rows[] = {
	    {"100 MiB of text", Lines(100 * kMiB / kScale), 100 * kMiB / kScale},
	    {"zero bytes inside", zeros, 100},
	    {"invalid UTF-8", InvalidUtf8(16 * kMiB / kScale), 16 * kMiB / kScale},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		WriteEmptySettings();
		Start();
		ASSERT_TRUE(clipfen_settings().textOpt);
		const MimeBundle bundle {{"text/plain;charset=utf-8", row.text}};
		const PeakMemory memory;
		const auto start = std::chrono::steady_clock::now();
		ASSERT_TRUE(fDesktop->DropMime(bundle, OnBoard(10, 10)));
		// A generous bound on the layout of the text: about 5 s per 10 MiB
		// in a debug build, which the work takes well within.
		const double bound = 20 + double(row.text.size()) / double(kMiB) * kScale / 2;
		ASSERT_TRUE(SettleWithin(bound)) << "still busy after " << bound << " s";
		const double seconds
		    = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_LT(double(memory.Growth()),
		    kMemoryFactor * double(row.text.size()) + double(kMemoryAllowance))
		    << "grew by " << memory.Growth() / kMiB << " MiB for " << row.text.size() / kMiB
		    << " MiB in " << seconds << " s";

		WithBoard([&](CLFNView* board) {
			ASSERT_EQ(board->clipList->CountItems(), 1);
			CLFNTextView* clipping = clipping_at(board, 0);
			ASSERT_EQ(size_t(clipping->TextLength()), row.text.size());
			EXPECT_EQ(std::memcmp(clipping->Text(), row.text.data(), row.text.size()), 0);
			// Far taller than a clipping: the drop frame stays.
			EXPECT_EQ(clipping->Frame(), BRect(10, 10, 160, 110));
		});
		ExpectANormalDropShows();

		std::optional<BMessage> file = CloseAndRead(2);
		ASSERT_TRUE(file.has_value());
		const void* saved = nullptr;
		ssize_t savedSize = 0;
		ASSERT_EQ(file->FindData("S0", B_STRING_TYPE, &saved, &savedSize), B_OK);
		ASSERT_EQ(size_t(savedSize), row.saved + 1);
		EXPECT_EQ(std::memcmp(saved, row.text.data(), row.saved), 0);
	}
}

TEST_F(HostileInputTest, RunArraysThatLieAreRefusedOrMadeSane)
{
	const std::string text = "styled text that another program sent";
	const int32 length = int32(text.size());
	struct Row {
		const char* name;
		int32 runs;
		std::function<void(text_run_array*, std::string*)> spoil;
	};
	const Row rows[] = {
	    {"count below zero", 2, [](text_run_array* a, std::string*) { a->count = -3; }},
	    {"count beyond the bytes", 2,
	        [](text_run_array* a, std::string*) { a->count = INT32_MAX; }},
	    {"count one more than the bytes", 3, [](text_run_array* a, std::string*) { a->count = 4; }},
	    {"offsets out of order", 3,
	        [](text_run_array* a, std::string*) {
		        a->runs[1].offset = 30;
		        a->runs[2].offset = 5;
	        }},
	    {"offsets beyond the text and below zero", 3,
	        [](text_run_array* a, std::string*) {
		        a->runs[0].offset = -100;
		        a->runs[1].offset = 1000000;
		        a->runs[2].offset = INT32_MAX;
	        }},
	    {"sizes not a number and huge", 3,
	        [](text_run_array* a, std::string*) {
		        PokeFloat(&a->runs[0].font, 14, NAN);
		        PokeFloat(&a->runs[1].font, 14, 1e30f);
		        PokeFloat(&a->runs[2].font, 14, -INFINITY);
	        }},
	    {"fonts of garbage bytes", 2,
	        [](text_run_array* a, std::string*) {
		        std::memset(static_cast<void*>(&a->runs[0].font), 0xff, sizeof(BFont));
		        std::memset(static_cast<void*>(&a->runs[1].font), 'x', sizeof(BFont));
	        }},
	    {"cut short", 2, [](text_run_array*, std::string* bytes) { bytes->resize(100); }},
	};
	WriteEmptySettings();
	Start();
	float y = 10;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		const BMessage message = TextWithRuns(text, row.runs, row.spoil);
		ASSERT_TRUE(fDesktop->DropMime(MessageToMime(message), OnBoard(10, y)));
		ASSERT_TRUE(SettleWithin(10));
		y += 30;
		WithBoard([&](CLFNView* board) {
			CLFNTextView* clipping = static_cast<CLFNTextView*>(board->clipList->LastItem());
			ASSERT_NE(clipping, nullptr);
			EXPECT_EQ(std::string(clipping->Text()), text);
			if (!clipping->styled)
				return;
			// Runs that were kept start at 0, rise, stay inside the text and
			// have sizes a font can have.
			text_run_array* runs = clipping->RunArray(0, length);
			ASSERT_NE(runs, nullptr);
			ASSERT_GE(runs->count, 1);
			EXPECT_EQ(runs->runs[0].offset, 0);
			for (int32 i = 0; i < runs->count; i++) {
				if (i > 0) {
					EXPECT_GT(runs->runs[i].offset, runs->runs[i - 1].offset);
				}
				EXPECT_LT(runs->runs[i].offset, length);
				const float size = runs->runs[i].font.Size();
				EXPECT_TRUE(std::isfinite(size) && size >= kMinFontSize && size <= kMaxFontSize)
				    << size;
			}
			std::free(runs);
			EXPECT_TRUE(std::isfinite(clipping->TextHeight(0, clipping->CountLines() - 1)));
		});
	}
	ExpectANormalDropShows();
	std::optional<BMessage> file = CloseAndRead(int32(std::size(rows)) + 1);
	ASSERT_TRUE(file.has_value());
	// What was saved restores: the next run shows every clipping again.
	Start();
	EXPECT_EQ(Clippings().size(), std::size(rows) + 1);
	ExpectANormalDropShows();
	CloseAndRead(int32(std::size(rows)) + 2);
}

TEST_F(HostileInputTest, HostileSettingsFiles)
{
	struct Row {
		const char* name;
		std::function<void(BMessage*)> fill;
		size_t restored;
		size_t inputBytes;
	};
	const size_t bigText = 50 * kMiB / kScale;
	const Row rows[] = {
	    {"a 50 MiB string",
	        [&](BMessage* file) {
		        file->AddRect("F0", BRect(10, 10, 160, 110));
		        file->AddString("S0", Lines(bigText).c_str());
		        file->AddInt32("Total", 1);
	        },
	        1, bigText},
	    {"Total of the wrong type",
	        [](BMessage* file) {
		        file->AddRect("F0", BRect(10, 10, 160, 110));
		        file->AddString("S0", "zero");
		        file->AddString("Total", "1");
	        },
	        0, 0},
	    {"texts and styles of the wrong type", // styles unreadable, text kept
	        [](BMessage* file) {
		        file->AddRect("F0", BRect(10, 10, 160, 110));
		        file->AddInt32("S0", 42);
		        file->AddRect("F1", BRect(20, 20, 170, 120));
		        file->AddData("S1", B_MIME_TYPE, "raw", 3);
		        file->AddRect("F2", BRect(30, 30, 180, 130));
		        file->AddString("S2", "styles as a string");
		        file->AddString("A2", "not a run array");
		        file->AddRect("F3", BRect(40, 40, 190, 140));
		        file->AddString("S3", "styles of garbage");
		        const std::string garbage = InvalidUtf8(kMiB);
		        file->AddData("A3", B_MIME_TYPE, garbage.data(), ssize_t(garbage.size()));
		        file->AddInt32("Total", 4);
	        },
	        2, kMiB},
	    {"rectangles at the ends of the floats",
	        [](BMessage* file) {
		        file->AddRect("F0", BRect(FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX));
		        file->AddString("S0", "beyond everything");
		        file->AddRect("F1", BRect(-FLT_MAX, -FLT_MAX, -1e30f, -1e30f));
		        file->AddString("S1", "before everything");
		        file->AddRect("F2", BRect(450, 10, FLT_MAX, FLT_MAX));
		        file->AddString("S2", "endless");
		        file->AddRect("F3", BRect(300, 300, 200, 200));
		        file->AddString("S3", "inside out");
		        file->AddRect("F4", BRect(0, 0, INFINITY, 100));
		        file->AddString("S4", "infinitely wide");
		        file->AddInt32("Total", 5);
	        },
	        4, 0},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		BMessage file('pref');
		file.AddRect("Window_Rect", BRect(50, 50, 650, 550));
		row.fill(&file);
		WriteSettings(file);
		file.MakeEmpty();

		const PeakMemory memory;
		const auto start = std::chrono::steady_clock::now();
		const double bound = 20 + double(row.inputBytes) / double(kMiB) * kScale / 2;
		Start(std::chrono::seconds(int(bound)));
		ASSERT_TRUE(SettleWithin(bound));
		const double seconds
		    = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		EXPECT_LT(double(memory.Growth()),
		    kMemoryFactor * double(row.inputBytes) + double(kMemoryAllowance))
		    << "grew by " << memory.Growth() / kMiB << " MiB in " << seconds << " s";

		const std::vector<ClippingFacts> clippings = Clippings();
		ASSERT_EQ(clippings.size(), row.restored);
		if (row.inputBytes == bigText) {
			EXPECT_EQ(clippings[0].text.size(), bigText);
		}
		ExpectANormalDropShows();
		CloseAndRead(int32(row.restored) + 1);
	}
}

// Drops as a hostile program could offer them: our private type holding a
// message of a million fields, random bytes or a message that claims more
// bytes than it has, and HTML nested 100,000 deep. Each is handled within a
// bound, in bounded memory, and leaves the board as usable as before.
TEST_F(HostileInputTest, HostileDropsFromOtherPrograms)
{
	BMessage wide(B_MIME_TYPE);
	wide.AddData("text/plain", B_MIME_TYPE, "wide", 4);
	for (int32 i = 0; i < int32(1000000 / kScale); i++)
		wide.AddInt32(("f" + std::to_string(i)).c_str(), i);
	BMallocIO wideBytes;
	ASSERT_EQ(wide.Flatten(&wideBytes), B_OK);

	BMessage small(B_MIME_TYPE);
	small.AddData("text/plain", B_MIME_TYPE, "small", 5);
	BMallocIO smallBytes;
	ASSERT_EQ(small.Flatten(&smallBytes), B_OK);
	std::string liar(static_cast<const char*>(smallBytes.Buffer()), smallBytes.BufferLength());
	const uint32 claimed = 0x7fffffff; // the total length, little-endian at offset 8
	std::memcpy(&liar[8], &claimed, sizeof(claimed));

	std::string noise(1 * kMiB, '\0');
	uint32 state = 12345;
	for (char& c : noise) {
		state = state * 1103515245u + 12345u;
		c = char(state >> 24);
	}
	std::memcpy(noise.data(), "CFMG", 4); // the magic, so the reader goes further

	std::string deep;
	const size_t depth = 100000;
	deep.reserve(depth * 11 + 16);
	for (size_t i = 0; i < depth; i++)
		deep += "<div><b>";
	deep += "deep text";
	for (size_t i = 0; i < depth; i++)
		deep += "</b></div>";

	struct Row {
		const char* name;
		MimeBundle bundle;
		const char* text; // the new clipping's text
	};
	const std::string wideFlat(
	    static_cast<const char*>(wideBytes.Buffer()), wideBytes.BufferLength());
	const Row rows[] = {
	    {"a million fields", {{kMessageMimeType, wideFlat}}, "wide"},
	    {"random bytes in our type", {{kMessageMimeType, noise}, {"text/plain", "fallback"}},
	        "fallback"},
	    {"a message claiming more than it has",
	        {{kMessageMimeType, liar}, {"text/plain", "fallback"}}, "fallback"},
	    {"HTML nested 100,000 deep", {{"text/html", deep}}, "deep text"},
	};
	WriteEmptySettings();
	Start();
	int32 clippings = 0;
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		size_t input = 0;
		for (const MimeItem& item : row.bundle)
			input += item.data.Length();
		const PeakMemory memory;
		ASSERT_TRUE(fDesktop->DropMime(row.bundle, OnBoard(10, 10)));
		ASSERT_TRUE(SettleWithin(60)) << "still busy after a minute";
		EXPECT_LT(double(memory.Growth()), kMemoryFactor * double(input) + double(kMemoryAllowance))
		    << "grew by " << memory.Growth() / kMiB << " MiB";
		const std::vector<ClippingFacts> facts = Clippings();
		ASSERT_EQ(facts.size(), size_t(++clippings));
		EXPECT_EQ(facts.back().text, row.text);
	}
	ExpectANormalDropShows();
	CloseAndRead(clippings + 1);
}

// Our own flattened type can come from any program, with any what-code and
// fields in it. A drop is only ever a drop: a forged board notification
// neither recolours the board nor reaches any other handler, and a size that
// is not a number or is negative counts as missing.
TEST_F(HostileInputTest, ForgedMessagesInOurTypeAreOnlyDrops)
{
	auto flat = [](const BMessage& message) {
		BMallocIO bytes;
		EXPECT_EQ(message.Flatten(&bytes), B_OK);
		return std::string(static_cast<const char*>(bytes.Buffer()), bytes.BufferLength());
	};
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(100, 100, 400, 400));
	settings.AddBool("textOpt", false);
	WriteSettings(settings);
	Start();
	const rgb_color board = Pixel(250, 250);

	for (const uint32 what :
	    {uint32('cchg'), uint32('prok'), uint32('_asv'), uint32(B_QUIT_REQUESTED)}) {
		SCOPED_TRACE(what);
		BMessage forged(what);
		forged.AddInt8("red", 10);
		forged.AddInt8("green", 20);
		forged.AddInt8("blue", 30);
		const int32 beeps = fDesktop->BeepCount();
		ASSERT_TRUE(fDesktop->DropMime({{kMessageMimeType, flat(forged)}}, OnBoard(10, 10)));
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		EXPECT_EQ(fDesktop->BeepCount(), beeps + 1) << "a drop without text is refused";
		const rgb_color now = Pixel(250, 250);
		EXPECT_TRUE(now.red == board.red && now.green == board.green && now.blue == board.blue);
		EXPECT_TRUE(Running());
	}
	EXPECT_TRUE(Clippings().empty());

	struct Size {
		float width;
		float height;
		BRect frame; // of the clipping dropped at (10, 10)
	};
	const Size sizes[] = {{NAN, NAN, BRect(10, 10, 160, 110)},
	    {INFINITY, -INFINITY, BRect(10, 10, 160, 110)}, {-3, -1, BRect(10, 10, 160, 110)},
	    {5, 299.5f, BRect(10, 10, 15, 309.5f)}, {0, 0, BRect(10, 10, 10, 10)}};
	for (const Size& size : sizes) {
		SCOPED_TRACE(size.width);
		BMessage forged('cchg');
		forged.AddData("text/plain", B_MIME_TYPE, "forged", 6);
		forged.AddFloat("tovak:width", size.width);
		forged.AddFloat("tovak:height", size.height);
		forged.AddInt8("red", 10);
		ASSERT_TRUE(fDesktop->DropMime({{kMessageMimeType, flat(forged)}}, OnBoard(10, 10)));
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
		const std::vector<ClippingFacts> clippings = Clippings();
		ASSERT_FALSE(clippings.empty());
		EXPECT_EQ(clippings.back().text, "forged");
		EXPECT_EQ(clippings.back().frame, size.frame);
	}
	const rgb_color now = Pixel(250, 250);
	EXPECT_TRUE(now.red == board.red && now.green == board.green && now.blue == board.blue);
	CloseAndWait();
}

// The autosave: the snapshot it writes on the settings writer's thread, and
// changes and a close that come while the writer runs.
#include "ProgramFixture.h"

#include <AppSettings.h>
#include <Application.h>
#include <CLFNApp.h>
#include <CLFNTextView.h>
#include <CLFNView.h>
#include <CLFNWindow.h>
#include <MimeTranslation.h>
#include <SettingsWriter.h>
#include <TextRunArray.h>
#include <Window.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A drop from another program of this platform: plain, then bold from
// `boldFrom`.
BMessage StyledText(const std::string& text, int32 boldFrom)
{
	BMessage message(B_MIME_TYPE);
	message.AddData("text/plain", B_MIME_TYPE, text.data(), ssize_t(text.size()));
	int32 size = 0;
	text_run_array* runs = alloc_run_array(2, &size);
	runs->runs[0] = {0, *be_plain_font, {0, 0, 0, 255}};
	runs->runs[1] = {boldFrom, *be_bold_font, {200, 0, 0, 255}};
	runs->runs[1].font.SetSize(14);
	message.AddData("application/x-vnd.Be-text_run_array", B_MIME_TYPE, runs, size);
	std::free(runs);
	return message;
}

// Each field of a message with its first item's bytes, in order.
using Fields = std::vector<std::pair<std::string, std::string>>;

Fields FieldsOf(const BMessage& message)
{
	Fields fields;
	const char* name = nullptr;
	type_code type = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++) {
		const void* data = nullptr;
		ssize_t size = 0;
		EXPECT_EQ(message.FindData(name, type, &data, &size), B_OK) << name;
		fields.emplace_back(name, std::string(static_cast<const char*>(data), size_t(size)));
	}
	return fields;
}

// Holds the thread that makes the first text copy of a save (the writer's)
// until released; later copies go through.
struct WriterGate {
	static inline std::mutex lock;
	static inline std::condition_variable changed;
	static inline bool holding = false;
	static inline bool held = false;

	static void* Allocate(size_t size)
	{
		std::unique_lock<std::mutex> guard(lock);
		if (holding && !held) {
			held = true;
			changed.notify_all();
			changed.wait(guard, [] { return !holding; });
		}
		return std::malloc(size);
	}
	static void Hold()
	{
		std::lock_guard<std::mutex> guard(lock);
		holding = true;
		held = false;
		set_clipping_text_allocator(Allocate);
	}
	static bool WaitHeld()
	{
		std::unique_lock<std::mutex> guard(lock);
		return changed.wait_for(guard, std::chrono::seconds(10), [] { return held; });
	}
	static void Release()
	{
		std::lock_guard<std::mutex> guard(lock);
		holding = false;
		changed.notify_all();
	}
};

class AutosaveTest : public ProgramTest {
protected:
	void TearDown() override
	{
		WriterGate::Release();
		ProgramTest::TearDown();
		set_clipping_text_allocator(nullptr);
		set_autosave_step_budget(-1);
	}

	// Lets the autosave's two seconds pass and its save finish.
	void LetAutosaveRun()
	{
		ASSERT_EQ(fDesktop->AdvanceTime(kAutosaveDelay + 100000), B_OK);
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	}

	std::string FileBytes() const
	{
		std::ifstream in(SettingsPath(), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	// The clipping keys as the settings file keeps them, made from what the
	// clippings on the board hold.
	Fields ClippingKeysOfTheBoard()
	{
		return WithBoard([](CLFNView* board) {
			BMessage keys;
			const int32 total = board->clipList->CountItems();
			for (int32 i = 0; i < total; i++) {
				const CLFNTextView* clipping = clipping_at(board, i);
				const std::string index = std::to_string(i);
				keys.AddRect(("F" + index).c_str(), clipping->Frame());
				keys.AddString(("S" + index).c_str(), clipping->Text());
				if (clipping->styled) {
					text_run_array* runs = clipping->RunArray(0, clipping->TextLength());
					int32 size = 0;
					char* flat = BTextView::FlattenRunArray(runs, &size);
					keys.AddData(("A" + index).c_str(), B_MIME_TYPE, flat, size);
					std::free(flat);
					std::free(runs);
				}
			}
			keys.AddInt32("Total", total);
			return FieldsOf(keys);
		});
	}

	// Locks the main window without waiting for the program to be idle
	// (while the writer is held, it never is).
	BWindow* LockMainWindow()
	{
		for (int32 i = 0; i < be_app->CountWindows(); i++) {
			auto* window = dynamic_cast<BWindow*>(be_app->WindowAt(i));
			if (window != nullptr && window->LooperToken() == MainToken() && window->Lock())
				return window;
		}
		return nullptr;
	}

	// Waits, without the desktop's drivers, until the board holds `count`
	// clippings.
	bool WaitForClippings(int32 count)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < deadline) {
			BWindow* window = LockMainWindow();
			if (window == nullptr)
				return false;
			auto* board = static_cast<CLFNView*>(window->FindView("CLFNView"));
			const bool there = board->clipList->CountItems() == count;
			window->Unlock();
			if (there)
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}

	// Drops "kept" and has the window start an autosave, whose writer then
	// stops in its first text copy; then "newer" is dropped.
	void DropWhileTheWriterRuns()
	{
		Start();
		clipfen_settings().textOpt = false;
		ASSERT_TRUE(DropText("kept", 10, 10));
		WriterGate::Hold();
		BWindow* window = LockMainWindow();
		ASSERT_NE(window, nullptr);
		const BMessenger messenger(window);
		window->Unlock();
		ASSERT_EQ(messenger.SendMessage(kSaveSettingsRequested), B_OK);
		ASSERT_TRUE(WriterGate::WaitHeld()) << "no save reached the writer";
		ASSERT_TRUE(fDesktop->DropMime({{"text/plain;charset=utf-8", "newer"}}, OnBoard(60, 60)));
		ASSERT_TRUE(WaitForClippings(2));
	}

	static std::string Text(const BMessage& file, const char* key)
	{
		const char* text = nullptr;
		return file.FindString(key, &text) == B_OK ? text : "(none)";
	}
	static int32 Total(const BMessage& file)
	{
		int32 total = -1;
		file.FindInt32("Total", &total);
		return total;
	}
};

struct BoardCase {
	const char* name;
	std::function<void(AutosaveTest*)> make;
};

// A board restored from a file of 60 clippings stacked on one another, most
// of them wholly covered, so their restore waits until the save asks for it.
BMessage CoveredBoard()
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
	for (int32 i = 0; i < 60; i++) {
		const std::string index = std::to_string(i);
		const float left = float(20 + i % 3);
		settings.AddRect(("F" + index).c_str(), BRect(left, 20, left + 120, 90));
		settings.AddString(("S" + index).c_str(), ("restored " + index).c_str());
	}
	settings.AddInt32("Total", 60);
	return settings;
}

class AutosaveBoardTest : public AutosaveTest, public ::testing::WithParamInterface<BoardCase> {
public:
	void Drop(const std::string& text, float x, float y) { ASSERT_TRUE(DropText(text, x, y)); }
	void DropStyled(const std::string& text, int32 boldFrom, float x, float y)
	{
		ASSERT_TRUE(fDesktop->DropMime(MessageToMime(StyledText(text, boldFrom)), OnBoard(x, y)));
		ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	}
	void StartWith(const BMessage& settings)
	{
		WriteSettings(settings);
		Start();
	}
	using ProgramTest::Start;
};

std::string LongText()
{
	std::string text;
	for (int line = 0; line < 80; line++)
		text += "line " + std::to_string(line) + " of a clipping longer than its box\n";
	return text;
}

const BoardCase kBoards[] = {
    {"PlainClippings",
        [](AutosaveTest* test) {
	        auto* board = static_cast<AutosaveBoardTest*>(test);
	        board->Start();
	        clipfen_settings().textOpt = false;
	        board->Drop("first", 10, 10);
	        board->Drop(std::string("zero\0byte", 9), 40, 40);
	        board->Drop(LongText(), 80, 80);
        }},
    {"StyledAndPlainClippings",
        [](AutosaveTest* test) {
	        auto* board = static_cast<AutosaveBoardTest*>(test);
	        board->Start();
	        board->DropStyled("plain then bold", 6, 10, 10);
	        board->Drop("plain", 30, 30);
	        board->DropStyled(LongText(), 100, 60, 60);
        }},
    {"RestoredBoardWithADrop",
        [](AutosaveTest* test) {
	        auto* board = static_cast<AutosaveBoardTest*>(test);
	        board->StartWith(CoveredBoard());
	        board->Drop("dropped on top", 200, 200);
        }},
};

TEST_P(AutosaveBoardTest, WritesWhatTheClippingsHoldAsTheCloseDoes)
{
	GetParam().make(this);
	LetAutosaveRun();
	const std::string autosaved = FileBytes();
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value()) << "no autosave";

	// The ten settings keys first, in their order, then the clipping keys.
	Fields fields = FieldsOf(*file);
	ASSERT_GE(fields.size(), kSettingKeys.size());
	for (size_t i = 0; i < kSettingKeys.size(); i++)
		EXPECT_EQ(fields[i].first, kSettingKeys[i].name);
	fields.erase(fields.begin(), fields.begin() + ptrdiff_t(kSettingKeys.size()));
	EXPECT_EQ(fields, ClippingKeysOfTheBoard());

	// Nothing changed since, so the close writes the same bytes.
	EXPECT_EQ(CloseAndWait(), 1);
	EXPECT_TRUE(FileBytes() == autosaved) << "the close wrote another file";
}

INSTANTIATE_TEST_SUITE_P(Boards, AutosaveBoardTest, ::testing::ValuesIn(kBoards),
    [](const ::testing::TestParamInfo<BoardCase>& info) { return info.param.name; });

TEST_F(AutosaveTest, AChangeWhileTheWriterRunsIsInTheNextSave)
{
	DropWhileTheWriterRuns();
	WriterGate::Release();
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);
	// The save under way writes the board as it was when it began.
	std::optional<BMessage> first = ReadSettings();
	ASSERT_TRUE(first.has_value());
	EXPECT_EQ(Total(*first), 1);
	EXPECT_EQ(Text(*first, "S0"), "kept");
	EXPECT_EQ(Text(*first, "S1"), "(none)");

	LetAutosaveRun();
	std::optional<BMessage> next = ReadSettings();
	ASSERT_TRUE(next.has_value());
	EXPECT_EQ(Total(*next), 2);
	EXPECT_EQ(Text(*next, "S0"), "kept");
	EXPECT_EQ(Text(*next, "S1"), "newer");
}

TEST_F(AutosaveTest, TheCloseWaitsForTheWriterAndWritesTheNewestState)
{
	DropWhileTheWriterRuns();
	ASSERT_EQ(fDesktop->CloseWindowByUser(MainToken()), B_OK);
	// The close waits for the save under way before it writes, so that the
	// older save cannot land over the newer.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	std::optional<BMessage> meanwhile = ReadSettings();
	EXPECT_FALSE(meanwhile.has_value() && Total(*meanwhile) == 2) << "written before the writer";
	WriterGate::Release();
	EXPECT_EQ(WaitForExit(), 1);
	SettingsWriter::Default().Wait(SettingsWriter::WaitingJob::Run);
	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value());
	EXPECT_EQ(Total(*file), 2);
	EXPECT_EQ(Text(*file, "S0"), "kept");
	EXPECT_EQ(Text(*file, "S1"), "newer");
	BRect frame;
	EXPECT_EQ(file->FindRect("Window_Rect", &frame), B_OK);
}

TEST_F(AutosaveTest, AChangeBetweenTheStepsOfASnapshotStartsItAgain)
{
	// Clipping 0 on its own, 199 more stacked elsewhere.
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
	for (int32 i = 0; i < 200; i++) {
		const std::string index = std::to_string(i);
		const float left = i == 0 ? 300 : 20;
		settings.AddRect(("F" + index).c_str(), BRect(left, 20, left + 120, 90));
		settings.AddString(("S" + index).c_str(), ("clip " + index).c_str());
	}
	settings.AddInt32("Total", 200);
	WriteSettings(settings);
	Start();
	// Clipping 0 is dragged; its drop, which raises it to the top, comes
	// after the first step of a snapshot taken in steps of 64 clippings.
	fDesktop->SetDropOnRelease(false);
	fDesktop->Script()
	    .MoveTo(OnBoard(340, 40))
	    .Press(B_PRIMARY_MOUSE_BUTTON)
	    .Wait(100000)
	    .MoveTo(OnBoard(400, 300))
	    .Wait(100000)
	    .Release();
	ASSERT_EQ(fDesktop->Play(), B_OK);
	ASSERT_TRUE(fDesktop->LastDrag().has_value());
	set_autosave_step_budget(0);
	BWindow* window = LockMainWindow();
	ASSERT_NE(window, nullptr);
	ASSERT_EQ(BMessenger(window).SendMessage(kSaveSettingsRequested), B_OK);
	const bool dropped = fDesktop->DropDrag(OnBoard(400, 300));
	window->Unlock();
	ASSERT_TRUE(dropped);
	ASSERT_EQ(fDesktop->WaitForIdle(), B_OK);

	std::optional<BMessage> file = ReadSettings();
	ASSERT_TRUE(file.has_value()) << "no save";
	Fields fields = FieldsOf(*file);
	ASSERT_GE(fields.size(), kSettingKeys.size());
	fields.erase(fields.begin(), fields.begin() + ptrdiff_t(kSettingKeys.size()));
	EXPECT_EQ(Text(*file, "S199"), "clip 0") << "the raise is not in the save";
	EXPECT_EQ(fields, ClippingKeysOfTheBoard());
}

TEST_F(AutosaveTest, ASnapshotStartedAgainGivesUpItsOldRecordsInSteps)
{
	// More records taken than one step gives up, so that the old ones go
	// over several steps before the new state is taken.
	constexpr int32 kTotal = 3000;
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(50, 50, 650, 550));
	for (int32 i = 0; i < kTotal; i++) {
		const std::string index = std::to_string(i);
		settings.AddRect(("F" + index).c_str(), BRect(20, 20, 140, 90));
		settings.AddString(("S" + index).c_str(), ("clip " + index).c_str());
	}
	settings.AddInt32("Total", kTotal);
	WriteSettings(settings);
	Start();
	clipfen_settings().textOpt = false;

	ClippingsSnapshot snapshot;
	WithBoard([&](CLFNView* board) {
		while (snapshot.clippings.size() < 2500)
			ASSERT_FALSE(board->TakeClippings(&snapshot, 0));
	});
	ASSERT_TRUE(DropText("newer", 300, 300));
	WithBoard([&](CLFNView* board) {
		// A step gives up about a thousand old records, and takes no new
		// one while old ones are left.
		ASSERT_FALSE(board->TakeClippings(&snapshot, 0));
		EXPECT_GT(snapshot.clippings.size(), 1000u) << "the old records went at once";
		EXPECT_LT(snapshot.clippings.size(), 2500u) << "no old record went";
		int steps = 0;
		while (!board->TakeClippings(&snapshot, 0))
			ASSERT_LT(++steps, 1000);
		ASSERT_EQ(snapshot.clippings.size(), size_t(kTotal + 1));
		for (int32 i = 0; i < kTotal + 1; i++) {
			const ClippingRecord& record = snapshot.clippings[size_t(i)];
			const CLFNTextView* clipping = clipping_at(board, i);
			ASSERT_EQ(std::string(record.text.Data(), record.text.Length()), clipping->Text()) << i;
			ASSERT_EQ(record.frame, clipping->Frame()) << i;
		}
		EXPECT_EQ(std::string(snapshot.clippings.back().text.Data()), "newer");
	});
}

} // namespace

/*
 * Exercises a settings store that is itself a message: it reads its file when it is made and, if
 * marked as changed, writes it back when it is destroyed. The tests therefore open a store, alter
 * it, destroy it to force the save, and then look at the file or at a second store. A shared
 * fixture points the settings directory at a temporary place and puts the environment back
 * afterwards. Later tests cover a read-ahead that can hand the file's content to a store, and run
 * the command-line tool as a child process on files a store wrote.
 */
#include <TPreferences.h>

#include <Message.h>
#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// The fixture builds the expected path from this name and the stores are opened with it, so both
// sides look at the same file.
constexpr const char* kName = "Clipfen_prefs";
// A store carries this code even when it read no file or could not read the one it found.
constexpr uint32 kPref = FourCC('p', 'r', 'e', 'f');

// Each test gets its own settings directory (not yet created) through
// XDG_CONFIG_HOME, and runs in a fresh current directory.
class PreferencesStoreTest : public testing::Test {
protected:
	void SetUp() override
	{
		// mkdtemp writes the generated name over the X's, so this has to be a writable array and
		// not a pointer to a literal.
		char pattern[] = "/tmp/clipfen-store-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRoot = pattern;
		fConfig = fRoot + "/config";
		fFile = fConfig + "/" + kName;
		// Both variables are recorded before anything is changed, because TearDown restores them
		// from this record and one test alters HOME as well.
		Remember("XDG_CONFIG_HOME");
		Remember("HOME");
		setenv("XDG_CONFIG_HOME", fConfig.c_str(), 1);
		char cwd[4096];
		ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
		fOldCwd = cwd;
		ASSERT_EQ(chdir(fRoot.c_str()), 0);
	}

	void TearDown() override
	{
		// The process leaves the temporary directory before it is deleted, so later tests do not
		// run in a directory that no longer exists.
		EXPECT_EQ(chdir(fOldCwd.c_str()), 0);
		// A variable that was not set before is removed again rather than set to an empty string;
		// the two can mean different things to code that reads it.
		for (auto& [name, value] : fSavedEnvironment) {
			if (value)
				setenv(name.c_str(), value->c_str(), 1);
			else
				unsetenv(name.c_str());
		}
		std::filesystem::remove_all(fRoot);
	}

	void Remember(const char* name)
	{
		const char* value = getenv(name);
		// The value is copied into a string because the pointer from getenv may become invalid
		// once setenv is called for the same name.
		fSavedEnvironment.emplace_back(
		    name, value ? std::optional<std::string>(value) : std::nullopt);
	}

	static void WriteBytes(const std::string& path, const std::string& bytes)
	{
		// Missing parent directories are created first, since the settings directory does not
		// exist at the start of a test and opening the file would fail.
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		// The stream is a temporary, so the file is truncated, written and closed by the end of
		// this statement and a store opened next sees all the bytes.
		std::ofstream(path, std::ios::binary) << bytes;
	}

	static std::string ReadBytes(const std::string& path)
	{
		// A file that does not exist reads as an empty string, with no error reported.
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	static std::string Flattened(const BMessage& message)
	{
		// The buffer gets its full size up front because this Flatten writes into memory the
		// caller provides.
		std::string bytes(size_t(message.FlattenedSize()), '\0');
		EXPECT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
		return bytes;
	}

	std::set<std::string> Names(const std::string& directory) const
	{
		std::set<std::string> names;
		// The iterator would throw on a missing directory; here that gives an empty set. Entries
		// of subdirectories are not listed, and the set makes comparisons independent of the
		// directory's order.
		if (std::filesystem::exists(directory))
			for (const auto& entry : std::filesystem::directory_iterator(directory))
				names.insert(entry.path().filename().string());
		return names;
	}

	// The store lives on the heap so that a test can choose with reset() the moment its destructor
	// runs, which is when a changed store is saved.
	static std::unique_ptr<TPreferences> Open() { return std::make_unique<TPreferences>(kName); }

	std::string fRoot;
	std::string fConfig;
	std::string fFile;
	std::string fOldCwd;
	// Holds name and former value; nullopt stands for a variable that was not set.
	std::vector<std::pair<std::string, std::optional<std::string>>> fSavedEnvironment;
};

TEST_F(PreferencesStoreTest, FirstStartWritesOnlyAChangedStore)
{
	auto store = Open();
	EXPECT_EQ(store->status, B_ENTRY_NOT_FOUND);
	EXPECT_STREQ(store->path.Path(), fFile.c_str());
	EXPECT_EQ(store->what, kPref);
	EXPECT_TRUE(store->IsEmpty());
	EXPECT_FALSE(store->changed);
	store.reset();
	// An unchanged store must not even create the settings directory, let alone the file.
	EXPECT_FALSE(std::filesystem::exists(fConfig));

	store = Open();
	store->SetRect("Window_Rect", BRect(100, 100, 300, 400));
	EXPECT_TRUE(store->changed);
	store.reset();

	struct stat info;
	ASSERT_EQ(stat(fFile.c_str(), &info), 0);
	// The mask drops the file type and keeps the permission bits: 0600 lets the owner alone read
	// and write, and 0700 below does the same for the directory.
	EXPECT_EQ(info.st_mode & 07777, 0600u);
	ASSERT_EQ(stat(fConfig.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 07777, 0700u);
	// The exact listing also shows that saving leaves no temporary or backup file behind.
	EXPECT_EQ(Names(fConfig), (std::set<std::string> {kName}));

	store = Open();
	EXPECT_EQ(store->status, B_OK);
	EXPECT_EQ(store->what, kPref);
	BRect rect;
	EXPECT_EQ(store->FindRect("Window_Rect", &rect), B_OK);
	EXPECT_EQ(rect, BRect(100, 100, 300, 400));
}

// Runs the same steps for every setter in the table: set "k" in round 0, set it again in round 1,
// then check that one item with the second value remains. The last column tells whether the setter
// marks the store, and so whether a file must appear.
TEST_F(PreferencesStoreTest, SettersReplaceItemZeroAndOnlySomeMarkChanged)
{
	struct Row {
		const char* name;
		std::function<void(TPreferences&, int)> set; // value depends on the round
		// Applied to the store in memory and, for setters that mark, to the one read back from
		// disk.
		std::function<bool(const BMessage&)> holdsRoundOne;
		bool marks;
	};
	// These two differ in nothing but their what code, which is how the check tells the rounds
	// apart. The lambda below refers to them, so they must outlive the table.
	BMessage nested0('nst0');
	BMessage nested1('nst1');
	const Row rows[] = {
	    {"SetRect", [](TPreferences& s, int n) { s.SetRect("k", BRect(n, 0, 10, 10)); },
	        [](const BMessage& m) {
		        BRect r;
		        return m.FindRect("k", &r) == B_OK && r == BRect(1, 0, 10, 10);
	        },
	        true},
	    {"SetString", [](TPreferences& s, int n) { s.SetString("k", n == 0 ? "zero" : "one"); },
	        [](const BMessage& m) {
		        const char* v = nullptr;
		        return m.FindString("k", &v) == B_OK && std::string(v) == "one";
	        },
	        true},
	    {"SetInt32", [](TPreferences& s, int n) { s.SetInt32("k", n + 40); },
	        [](const BMessage& m) {
		        int32 v;
		        return m.FindInt32("k", &v) == B_OK && v == 41;
	        },
	        true},
	    {"SetData",
	        [](TPreferences& s, int n) {
		        const char bytes[] = {'d', char('0' + n), 'x'};
		        s.SetData("k", B_RAW_TYPE, bytes, 3);
	        },
	        [](const BMessage& m) {
		        const void* data = nullptr;
		        ssize_t size = 0;
		        // The size is tested before the bytes are read, so a shorter item cannot cause a
		        // read past its end. Round 1 stores 'd', '0' + 1, 'x', which is "d1x".
		        return m.FindData("k", B_RAW_TYPE, &data, &size) == B_OK && size == 3
		            && std::string(static_cast<const char*>(data), 3) == "d1x";
	        },
	        false},
	    {"SetMessage",
	        [&](TPreferences& s, int n) { s.SetMessage("k", n == 0 ? &nested0 : &nested1); },
	        [](const BMessage& m) {
		        BMessage v;
		        return m.FindMessage("k", &v) == B_OK && v.what == FourCC('n', 's', 't', '1');
	        },
	        false},
	    {"SetPoint", [](TPreferences& s, int n) { s.SetPoint("k", BPoint(n, 2)); },
	        [](const BMessage& m) {
		        BPoint v;
		        return m.FindPoint("k", &v) == B_OK && v == BPoint(1, 2);
	        },
	        false},
	    {"SetDouble", [](TPreferences& s, int n) { s.SetDouble("k", n + 0.5); },
	        [](const BMessage& m) {
		        double v;
		        return m.FindDouble("k", &v) == B_OK && v == 1.5;
	        },
	        false},
	    {"SetFloat", [](TPreferences& s, int n) { s.SetFloat("k", n + 0.25f); },
	        [](const BMessage& m) {
		        float v;
		        return m.FindFloat("k", &v) == B_OK && v == 1.25f;
	        },
	        false},
	    {"SetInt64", [](TPreferences& s, int n) { s.SetInt64("k", (int64(1) << 40) + n); },
	        [](const BMessage& m) {
		        int64 v;
		        // 2^40 + 1 does not fit in 32 bits, so a value cut down on the way would not
		        // compare equal.
		        return m.FindInt64("k", &v) == B_OK && v == (int64(1) << 40) + 1;
	        },
	        false},
	    {"SetInt16", [](TPreferences& s, int n) { s.SetInt16("k", int16(-300 - n)); },
	        [](const BMessage& m) {
		        int16 v;
		        return m.FindInt16("k", &v) == B_OK && v == -301;
	        },
	        false},
	    {"SetInt8", [](TPreferences& s, int n) { s.SetInt8("k", int8(-100 - n)); },
	        [](const BMessage& m) {
		        int8 v;
		        return m.FindInt8("k", &v) == B_OK && v == -101;
	        },
	        false},
	    {"SetBool", [](TPreferences& s, int n) { s.SetBool("k", n == 1); },
	        [](const BMessage& m) {
		        bool v = false;
		        return m.FindBool("k", &v) == B_OK && v;
	        },
	        false},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// Removes the file a marking setter left in the row before; otherwise this store would
		// start with that row's "k", perhaps of another type.
		std::filesystem::remove_all(fConfig);
		auto store = Open();
		row.set(*store, 0);
		row.set(*store, 1);
		EXPECT_TRUE(row.holdsRoundOne(*store));
		type_code type = 0;
		int32 count = 0;
		EXPECT_EQ(store->GetInfo("k", &type, &count), B_OK);
		// A count of 2 would mean that the second call had appended an item instead of replacing
		// item 0.
		EXPECT_EQ(count, 1);
		EXPECT_EQ(store->CountNames(B_ANY_TYPE), 1);
		EXPECT_EQ(store->changed, row.marks);
		store.reset();
		// A setter that does not mark loses its value here: the store is destroyed without
		// writing.
		EXPECT_EQ(std::filesystem::exists(fFile), row.marks);
		if (row.marks) {
			auto reloaded = Open();
			EXPECT_EQ(reloaded->status, B_OK);
			EXPECT_TRUE(row.holdsRoundOne(*reloaded));
		}
	}

	// Plain adds do not mark the store either.
	std::filesystem::remove_all(fConfig);
	auto store = Open();
	store->AddBool("saveData", true);
	store->AddFloat("defWidth", 150);
	store.reset();
	EXPECT_FALSE(std::filesystem::exists(fConfig));
}

TEST_F(PreferencesStoreTest, SetterOnAnotherTypeMarksButStoresNothing)
{
	auto store = Open();
	store->AddInt8("k", 7);
	// The name already holds an int8, so the string is not stored, yet the store counts as changed
	// and will be saved.
	store->SetString("k", "text");
	EXPECT_TRUE(store->changed);
	store->SetBool("k", true);
	const char* text = nullptr;
	EXPECT_NE(store->FindString("k", &text), B_OK);
	bool flag;
	EXPECT_NE(store->FindBool("k", &flag), B_OK);
	store.reset();

	store = Open();
	ASSERT_EQ(store->status, B_OK);
	type_code type = 0;
	int32 count = 0;
	EXPECT_EQ(store->GetInfo("k", &type, &count), B_OK);
	// The file was written because of the mark, and it holds the original int8 untouched by either
	// setter.
	EXPECT_EQ(type, B_INT8_TYPE);
	EXPECT_EQ(count, 1);
}

TEST_F(PreferencesStoreTest, SavedStoreReadsBackTheSameMessage)
{
	auto store = Open();
	BMessage inner('cchg');
	inner.AddPoint("p", BPoint(1.5f, -2));
	store->SetRect("Window_Rect", BRect(1, 2, 3, 4));
	store->AddBool("saveData", false);
	store->AddInt8("BG:red", -56);
	// A second item under the same name, so the comparison also covers fields with several values.
	store->AddInt8("BG:red", 12);
	store->SetMessage("nested", &inner);
	// The data begins with a zero byte; the explicit size of 3 keeps it from being taken for an
	// empty string.
	store->SetData("A0", B_RAW_TYPE, "\0\1\2", 3);
	store->SetString("S0", "clipping text");
	store->SetInt32("Total", 1);
	// Copied before the reset, because the store is gone afterwards. The copy takes just the
	// message part, which is all the comparison needs.
	BMessage expected(*store);
	store.reset();

	store = Open();
	ASSERT_EQ(store->status, B_OK);
	EXPECT_TRUE(store->HasSameData(expected));

	// A later, smaller save leaves nothing of the earlier one.
	store.reset();
	std::filesystem::remove(fFile);
	store = Open();
	store->SetInt32("Total", 0);
	BMessage smaller(*store);
	store.reset();
	EXPECT_EQ(ReadBytes(fFile), Flattened(smaller));
}

// A store is current only while it holds what the file holds: a file
// replaced or removed since, a store that was changed, and a store that read
// no file are not.
TEST_F(PreferencesStoreTest, AStoreIsCurrentOnlyWhileTheFileIsUnchanged)
{
	BMessage first('pref');
	first.AddString("S0", "first");
	BMessage second('pref');
	// This text is longer than the first, so the two files differ in size as well as in content.
	second.AddString("S0", "second, longer");

	EXPECT_FALSE(Open()->Current());

	WriteBytes(fFile, Flattened(first));
	auto store = Open();
	EXPECT_TRUE(store->Current());
	WriteBytes(fFile, Flattened(second));
	EXPECT_FALSE(store->Current());

	store = Open();
	EXPECT_TRUE(store->Current());
	std::filesystem::remove(fFile);
	EXPECT_FALSE(store->Current());

	WriteBytes(fFile, Flattened(first));
	store = Open();
	store->SetString("S0", "changed");
	// Here the file is untouched; the change in memory alone ends the match.
	EXPECT_FALSE(store->Current());
	store.reset();

	std::string damaged = Flattened(first);
	// Half of a flattened message cannot be read back, so this store holds nothing of the file.
	damaged.resize(damaged.size() / 2);
	WriteBytes(fFile, damaged);
	EXPECT_FALSE(Open()->Current());
}

// A store made from a read-ahead holds what a store reading the file itself
// holds when it is made, whenever the read ran: a file replaced meanwhile, a
// damaged file and a missing one are the store's as if it had read them.
TEST_F(PreferencesStoreTest, AReadAheadGivesTheFileAsItIsWhenTheStoreIsMade)
{
	BMessage first('pref');
	first.AddString("S0", "first");
	first.AddRect("F0", BRect(1, 2, 30, 40));
	first.AddInt32("Total", 1);
	BMessage second('pref');
	second.AddString("S0", "second, longer");
	// The read-ahead is passed by pointer and stays with the caller, so one test step can offer
	// the same one to two stores.
	auto fromReadAhead = [this](TPreferencesReadAhead* readAhead) {
		return std::make_unique<TPreferences>(kName, readAhead);
	};

	WriteBytes(fFile, Flattened(first));
	{
		TPreferencesReadAhead readAhead(kName);
		EXPECT_TRUE(readAhead.Started());
		auto store = fromReadAhead(&readAhead);
		EXPECT_EQ(store->status, B_OK);
		// The yardstick is a store that read the file without help; both must flatten to the same
		// bytes.
		EXPECT_EQ(Flattened(*store), Flattened(*Open()));
		EXPECT_TRUE(store->Current());
		// Only the first store takes what was read.
		WriteBytes(fFile, Flattened(second));
		// The read-ahead was used up by the store above, so this one has to read the file itself
		// and finds the second message, not the first.
		EXPECT_EQ(Flattened(*fromReadAhead(&readAhead)), Flattened(second));
	}

	{
		WriteBytes(fFile, Flattened(first));
		TPreferencesReadAhead readAhead(kName);
		// The file is replaced after the read-ahead was made but before the store is. The store
		// must hold the second message whether or not the read had already finished.
		WriteBytes(fFile, Flattened(second));
		EXPECT_EQ(Flattened(*fromReadAhead(&readAhead)), Flattened(second));
	}

	// A read-ahead moved on is taken where it ends up.
	{
		WriteBytes(fFile, Flattened(first));
		TPreferencesReadAhead readAhead(kName);
		TPreferencesReadAhead moved(std::move(readAhead));
		EXPECT_EQ(Flattened(*fromReadAhead(&moved)), Flattened(first));
	}

	std::string damaged = Flattened(first);
	damaged.resize(damaged.size() / 2);
	WriteBytes(fFile, damaged);
	{
		TPreferencesReadAhead readAhead(kName);
		auto store = fromReadAhead(&readAhead);
		EXPECT_NE(store->status, B_OK);
		EXPECT_TRUE(store->IsEmpty());
		// Marks the store, so that its destructor at the end of this block writes a file and first
		// moves the damaged one to ".bad".
		store->SetString("S0", "new");
	}
	EXPECT_TRUE(std::filesystem::exists(fFile + ".bad"));

	std::filesystem::remove(fFile);
	TPreferencesReadAhead missing(kName);
	// With no file to read, nothing is started, and a store given this read-ahead still reports
	// failure.
	EXPECT_FALSE(missing.Started());
	EXPECT_NE(fromReadAhead(&missing)->status, B_OK);
}

TEST_F(PreferencesStoreTest, DirectoryLookupFailureNeverWrites)
{
	// With this variable gone the directory has to come from HOME, and neither an empty nor a
	// relative value is usable.
	unsetenv("XDG_CONFIG_HOME");
	for (const char* home : {"", "relative/home"}) {
		SCOPED_TRACE(home);
		setenv("HOME", home, 1);
		auto store = Open();
		EXPECT_EQ(store->status, B_ENTRY_NOT_FOUND);
		EXPECT_NE(store->path.InitCheck(), B_OK);
		EXPECT_TRUE(store->IsEmpty());
		store->SetRect("Window_Rect", BRect(0, 0, 10, 10));
		store->SetInt32("Total", 0);
		store.reset();
		// The current directory is fRoot, so a store that accepted "relative/home" would have left
		// an entry here.
		EXPECT_EQ(Names(fRoot), std::set<std::string> {});
	}
}

TEST_F(PreferencesStoreTest, UnreadableFileIsMovedAsideOnlyWhenWriting)
{
	const std::string garbage = "this is not a settings file";
	WriteBytes(fFile, garbage);

	auto store = Open();
	EXPECT_NE(store->status, B_OK);
	// Damage must be distinguishable from a first start, where the file is simply missing.
	EXPECT_NE(store->status, B_ENTRY_NOT_FOUND);
	EXPECT_TRUE(store->IsEmpty());
	EXPECT_EQ(store->what, kPref);
	store.reset();
	// Nothing was set, so destroying the store leaves the unreadable file in place, byte for byte.
	EXPECT_EQ(ReadBytes(fFile), garbage);
	EXPECT_EQ(Names(fConfig), (std::set<std::string> {kName}));

	// A truncated message is unreadable too; each one is kept under a new name.
	BMessage valid(kPref);
	valid.AddString("S0", "some text that makes the message longer");
	const std::string truncated = Flattened(valid).substr(0, 20);
	for (const std::string& bad : {garbage, truncated}) {
		// In the second round this overwrites the valid file saved by the first. The ".bad" name
		// is taken by then, so the truncated bytes end up under ".bad.1".
		WriteBytes(fFile, bad);
		store = Open();
		EXPECT_NE(store->status, B_OK);
		store->SetInt32("Total", 0);
		store.reset();
	}
	EXPECT_EQ(Names(fConfig),
	    (std::set<std::string> {
	        kName, std::string(kName) + ".bad", std::string(kName) + ".bad.1"}));
	EXPECT_EQ(ReadBytes(fFile + ".bad"), garbage);
	EXPECT_EQ(ReadBytes(fFile + ".bad.1"), truncated);
	store = Open();
	EXPECT_EQ(store->status, B_OK);
	EXPECT_TRUE(store->HasInt32("Total"));
}

TEST_F(PreferencesStoreTest, FileThatCannotBeOpenedIsNotMovedAside)
{
	// A directory in the file's place cannot be opened as a file; it is not
	// an unreadable settings file and must stay where it is.
	WriteBytes(fFile + "/inside", "x");
	auto store = Open();
	// Failing to open gets its own status, which separates this case from a file that opens but
	// holds no message.
	EXPECT_EQ(store->status, B_IS_A_DIRECTORY);
	store->SetRect("Window_Rect", BRect(0, 0, 1, 1));
	// The store is marked, so a save is due here; it must neither replace the directory nor rename
	// it.
	store.reset();
	EXPECT_EQ(Names(fConfig), (std::set<std::string> {kName}));
	EXPECT_EQ(ReadBytes(fFile + "/inside"), "x");
}

TEST_F(PreferencesStoreTest, BytesAfterTheMessageAreIgnored)
{
	BMessage saved(kPref);
	saved.AddInt32("Total", 3);
	saved.AddString("S0", "text");
	WriteBytes(fFile, Flattened(saved) + "old bytes of a longer file");

	auto store = Open();
	ASSERT_EQ(store->status, B_OK);
	EXPECT_TRUE(store->HasSameData(saved));
}

// The settings tool, run as a process on files the store wrote.
struct ToolResult {
	// The tool's exit code, or -1 when it did not end by exiting, for example after a signal.
	int exitStatus;
	std::string out;
	std::string err;
};

class SettingsToolTest : public PreferencesStoreTest {
protected:
	// Hands the arguments to a shell as they are, so callers must quote paths themselves. The
	// child inherits the current directory and environment from SetUp: relative names resolve in
	// fRoot, and the tool finds the test's settings directory.
	ToolResult Run(const std::string& arguments)
	{
		const std::string out = fRoot + "/tool.out";
		const std::string err = fRoot + "/tool.err";
		std::string command = std::string("'") + CLIPFEN_SETTINGS_TOOL + "' " + arguments + " >'"
		    + out + "' 2>'" + err + "'";
		// system() returns a wait status, not the exit code, so it is taken apart below.
		int status = std::system(command.c_str());
		ToolResult result {
		    WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadBytes(out), ReadBytes(err)};
		std::filesystem::remove(out);
		std::filesystem::remove(err);
		return result;
	}
};

TEST_F(SettingsToolTest, DumpJsonOfAStoreFile)
{
	{
		// The inner block ends the store's life, and so writes the file, before the tool is run on
		// it.
		TPreferences store(kName);
		BMessage inner('cchg');
		inner.AddPoint("p", BPoint(1.5f, -2));
		// A what code of 7 is not four printable characters, so the dump shows it as a number,
		// while 'cchg' appears as text.
		BMessage deep(uint32(7));
		inner.AddMessage("deep", &deep);
		store.SetRect("Window_Rect", BRect(100, 100, 300, 400.5f));
		store.AddBool("saveData", true);
		// The dump shows this float with nine significant digits, 0.100000001, and the double 0.1
		// further down with seventeen.
		store.AddFloat("defWidth", 0.1f);
		// JSON has no notation for NaN or infinity; both are expected as null.
		store.AddFloat("odd", NAN);
		store.AddFloat("odd", -INFINITY);
		store.AddInt8("BG:red", -56);
		store.AddInt8("BG:red", 127);
		store.AddDouble("d", 0.1);
		store.AddInt64("big", -(int64(1) << 40));
		store.SetString("S0", "q\"b\\s\n\x01\xff caf\xc3\xa9 \xe2\x82");
		// Raw data is dumped as Base64: the bytes 00 01 02 ff become "AAEC/w==".
		store.SetData("A0", B_RAW_TYPE, "\0\1\2\xff", 4);
		store.SetMessage("nested", &inner);
		store.SetInt32("Total", 2);
	}
	// Fields are expected in the order they were first added, and the text must match exactly,
	// down to the spaces and the final newline.
	const std::string expected
	    = R"({"what": "pref", "fields": [)"
	      R"({"name": "Window_Rect", "type": "RECT", "items": [[100, 100, 300, 400.5]]}, )"
	      R"({"name": "saveData", "type": "BOOL", "items": [true]}, )"
	      R"({"name": "defWidth", "type": "FLOT", "items": [0.100000001]}, )"
	      R"({"name": "odd", "type": "FLOT", "items": [null, null]}, )"
	      R"({"name": "BG:red", "type": "BYTE", "items": [-56, 127]}, )"
	      R"({"name": "d", "type": "DBLE", "items": [0.10000000000000001]}, )"
	      R"({"name": "big", "type": "LLNG", "items": [-1099511627776]}, )"
	      R"({"name": "S0", "type": "CSTR", "items": ["q\"b\\s\n\u0001\u00ff café \u00e2\u0082"]}, )"
	      R"({"name": "A0", "type": "RAWT", "items": ["AAEC/w=="]}, )"
	      R"({"name": "nested", "type": "MSGG", "items": [{"what": "cchg", "fields": [)"
	      R"({"name": "p", "type": "BPNT", "items": [[1.5, -2]]}, )"
	      R"({"name": "deep", "type": "MSGG", "items": [{"what": 7, "fields": []}]}]}]}, )"
	      R"({"name": "Total", "type": "LONG", "items": [2]}]})"
	      "\n";

	ToolResult byPath = Run("dump --json '" + fFile + "'");
	EXPECT_EQ(byPath.exitStatus, 0) << byPath.err;
	EXPECT_EQ(byPath.out, expected);
	EXPECT_EQ(byPath.err, "");

	// Without a file it reads the program's own one from the settings directory.
	ToolResult byDefault = Run("dump --json");
	EXPECT_EQ(byDefault.exitStatus, 0) << byDefault.err;
	EXPECT_EQ(byDefault.out, expected);

	ToolResult text = Run("dump '" + fFile + "'");
	EXPECT_EQ(text.exitStatus, 0);
	// The plain form is checked loosely, by field names alone, so its layout may change without
	// breaking this test.
	EXPECT_NE(text.out.find("Window_Rect"), std::string::npos);
	EXPECT_NE(text.out.find("Total"), std::string::npos);
}

TEST_F(SettingsToolTest, ErrorsAndUsage)
{
	auto oneLine = [](const std::string& text) {
		// True for exactly one line: the first newline must also be the last character. The check
		// for empty text comes first because back() needs at least one character.
		return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
	};
	WriteBytes(fRoot + "/garbage", "not a message");
	struct Row {
		const char* arguments;
		// 1 stands for a file that is missing or unreadable, 2 for arguments the tool does not
		// accept.
		int exitStatus;
	};
	const Row rows[] = {
	    {"dump missing-file", 1},
	    {"dump --json garbage", 1},
	    {"dump --json", 1}, // no settings file yet
	    {"", 2},
	    {"show", 2},
	    {"dump --frob", 2},
	    {"dump a b", 2},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.arguments);
		ToolResult result = Run(row.arguments);
		EXPECT_EQ(result.exitStatus, row.exitStatus);
		// Errors must leave standard output empty, so that a caller reading the dump never gets a
		// partial one.
		EXPECT_EQ(result.out, "");
		// A file error is a single line; a usage message may take several, so there it is enough
		// that something was printed.
		if (row.exitStatus == 1)
			EXPECT_TRUE(oneLine(result.err)) << result.err;
		else
			EXPECT_FALSE(result.err.empty());
	}
}

} // namespace

/*
 * Runs the path, settings lookup, file, entry and atomic replacement calls against the real file
 * system and checks both the returned status and what is left on disk. Tests that touch files
 * share a fixture that gives each one its own directory under /tmp, and they compare contents,
 * modes and directory listings there. Process-wide state such as environment variables and the
 * umask is changed only around the calls under test and then put back. The file size limit can't
 * be undone that way, so that case runs in a forked child.
 */
#include <AtomicFile.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Path.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A fresh directory for each test, removed afterwards.
class StorageTest : public testing::Test {
protected:
	void SetUp() override
	{
		// mkdtemp overwrites the trailing X characters in place, so this has to be a writable
		// array and not a pointer to a literal.
		char pattern[] = "/tmp/clipfen-storage-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		// Assigned only after mkdtemp has succeeded, so TearDown never receives the unfilled
		// template.
		fDir = pattern;
	}

	// remove_all deletes symbolic links themselves and doesn't follow them, so links planted by a
	// test can't lead it out of the directory.
	void TearDown() override { std::filesystem::remove_all(fDir); }

	std::string At(const std::string& name) const { return fDir + "/" + name; }

	static void WriteText(const std::string& path, const std::string& text)
	{
		// The unnamed stream is destroyed at the end of the statement, which flushes and closes
		// the file before the caller looks at it. An existing file is truncated first.
		std::ofstream(path, std::ios::binary) << text;
	}

	static std::string ReadText(const std::string& path)
	{
		// A file that can't be opened reads as an empty string, so callers that expect empty
		// content also check the directory listing.
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	std::set<std::string> Names(const std::string& directory) const
	{
		// A set makes the comparison independent of the order in which the directory is read. Dot
		// files are included, so leftover temporaries show up, and links appear under their own
		// names.
		std::set<std::string> names;
		for (const auto& entry : std::filesystem::directory_iterator(directory))
			names.insert(entry.path().filename().string());
		return names;
	}

	static mode_t ModeOf(const std::string& path)
	{
		struct stat info;
		// lstat reports on a link itself and not on its target. The mask below drops the file type
		// and keeps the permission, set-id and sticky bits.
		EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
		return info.st_mode & 07777;
	}

	std::string fDir;
};

// Sets or unsets environment variables for one scope and puts them back.
class ScopedEnvironment {
public:
	void Set(const char* name, const char* value)
	{
		// The old value has to be saved before the variable changes, otherwise the destructor
		// would restore the new one.
		Remember(name);
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}

	~ScopedEnvironment()
	{
		// Each name is stored once, so the order of restoring doesn't matter.
		for (auto& [name, value] : fSaved) {
			if (value)
				setenv(name.c_str(), value->c_str(), 1);
			else
				unsetenv(name.c_str());
		}
	}

private:
	void Remember(const char* name)
	{
		// Only the value from before the first Set is kept. If XDG_CONFIG_HOME is set twice in one
		// scope, the destructor brings back what was there before both calls.
		for (auto& saved : fSaved)
			if (saved.first == name)
				return;
		const char* old = getenv(name);
		// The value is copied because a later setenv may invalidate the pointer from getenv. An
		// empty optional means the variable was unset, which differs from being set to an empty
		// string.
		fSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
	}

	std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

// Returns the home directory from the user database without consulting HOME, or an empty string
// when there is no entry for the user.
std::string PasswordHome()
{
	struct passwd* entry = getpwuid(getuid());
	return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

TEST(FindDirectoryTest, SettingsDirectoryFollowsTheEnvironment)
{
	struct Row {
		const char* name;
		const char* configHome; // null: unset
		const char* home; // null: unset
		status_t status;
		std::string expected;
	};
	const std::string passwordHome = PasswordHome();
	// Only an unset HOME falls back to the user database; an empty or relative one is an error.
	// The last row depends on the machine: a home of "/" must give "/.config" and not "//.config",
	// and a home that isn't absolute must be refused.
	const Row rows[] = {
	    {"absolute XDG_CONFIG_HOME wins", "/x/conf", "/h", B_OK, "/x/conf"},
	    {"trailing slash dropped", "/x/conf/", "/h", B_OK, "/x/conf"},
	    {"relative XDG_CONFIG_HOME ignored", "rel/conf", "/h", B_OK, "/h/.config"},
	    {"empty XDG_CONFIG_HOME ignored", "", "/h", B_OK, "/h/.config"},
	    {"unset XDG_CONFIG_HOME", nullptr, "/h", B_OK, "/h/.config"},
	    {"empty HOME refused", nullptr, "", B_ENTRY_NOT_FOUND, ""},
	    {"relative HOME refused", "rel", "home", B_ENTRY_NOT_FOUND, ""},
	    {"unset HOME uses the password database", nullptr, nullptr,
	        passwordHome.empty() || passwordHome[0] != '/' ? B_ENTRY_NOT_FOUND : B_OK,
	        passwordHome == "/" ? "/.config" : passwordHome + "/.config"},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		// Declared inside the loop so that each row starts from the original environment.
		ScopedEnvironment environment;
		environment.Set("XDG_CONFIG_HOME", row.configHome);
		environment.Set("HOME", row.home);
		for (directory_which which : {B_COMMON_SETTINGS_DIRECTORY, B_USER_SETTINGS_DIRECTORY}) {
			// Starts with a valid path so that the failing rows prove the lookup clears it and
			// doesn't leave the old value behind.
			BPath path("/stale");
			EXPECT_EQ(find_directory(which, &path), row.status);
			if (row.status == B_OK)
				EXPECT_STREQ(path.Path(), row.expected.c_str());
			else
				EXPECT_EQ(path.Path(), nullptr);
		}
	}
}

TEST_F(StorageTest, FindDirectoryCreatesMissingDirectoriesOnlyWhenAsked)
{
	ScopedEnvironment environment;
	const std::string configHome = At("a/b/config");
	environment.Set("XDG_CONFIG_HOME", configHome.c_str());

	BPath path;
	ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
	// The lookup succeeds and names the directory even though not even its first component exists.
	EXPECT_FALSE(std::filesystem::exists(At("a")));

	// With no umask, the 0700 checked below must come from the call itself. Under a umask of 077,
	// directories requested with 0777 would pass as well.
	mode_t oldMask = umask(0);
	EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_OK);
	umask(oldMask);
	EXPECT_STREQ(path.Path(), configHome.c_str());
	for (const char* created : {"a", "a/b", "a/b/config"})
		EXPECT_EQ(ModeOf(At(created)), 0700u) << created;

	WriteText(At("file"), "x");
	const std::string underFile = At("file/config");
	// The parent of this path is a regular file, so the directory can't be created beneath it.
	environment.Set("XDG_CONFIG_HOME", underFile.c_str());
	EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
	EXPECT_EQ(find_directory(directory_which(12345), &path), B_BAD_VALUE);
}

TEST(PathTest, SetToAppendLeafAndParent)
{
	char cwd[4096];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	// One component of 300 characters exceeds the 255 bytes that common file systems allow for a
	// name.
	const std::string longName(300, 'x');
	struct Row { // NOLINT(clang-analyzer-optin.performance.Padding): columns in reading order
		const char* path;
		const char* leaf;
		bool normalize;
		const char* append; // null: no append
		status_t status;
		std::string expected;
		std::string expectedLeaf;
	};
	// Paths are tidied even when normalize is false: in "/a//b/./c/../d/" the double slash, the
	// dot and the trailing slash go and ".." cancels "c", which leaves "/a/b/d". An absolute leaf
	// or appended path is refused and doesn't replace the base.
	const Row rows[] = {
	    {"/a/b", nullptr, false, nullptr, B_OK, "/a/b", "b"},
	    {"/a", "b", false, nullptr, B_OK, "/a/b", "b"},
	    {"/a", nullptr, false, "Clipfen_prefs", B_OK, "/a/Clipfen_prefs", "Clipfen_prefs"},
	    {"/a", nullptr, false, "b/c", B_OK, "/a/b/c", "c"},
	    {"/a//b/./c/../d/", nullptr, false, nullptr, B_OK, "/a/b/d", "d"},
	    {"/a/b", nullptr, true, "../c", B_OK, "/a/c", "c"},
	    {"/", nullptr, false, nullptr, B_OK, "/", ""},
	    {"/..", nullptr, false, nullptr, B_OK, "/", ""},
	    {"rel", nullptr, false, nullptr, B_OK, std::string(cwd) + "/rel", "rel"},
	    {"/a", nullptr, false, "/abs", B_BAD_VALUE, "", ""},
	    {"/a", "/abs", false, nullptr, B_BAD_VALUE, "", ""},
	    {"", nullptr, false, nullptr, B_BAD_VALUE, "", ""},
	    {"/a", longName.c_str(), false, nullptr, B_NAME_TOO_LONG, "", ""},
	};
	for (const Row& row : rows) {
		SCOPED_TRACE(std::string(row.path) + " + " + (row.leaf ? row.leaf : "")
		    + (row.append ? std::string(" append ") + row.append : ""));
		BPath path(row.path, row.leaf, row.normalize);
		// Append runs only on a valid path, so status holds the first error from either step.
		status_t status = path.InitCheck();
		if (row.append != nullptr && status == B_OK)
			status = path.Append(row.append);
		EXPECT_EQ(status, row.status);
		// A failed Append invalidates the whole object: InitCheck reports the same error, and Path
		// and Leaf return null below. The root is different, being valid with an empty leaf.
		EXPECT_EQ(path.InitCheck(), row.status);
		if (row.status == B_OK) {
			EXPECT_EQ(path.Path(), row.expected);
			EXPECT_EQ(path.Leaf(), row.expectedLeaf);
		} else {
			EXPECT_EQ(path.Path(), nullptr);
			EXPECT_EQ(path.Leaf(), nullptr);
		}
	}

	BPath parent;
	EXPECT_EQ(BPath("/a/b").GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/a");
	EXPECT_EQ(BPath("/a").GetParent(&parent), B_OK);
	EXPECT_STREQ(parent.Path(), "/");
	// The root has no parent, so this is an error and doesn't return the root again.
	EXPECT_EQ(BPath("/").GetParent(&parent), B_ENTRY_NOT_FOUND);
	BPath unset;
	EXPECT_EQ(unset.Append("x"), B_NO_INIT);
	EXPECT_EQ(unset.Path(), nullptr);
}

TEST_F(StorageTest, FileOpenModes)
{
	// The steps below build on each other: each open sees the content left by the one before, so
	// their order matters.
	const std::string path = At("f");
	BFile file;
	EXPECT_EQ(file.InitCheck(), B_NO_INIT);

	EXPECT_EQ(file.SetTo(path.c_str(), B_READ_ONLY), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(file.SetTo(path.c_str(), B_WRITE_ONLY), B_ENTRY_NOT_FOUND);
	// Write access alone must not create the file; that takes B_CREATE_FILE.
	EXPECT_FALSE(std::filesystem::exists(path));

	ASSERT_EQ(file.SetTo(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS), B_OK);
	EXPECT_EQ(file.Write("hello world", 11), 11);
	EXPECT_EQ(file.Position(), 11);
	char byte;
	EXPECT_EQ(file.ReadAt(0, &byte, 1), B_PERMISSION_DENIED);
	file.Unset();
	EXPECT_EQ(file.InitCheck(), B_NO_INIT);

	EXPECT_EQ(
	    file.SetTo(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS), B_FILE_EXISTS);
	EXPECT_EQ(ReadText(path), "hello world");

	// Without erasing, a shorter write leaves the bytes after it.
	ASSERT_EQ(file.SetTo(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE), B_OK);
	EXPECT_EQ(file.WriteAt(0, "HE", 2), 2);
	file.Unset();
	EXPECT_EQ(ReadText(path), "HEllo world");

	// The position starts at the end, offset 11, so one more byte makes the file 12 bytes long.
	ASSERT_EQ(file.SetTo(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END), B_OK);
	EXPECT_EQ(file.Write("!", 1), 1);
	file.Unset();
	EXPECT_EQ(ReadText(path), "HEllo world!");

	ASSERT_EQ(file.SetTo(path.c_str(), B_READ_ONLY), B_OK);
	EXPECT_FALSE(file.IsWritable());
	EXPECT_EQ(file.Write("x", 1), B_PERMISSION_DENIED);
	EXPECT_EQ(file.WriteAt(0, "x", 1), B_PERMISSION_DENIED);
	EXPECT_EQ(file.SetSize(0), B_PERMISSION_DENIED);
	off_t size = 0;
	EXPECT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 12);
	// Zero filled, so the five bytes read below are followed by a terminator for the string
	// comparison.
	char buffer[8] = {};
	EXPECT_EQ(file.Seek(6, SEEK_SET), 6);
	EXPECT_EQ(file.Read(buffer, 5), 5);
	EXPECT_STREQ(buffer, "world");
	EXPECT_EQ(file.Position(), 11);
	// One byte before the end of 12 is offset 11. Reading 8 bytes there returns the single byte
	// left, and reading at 12 returns 0, since end of file isn't an error.
	EXPECT_EQ(file.Seek(-1, SEEK_END), 11);
	EXPECT_EQ(file.ReadAt(11, buffer, 8), 1);
	EXPECT_EQ(file.ReadAt(12, buffer, 8), 0);
	file.Unset();
	// Confirms that the refused writes and the refused SetSize changed nothing.
	EXPECT_EQ(ReadText(path), "HEllo world!");

	ASSERT_EQ(file.SetTo(path.c_str(), B_READ_WRITE | B_ERASE_FILE), B_OK);
	EXPECT_EQ(file.GetSize(&size), B_OK);
	EXPECT_EQ(size, 0);
	EXPECT_EQ(file.WriteAt(0, "abc", 3), 3);
	EXPECT_EQ(file.SetSize(2), B_OK);
	EXPECT_EQ(file.Sync(), B_OK);
	// SetSize cut "abc" to two bytes, so asking for 8 returns 2.
	EXPECT_EQ(file.ReadAt(0, buffer, 8), 2);
	file.Unset();
	EXPECT_EQ(ReadText(path), "ab");
}

TEST_F(StorageTest, FileRefusesNodesThatAreNotRegularFiles)
{
	BFile file;
	EXPECT_EQ(file.SetTo(fDir.c_str(), B_READ_ONLY), B_IS_A_DIRECTORY);
	EXPECT_EQ(file.SetTo(fDir.c_str(), B_READ_WRITE), B_IS_A_DIRECTORY);

	// Opening a FIFO must neither block nor succeed; erasing must not touch it.
	const std::string fifo = At("fifo");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	EXPECT_EQ(file.SetTo(fifo.c_str(), B_READ_ONLY), B_NOT_ALLOWED);
	// The failed open leaves its status in the object, and Read below returns that same status.
	EXPECT_EQ(file.InitCheck(), B_NOT_ALLOWED);
	char byte;
	EXPECT_EQ(file.Read(&byte, 1), B_NOT_ALLOWED);

	// B_CREATE_FILE creates the file but not its missing parent directory.
	EXPECT_EQ(file.SetTo(At("missing/f").c_str(), B_WRITE_ONLY | B_CREATE_FILE), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(file.SetTo(At("f").c_str(), 0x8000), B_BAD_VALUE);
}

TEST_F(StorageTest, EntryRemoveTakesTheLinkNotItsTarget)
{
	const std::string target = At("target");
	const std::string link = At("link");
	WriteText(target, "keep me");
	ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

	BEntry entry(link.c_str());
	ASSERT_EQ(entry.InitCheck(), B_OK);
	EXPECT_TRUE(entry.Exists());
	EXPECT_TRUE(entry.IsSymLink());
	BPath path;
	EXPECT_EQ(entry.GetPath(&path), B_OK);
	EXPECT_EQ(path.Path(), link);

	// With true as the second argument the link is resolved on construction, so the entry names
	// the target.
	BEntry traversed(link.c_str(), true);
	EXPECT_EQ(traversed.GetPath(&path), B_OK);
	EXPECT_EQ(path.Path(), target);

	EXPECT_EQ(entry.Remove(), B_OK);
	EXPECT_FALSE(entry.Exists());
	EXPECT_EQ(ReadText(target), "keep me");
	EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);

	// A dangling link is still an entry that can be removed.
	ASSERT_EQ(symlink(At("nowhere").c_str(), link.c_str()), 0);
	EXPECT_TRUE(BEntry(link.c_str()).Exists());
	EXPECT_EQ(BEntry(link.c_str(), true).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(BEntry(link.c_str()).Remove(), B_OK);
	// exists() follows links and would be false for a dangling one even if it were still there, so
	// the link itself is tested.
	EXPECT_FALSE(std::filesystem::is_symlink(link));

	EXPECT_EQ(BEntry(At("no/such").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_FALSE(BEntry(At("missing").c_str()).Exists());
}

TEST_F(StorageTest, EntryRenameRespectsClobber)
{
	WriteText(At("a"), "A");
	WriteText(At("b"), "B");
	BEntry entry(At("a").c_str());
	EXPECT_EQ(entry.Rename("b", false), B_FILE_EXISTS);
	EXPECT_EQ(ReadText(At("b")), "B");
	// The refused rename left the entry on "a", so it can be renamed again. A bare name stays
	// within the entry's directory, and the entry then follows the file to its new name.
	EXPECT_EQ(entry.Rename("c", false), B_OK);
	BPath path;
	entry.GetPath(&path);
	EXPECT_EQ(path.Path(), At("c"));
	EXPECT_EQ(entry.Rename(At("b").c_str(), true), B_OK);
	EXPECT_EQ(ReadText(At("b")), "A");
	EXPECT_EQ(Names(fDir), (std::set<std::string> {"b"}));
}

TEST_F(StorageTest, AtomicReplaceWritesAFreshPrivateFile)
{
	const std::string path = At("settings/deeper/prefs");
	// This umask would turn 0600 into 0400 and 0700 into 0500, so the exact modes below show that
	// the call doesn't leave them to the umask.
	mode_t oldMask = umask(0277);
	EXPECT_EQ(replace_file_atomically(path.c_str(), "first", 5), B_OK);
	umask(oldMask);
	EXPECT_EQ(ReadText(path), "first");
	EXPECT_EQ(ModeOf(path), 0600u);
	EXPECT_EQ(ModeOf(At("settings")), 0700u);
	EXPECT_EQ(ModeOf(At("settings/deeper")), 0700u);

	// The new content replaces the whole old file, which may be longer and
	// have another mode; nothing but the file is left in the directory.
	chmod(path.c_str(), 0644);
	EXPECT_EQ(replace_file_atomically(path.c_str(), "2", 1), B_OK);
	EXPECT_EQ(ReadText(path), "2");
	EXPECT_EQ(ModeOf(path), 0600u);
	// Null data is accepted with size 0 and gives an empty file. The listing below proves that the
	// file exists, because a missing one would also read as empty.
	EXPECT_EQ(replace_file_atomically(path.c_str(), nullptr, 0), B_OK);
	EXPECT_EQ(ReadText(path), "");
	EXPECT_EQ(Names(At("settings/deeper")), (std::set<std::string> {"prefs"}));

	// A link at the file's own path is replaced, and its target kept.
	const std::string outside = At("outside");
	WriteText(outside, "outside");
	const std::string linked = At("linked");
	ASSERT_EQ(symlink(outside.c_str(), linked.c_str()), 0);
	EXPECT_EQ(replace_file_atomically(linked.c_str(), "new", 3), B_OK);
	EXPECT_FALSE(std::filesystem::is_symlink(linked));
	EXPECT_EQ(ReadText(linked), "new");
	EXPECT_EQ(ReadText(outside), "outside");
}

// A save that died before its rename leaves its temporary file; the next
// save that succeeds removes such leftovers, and nothing else.
TEST_F(StorageTest, AtomicReplaceRemovesTemporariesOfSavesThatDied)
{
	const std::string path = At("prefs");
	WriteText(path, "old");
	WriteText(At(".prefs.tmp-0123456789abcdef"), "partial");
	WriteText(At(".prefs.tmp-fedcba9876543210"), "partial");
	WriteText(At(".prefs.tmp-notours"), "keep");
	WriteText(At(".other.tmp-0123456789abcdef"), "keep");
	// The name fits the pattern of a leftover, but it is a symbolic link, and the cleanup is
	// expected to leave it alone.
	ASSERT_EQ(symlink(At("victim").c_str(), At(".prefs.tmp-00000000000000aa").c_str()), 0);
	EXPECT_EQ(replace_file_atomically(path.c_str(), "new", 3), B_OK);
	EXPECT_EQ(ReadText(path), "new");
	EXPECT_EQ(Names(fDir),
	    (std::set<std::string> {"prefs", ".prefs.tmp-notours", ".other.tmp-0123456789abcdef",
	        ".prefs.tmp-00000000000000aa"}));
}

TEST_F(StorageTest, AtomicReplaceNeverWritesThroughALinkAtTheTemporaryName)
{
	const std::string path = At("prefs");
	const std::string victim = At("victim");
	WriteText(path, "old");
	WriteText(victim, "victim");
	ASSERT_EQ(symlink(victim.c_str(), At(".planted").c_str()), 0);
	ASSERT_EQ(symlink(At("dangling").c_str(), At(".dangling").c_str()), 0);

	AtomicWriteOptions options;
	std::vector<std::string> tried;
	// Attempts count from 0. The index is capped at 2 so that further attempts repeat ".fresh" and
	// don't read past the array.
	options.temporaryName = [&](const std::string& leaf, int attempt) {
		const char* names[] = {".planted", ".dangling", ".fresh"};
		tried.push_back(names[std::min(attempt, 2)]);
		return tried.back();
	};
	EXPECT_EQ(replace_file_atomically(path.c_str(), "new", 3, options), B_OK);
	EXPECT_EQ(tried, (std::vector<std::string> {".planted", ".dangling", ".fresh"}));
	EXPECT_EQ(ReadText(path), "new");
	EXPECT_EQ(ReadText(victim), "victim");
	// A plain create would follow the dangling link and make its target, so its absence shows that
	// the link was not followed. ".fresh" is gone because it was renamed to "prefs".
	EXPECT_FALSE(std::filesystem::exists(At("dangling")));
	EXPECT_FALSE(std::filesystem::exists(At(".fresh")));

	// When every name is taken the old file stays and nothing is created.
	options.temporaryName = [](const std::string&, int) { return std::string(".planted"); };
	EXPECT_EQ(replace_file_atomically(path.c_str(), "newer", 5, options), B_FILE_EXISTS);
	EXPECT_EQ(ReadText(path), "new");
	EXPECT_EQ(ReadText(victim), "victim");
}

// Runs the replacement in a child whose file size limit is below the new
// content's size, as a full disk would stop it part way.
status_t ReplaceWithSizeLimit(const std::string& path, const std::string& data, rlim_t limit)
{
	// A child is used because an unprivileged process can't raise its hard limit again, and the
	// limit would affect every later test.
	pid_t child = fork();
	if (child == 0) {
		// By default SIGXFSZ kills the process. Once ignored, the write past the limit fails with
		// an error that the replacement can handle.
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit rl = {limit, limit};
		setrlimit(RLIMIT_FSIZE, &rl);
		status_t result = replace_file_atomically(path.c_str(), data.data(), data.size());
		// _exit skips exit handlers and the flushing of output buffers copied from the parent. The
		// status travels as exit code 0, 1 or 2 and is turned back into a status_t below.
		_exit(result == B_OK ? 0 : result == B_FILE_TOO_LARGE ? 1 : 2);
	}
	int wstatus = 0;
	waitpid(child, &wstatus, 0);
	if (!WIFEXITED(wstatus))
		return B_ERROR;
	switch (WEXITSTATUS(wstatus)) {
	case 0:
		return B_OK;
	case 1:
		return B_FILE_TOO_LARGE;
	default:
		return B_ERROR;
	}
}

TEST_F(StorageTest, FailedAtomicReplaceLeavesTheOldFileAndNoTemporary)
{
	const std::string path = At("prefs");
	const std::string old(100, 'o');
	WriteText(path, old);

	// 5000 bytes against a limit of 1000 stops the write part way, while the old 100 bytes must
	// survive.
	EXPECT_EQ(ReplaceWithSizeLimit(path, std::string(5000, 'n'), 1000), B_FILE_TOO_LARGE);
	EXPECT_EQ(ReadText(path), old);
	EXPECT_EQ(Names(fDir), (std::set<std::string> {"prefs"}));
	// The same child writes fine under the limit, so the limit is what failed.
	EXPECT_EQ(ReplaceWithSizeLimit(path, std::string(500, 'n'), 1000), B_OK);
	EXPECT_EQ(ReadText(path), std::string(500, 'n'));

	// A directory where the file should be: the rename fails at the very end.
	const std::string directory = At("dir");
	ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
	// Makes the directory non-empty, so the check below can show that its content survived.
	WriteText(directory + "/inside", "x");
	EXPECT_NE(replace_file_atomically(directory.c_str(), "new", 3), B_OK);
	EXPECT_EQ(ReadText(directory + "/inside"), "x");
	EXPECT_EQ(Names(fDir), (std::set<std::string> {"prefs", "dir"}));

	// A file where a directory should be.
	EXPECT_EQ(replace_file_atomically((path + "/sub").c_str(), "new", 3), B_NOT_A_DIRECTORY);
	EXPECT_EQ(ReadText(path), std::string(500, 'n'));
	EXPECT_EQ(replace_file_atomically("relative", "new", 3), B_BAD_VALUE);
}

} // namespace

// Saves that cannot complete (a file size limit, a full file system, a
// read-only directory) leave the old file whole and the program running, and
// a later save succeeds once the cause is gone. Temporary names taken by
// someone else's links are skipped, and the settings are private.
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr auto kLineTimeout = 20000ms;

std::vector<std::string> TemporaryFiles(const std::string& directory)
{
	std::vector<std::string> names;
	for (const auto& entry : std::filesystem::directory_iterator(directory)) {
		const std::string name = entry.path().filename().string();
		if (name.rfind(".Clipfen_prefs.tmp-", 0) == 0)
			names.push_back(name);
	}
	return names;
}

// The program's own lines in what the host wrote on standard error (Qt may
// add warnings of its own).
std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		if (text.compare(start, 9, "Clipfen: ") == 0)
			lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

mode_t ModeOf(const std::string& path)
{
	struct stat info { };
	if (lstat(path.c_str(), &info) != 0)
		return 0;
	return info.st_mode & 07777;
}

class SaveFaultsTest : public ::testing::Test {
public: // the obstacles below reach the directory and the mount
	void SetUp() override
	{
		char pattern[] = "/tmp/clipfen-faults-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fRoot = pattern;
		fDirectory = fRoot + "/config";
		ASSERT_EQ(mkdir(fDirectory.c_str(), 0700), 0);
	}
	void TearDown() override
	{
		if (fMounted)
			umount2(fDirectory.c_str(), MNT_DETACH);
		std::error_code error;
		std::filesystem::remove_all(fRoot, error);
	}
	std::string SettingsPath() const { return fDirectory + "/Clipfen_prefs"; }

	// Runs the program once to leave a file with one clipping.
	void WriteFirstFile()
	{
		HostProcess host(fDirectory, {"drop:old@10,10", "close"});
		ASSERT_TRUE(host.WaitFor("done", kLineTimeout));
		ASSERT_EQ(host.Wait(), 0);
		ASSERT_TRUE(read_settings_clippings(SettingsPath()));
	}

	bool Mount(const char* source, const char* type, unsigned long flags, const char* data)
	{
		if (mount(source, fDirectory.c_str(), type, flags, data) != 0) {
			fMountError = std::strerror(errno);
			return false;
		}
		fMounted = true;
		return true;
	}

	std::string fRoot;
	std::string fDirectory;
	bool fMounted = false;
	std::string fMountError;
};

// How a save is kept from completing, and how the cause goes away: either
// steps of the program's own schedule, or changes the test makes while the
// program waits.
struct Obstacle {
	const char* name;
	// Prepares the directory; false to skip (with the fixture's mount error).
	std::function<bool(SaveFaultsTest&)> prepare;
	std::string blockStep;
	std::string unblockStep;
	std::function<void(SaveFaultsTest&)> block;
	std::function<void(SaveFaultsTest&)> unblock;
};

class SaveFaultsScenario : public SaveFaultsTest {
protected:
	void Run(const Obstacle& obstacle)
	{
		SCOPED_TRACE(obstacle.name);
		if (obstacle.prepare && !obstacle.prepare(*this))
			GTEST_SKIP() << obstacle.name << ": cannot mount here (" << fMountError << ")";
		ASSERT_NO_FATAL_FAILURE(WriteFirstFile());
		const std::string oldBytes = read_bytes(SettingsPath());

		// Two failed autosaves of one cause: the user is told once.
		std::vector<std::string> steps;
		if (!obstacle.blockStep.empty())
			steps.push_back(obstacle.blockStep);
		steps.insert(steps.end(),
		    {"drop:new1@60,10", "autosave", "drop:again@10,60", "autosave", "state", "windows",
		        "wait"});
		if (!obstacle.unblockStep.empty())
			steps.push_back(obstacle.unblockStep);
		steps.insert(steps.end(), {"drop:new2@110,10", "autosave", "wait", "close"});

		if (obstacle.block)
			obstacle.block(*this);
		HostProcess host(fDirectory, steps);
		std::optional<std::vector<Clip>> shown = host.ReadClippings("state", kLineTimeout);
		ASSERT_TRUE(shown) << "the program did not get through the failed autosave";
		std::vector<std::string> windows;
		ASSERT_TRUE(host.WaitFor("waiting", kLineTimeout, &windows));
		EXPECT_EQ(shown->size(), 3u) << describe(*shown);
		EXPECT_TRUE(read_bytes(SettingsPath()) == oldBytes) << "the old file changed";
		EXPECT_EQ(TemporaryFiles(fDirectory), std::vector<std::string> {});
		EXPECT_EQ(windows, (std::vector<std::string> {"window Clipfen", "window Clipfen settings"}))
		    << "one notice beside the board";

		if (obstacle.unblock)
			obstacle.unblock(*this);
		host.Send("go");
		ASSERT_TRUE(host.WaitFor("waiting", kLineTimeout));
		std::optional<std::vector<Clip>> saved = read_settings_clippings(SettingsPath());
		ASSERT_TRUE(saved) << "the later autosave wrote no whole file";
		std::vector<std::string> texts;
		for (const Clip& clip : *saved)
			texts.push_back(clip.text);
		EXPECT_EQ(texts, (std::vector<std::string> {"old", "new1", "again", "new2"}));

		host.Send("go");
		ASSERT_TRUE(host.WaitFor("done", kLineTimeout));
		EXPECT_EQ(host.Wait(), 0);
		EXPECT_EQ(read_settings_clippings(SettingsPath())->size(), 4u);
		EXPECT_EQ(TemporaryFiles(fDirectory), std::vector<std::string> {});
		// Both failed autosaves had one cause, and the later saves worked.
		const std::vector<std::string> told = Lines(host.Errors());
		ASSERT_EQ(told.size(), 1u) << host.Errors();
		EXPECT_NE(told[0].find("could not be saved to " + SettingsPath()), std::string::npos)
		    << told[0];
	}
};

void FillUp(const std::string& path)
{
	const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	ASSERT_GE(fd, 0);
	const std::string block(512, 'x');
	while (write(fd, block.data(), block.size()) > 0) { }
	ASSERT_EQ(errno, ENOSPC);
	// A byte at a time, so that not even a small file has room left.
	while (write(fd, "x", 1) > 0) { }
	close(fd);
}

// The host starts with SIGXFSZ at its default action, so a write past the
// limit raises the real signal: the program must not die of it.
TEST_F(SaveFaultsScenario, FileSizeLimit)
{
	Run({"RLIMIT_FSIZE of 16 bytes", nullptr, "fsize:16", "fsize:max", nullptr, nullptr});
}

TEST_F(SaveFaultsScenario, FullFileSystem)
{
	Run({"full tmpfs",
	    [](SaveFaultsTest& test) { return test.Mount("tmpfs", "tmpfs", 0, "size=64k,mode=0700"); },
	    "", "", [](SaveFaultsTest& test) { FillUp(test.fDirectory + "/filler"); },
	    [](SaveFaultsTest& test) { std::filesystem::remove(test.fDirectory + "/filler"); }});
}

TEST_F(SaveFaultsScenario, ReadOnlyDirectory)
{
	Run({"read-only bind mount",
	    [](SaveFaultsTest& test) {
		    return test.Mount(test.fDirectory.c_str(), nullptr, MS_BIND, nullptr);
	    },
	    "", "",
	    [](SaveFaultsTest& test) {
		    ASSERT_EQ(mount(nullptr, test.fDirectory.c_str(), nullptr,
		                  MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
		        0)
		        << std::strerror(errno);
	    },
	    [](SaveFaultsTest& test) {
		    ASSERT_EQ(
		        mount(nullptr, test.fDirectory.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr), 0)
		        << std::strerror(errno);
	    }});
}

// The program's temporary names are made predictable (the host's stand-in
// for the kernel's random bytes), and someone else's links wait at the first
// of them: the save passes them by without writing through any, and the file
// it makes is private whatever the umask.
TEST_F(SaveFaultsTest, PlantedLinksAreNotFollowedAndTheFileIsPrivate)
{
	const std::string victim = fRoot + "/victim";
	{
		FILE* out = std::fopen(victim.c_str(), "w");
		ASSERT_NE(out, nullptr);
		std::fputs("not yours", out);
		std::fclose(out);
	}
	constexpr unsigned long long kBase = 0x5eed000000000000ull;
	constexpr int kPlanted = 12;
	std::vector<std::string> links;
	for (int i = 0; i < kPlanted; i++) {
		char name[64];
		std::snprintf(name, sizeof(name), ".Clipfen_prefs.tmp-%016llx", kBase + i);
		links.push_back(fDirectory + "/" + name);
		// Every other one dangles, pointing where a file would be created.
		const std::string target = i % 2 == 0 ? victim : fRoot + "/dangling" + std::to_string(i);
		ASSERT_EQ(symlink(target.c_str(), links.back().c_str()), 0);
	}

	char base[32];
	std::snprintf(base, sizeof(base), "random:%llx", kBase);
	const mode_t oldMask = umask(0);
	HostProcess host(fDirectory, {"drop:mine@10,10", base, "autosave", "close"});
	umask(oldMask);
	std::vector<std::string> lines;
	ASSERT_TRUE(host.WaitFor("done", kLineTimeout, &lines));
	EXPECT_EQ(host.Wait(), 0);

	// "randoms N" after the autosave: N names were drawn before one was free.
	int drawn = -1;
	for (const std::string& line : lines) {
		if (line.rfind("randoms ", 0) == 0 && std::stoi(line.substr(8)) > 0) {
			drawn = std::stoi(line.substr(8));
			break;
		}
	}
	EXPECT_EQ(drawn, kPlanted + 1) << "the save did not meet the planted names";
	EXPECT_EQ(read_bytes(victim), "not yours");
	for (int i = 0; i < kPlanted; i++) {
		EXPECT_TRUE(std::filesystem::is_symlink(links[size_t(i)])) << links[size_t(i)];
		EXPECT_FALSE(std::filesystem::exists(fRoot + "/dangling" + std::to_string(i)));
	}
	std::optional<std::vector<Clip>> saved = read_settings_clippings(SettingsPath());
	ASSERT_TRUE(saved);
	ASSERT_EQ(saved->size(), 1u);
	EXPECT_EQ((*saved)[0].text, "mine");
	EXPECT_EQ(ModeOf(SettingsPath()), 0600u);
}

// A directory the program makes for its settings is private too, whatever
// the umask; so is the file in it.
TEST_F(SaveFaultsTest, SettingsDirectoryAndFileAreMadePrivate)
{
	const std::string nested = fRoot + "/fresh/config";
	const mode_t oldMask = umask(0);
	HostProcess host(nested, {"drop:x@10,10", "autosave", "close"});
	umask(oldMask);
	ASSERT_TRUE(host.WaitFor("done", kLineTimeout));
	ASSERT_EQ(host.Wait(), 0);
	EXPECT_EQ(ModeOf(fRoot + "/fresh"), 0700u);
	EXPECT_EQ(ModeOf(nested), 0700u);
	EXPECT_EQ(ModeOf(nested + "/Clipfen_prefs"), 0600u);
}

// A settings file that is there but cannot be read is never written over:
// it is renamed aside before the first save, and where that is impossible
// nothing is saved. Either way the user is told once, on standard error and
// in a notice beside the board.
struct UnreadableCase {
	const char* name;
	// Makes the file at `path` unreadable for the program; returns the
	// host's first argument ("uid:N" to run as another user) or "".
	std::function<std::string(SaveFaultsTest&, const std::string& path)> prepare;
	const char* keptAs; // the name it must be kept under; null: nowhere
	const char* told; // what the one line on standard error says
};

void PrintTo(const UnreadableCase& test, std::ostream* out)
{
	*out << test.name;
}

class UnreadableSettingsFile : public SaveFaultsTest,
                               public ::testing::WithParamInterface<UnreadableCase> { };

TEST_P(UnreadableSettingsFile, IsKeptAsideOrLeftAloneAndTold)
{
	const UnreadableCase& test = GetParam();
	ASSERT_NO_FATAL_FAILURE(WriteFirstFile());
	const std::string first = test.prepare(*this, SettingsPath());
	if (HasFailure())
		return;
	const std::string oldBytes = read_bytes(SettingsPath());

	std::vector<std::string> steps;
	if (!first.empty())
		steps.push_back(first);
	steps.insert(steps.end(), {"drop:new@60,10", "autosave", "windows", "close"});
	HostProcess host(fDirectory, steps);
	std::optional<std::vector<Clip>> restored = host.ReadClippings("restored", kLineTimeout);
	ASSERT_TRUE(restored) << host.Errors();
	EXPECT_EQ(restored->size(), 0u) << "nothing could be read";
	std::vector<std::string> lines;
	ASSERT_TRUE(host.WaitFor("done", kLineTimeout, &lines));
	EXPECT_EQ(host.Wait(), 0);

	if (test.keptAs != nullptr) {
		EXPECT_TRUE(read_bytes(fDirectory + "/" + test.keptAs) == oldBytes)
		    << "the old file is not kept as " << test.keptAs;
		std::optional<std::vector<Clip>> saved = read_settings_clippings(SettingsPath());
		ASSERT_TRUE(saved) << "no new file was saved";
		ASSERT_EQ(saved->size(), 1u);
		EXPECT_EQ((*saved)[0].text, "new");
	} else {
		EXPECT_TRUE(read_bytes(SettingsPath()) == oldBytes)
		    << "the unreadable file was written over";
	}
	EXPECT_EQ(TemporaryFiles(fDirectory), std::vector<std::string> {});
	EXPECT_NE(std::find(lines.begin(), lines.end(), "window Clipfen settings"), lines.end())
	    << "no notice beside the board";
	const std::vector<std::string> told = Lines(host.Errors());
	ASSERT_EQ(told.size(), 1u) << host.Errors();
	EXPECT_NE(told[0].find(SettingsPath()), std::string::npos) << told[0];
	EXPECT_NE(told[0].find(test.told), std::string::npos) << told[0];
}

// Tests run as root in CI, and root opens any file: there the file is
// root's, mode 0640, and the program runs as another user who owns the
// directory (what one "sudo clipfen" leaves behind). Elsewhere the file is
// made mode 000.
std::string MakeUnopenable(SaveFaultsTest& test, const std::string& path)
{
	if (geteuid() != 0) {
		EXPECT_EQ(chmod(path.c_str(), 0), 0);
		return "";
	}
	constexpr uid_t kOther = 65534;
	EXPECT_EQ(chown(test.fRoot.c_str(), kOther, kOther), 0);
	EXPECT_EQ(chown(test.fDirectory.c_str(), kOther, kOther), 0);
	EXPECT_EQ(chmod(path.c_str(), 0640), 0);
	return "uid:" + std::to_string(kOther);
}

INSTANTIATE_TEST_SUITE_P(SaveFaultsTest, UnreadableSettingsFile,
    ::testing::Values(
        UnreadableCase {"NoPermission", MakeUnopenable, "Clipfen_prefs.bad",
            "could not be read; it was kept as Clipfen_prefs.bad, and a new one was saved"},
        UnreadableCase {"NotAMessageAndEveryBadNameTaken",
            [](SaveFaultsTest& test, const std::string& path) {
	            {
		            FILE* out = std::fopen(path.c_str(), "w");
		            std::fputs("not a message", out);
		            std::fclose(out);
	            }
	            for (int copy = 0; copy < 100; copy++) {
		            const std::string name
		                = path + ".bad" + (copy == 0 ? "" : "." + std::to_string(copy));
		            FILE* out = std::fopen(name.c_str(), "w");
		            std::fclose(out);
	            }
	            return std::string();
            },
            nullptr, "could not be read and could not be kept aside"}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// A directory where the file should be is left alone: every save fails, and
// the user hears of it once.
TEST_F(SaveFaultsTest, DirectoryAtTheFilesPathIsLeftAloneAndTold)
{
	ASSERT_EQ(mkdir(SettingsPath().c_str(), 0700), 0);
	HostProcess host(fDirectory, {"drop:x@10,10", "autosave", "windows", "close"});
	std::vector<std::string> lines;
	ASSERT_TRUE(host.WaitFor("done", kLineTimeout, &lines));
	EXPECT_EQ(host.Wait(), 0);
	EXPECT_TRUE(std::filesystem::is_directory(SettingsPath()));
	EXPECT_FALSE(std::filesystem::exists(SettingsPath() + ".bad"));
	EXPECT_EQ(TemporaryFiles(fDirectory), std::vector<std::string> {});
	EXPECT_NE(std::find(lines.begin(), lines.end(), "window Clipfen settings"), lines.end());
	const std::vector<std::string> told = Lines(host.Errors());
	ASSERT_EQ(told.size(), 1u) << "the autosave and the close fail alike: " << host.Errors();
	EXPECT_NE(told[0].find("could not be saved to " + SettingsPath()), std::string::npos)
	    << told[0];
}

} // namespace

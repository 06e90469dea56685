// The Qt desktop's pure parts (input tables, click counting, drag data, the
// single-instance lock across processes) and its request queue and signal
// handling on Qt's offscreen platform.
#include <AppDefs.h>
#include <DesktopEvents.h>
#include <MimeTranslation.h>
#include <QtDesktop.h>
#include <QtDrag.h>
#include <QtInput.h>
#include <SingleInstance.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// --- Input translation.

TEST(QtInput, ButtonsMapLeftRightMiddleToPrimarySecondaryTertiary)
{
	struct Row {
		const char* name;
		Qt::MouseButtons qt;
		uint32 kit;
	} rows[] = {
	    {"none", Qt::NoButton, 0},
	    {"left", Qt::LeftButton, B_PRIMARY_MOUSE_BUTTON},
	    {"right", Qt::RightButton, B_SECONDARY_MOUSE_BUTTON},
	    {"middle", Qt::MiddleButton, B_TERTIARY_MOUSE_BUTTON},
	    {"left and right", Qt::LeftButton | Qt::RightButton,
	        B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON},
	    {"back button dropped", Qt::BackButton | Qt::LeftButton, B_PRIMARY_MOUSE_BUTTON},
	};
	for (const Row& row : rows)
		EXPECT_EQ(KitButtons(row.qt), row.kit) << row.name;
}

TEST(QtInput, ControlIsCommandAndControl)
{
	struct Row {
		const char* name;
		Qt::KeyboardModifiers qt;
		uint32 kit;
	} rows[] = {
	    {"none", Qt::NoModifier, 0},
	    {"shift", Qt::ShiftModifier, B_SHIFT_KEY},
	    {"control", Qt::ControlModifier, B_COMMAND_KEY | B_CONTROL_KEY},
	    {"alt", Qt::AltModifier, B_OPTION_KEY},
	    {"meta", Qt::MetaModifier, B_MENU_KEY},
	    {"shift control", Qt::ShiftModifier | Qt::ControlModifier,
	        B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY},
	    {"keypad alone", Qt::KeypadModifier, 0},
	};
	for (const Row& row : rows)
		EXPECT_EQ(KitModifiers(row.qt), row.kit) << row.name;
}

TEST(QtInput, KeyBytes)
{
	struct Row {
		const char* name;
		int key;
		Qt::KeyboardModifiers modifiers;
		QString text;
		std::string bytes;
	} rows[] = {
	    {"letter", Qt::Key_A, Qt::NoModifier, "a", "a"},
	    {"shifted letter", Qt::Key_A, Qt::ShiftModifier, "A", "A"},
	    {"non-ASCII text as UTF-8", Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"),
	        "\xc3\xa9"},
	    {"return", Qt::Key_Return, Qt::NoModifier, "\r", std::string(1, B_ENTER)},
	    {"keypad enter", Qt::Key_Enter, Qt::KeypadModifier, "\r", std::string(1, B_ENTER)},
	    {"tab", Qt::Key_Tab, Qt::NoModifier, "\t", std::string(1, B_TAB)},
	    {"shift tab", Qt::Key_Backtab, Qt::ShiftModifier, "", std::string(1, B_TAB)},
	    {"backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", std::string(1, B_BACKSPACE)},
	    {"delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", std::string(1, B_DELETE)},
	    {"escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", std::string(1, B_ESCAPE)},
	    {"left", Qt::Key_Left, Qt::NoModifier, "", std::string(1, B_LEFT_ARROW)},
	    {"right", Qt::Key_Right, Qt::NoModifier, "", std::string(1, B_RIGHT_ARROW)},
	    {"up", Qt::Key_Up, Qt::NoModifier, "", std::string(1, B_UP_ARROW)},
	    {"down", Qt::Key_Down, Qt::NoModifier, "", std::string(1, B_DOWN_ARROW)},
	    {"home", Qt::Key_Home, Qt::NoModifier, "", std::string(1, B_HOME)},
	    {"end", Qt::Key_End, Qt::NoModifier, "", std::string(1, B_END)},
	    {"function key", Qt::Key_F5, Qt::NoModifier, "", std::string(1, B_FUNCTION_KEY)},
	    {"control letter gives the letter", Qt::Key_C, Qt::ControlModifier, "\x03", "c"},
	    {"control shift letter", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, "\x16", "V"},
	    {"modifier alone types nothing", Qt::Key_Shift, Qt::ShiftModifier, "", ""},
	};
	for (const Row& row : rows)
		EXPECT_EQ(KitKeyBytes(row.key, row.text, row.modifiers), row.bytes) << row.name;
}

TEST(QtInput, ClickCounting)
{
	ClickCounter counter(400000, 4);
	EXPECT_EQ(counter.Press(B_PRIMARY_MOUSE_BUTTON, {10, 10}, 1000000), 1);
	EXPECT_EQ(counter.Press(B_PRIMARY_MOUSE_BUTTON, {12, 11}, 1300000), 2) << "double";
	EXPECT_EQ(counter.Press(B_PRIMARY_MOUSE_BUTTON, {12, 11}, 1600000), 3) << "triple";
	EXPECT_EQ(counter.Press(B_PRIMARY_MOUSE_BUTTON, {12, 11}, 2100000), 1) << "too late";
	EXPECT_EQ(counter.Press(B_SECONDARY_MOUSE_BUTTON, {12, 11}, 2200000), 1) << "other button";
	EXPECT_EQ(counter.Press(B_SECONDARY_MOUSE_BUTTON, {20, 11}, 2300000), 1) << "moved away";
	EXPECT_EQ(counter.Press(B_SECONDARY_MOUSE_BUTTON, {20, 11}, 2700000), 2) << "at the limit";
}

// --- Drag data.

TEST(QtDrag, OutgoingMimeDataKeepsTheExactBytes)
{
	const std::string notUtf8("caf\xe9 \xff", 6);
	MimeBundle bundle = {{kMessageMimeType, std::string("\x00\x01\x02", 3)},
	    {"text/plain;charset=utf-8", notUtf8}, {"text/plain", notUtf8}};
	std::unique_ptr<QMimeData> data(MimeDataFromBundle(bundle));
	for (const MimeItem& item : bundle) {
		QByteArray bytes = data->data(QString::fromStdString(item.type));
		EXPECT_EQ(bytes.toStdString(), item.Bytes()) << item.type;
	}
	EXPECT_TRUE(data->hasText());
}

TEST(QtDrag, IncomingBundleKeepsOrderAndCapsTheFormats)
{
	QMimeData data;
	data.setData("text/html", "<b>x</b>");
	data.setData("text/plain", "x");
	for (int i = 0; i < 2 * kMaxDropFormats; i++)
		data.setData(QString("application/x-extra-%1").arg(i), "y");
	MimeBundle bundle = BundleFromMimeData(data);
	ASSERT_EQ(int(bundle.size()), kMaxDropFormats);
	EXPECT_EQ(bundle[0].type, "text/html");
	EXPECT_EQ(bundle[0].Bytes(), "<b>x</b>");
	EXPECT_EQ(bundle[1].type, "text/plain");
	EXPECT_EQ(bundle[1].Bytes(), "x");
}

// A large text Qt already holds goes into the bundle without a copy, and
// stays readable after the drop's QMimeData is gone; bytes the array does
// not own are copied, and so is an array holding much more than its text
// while the QMimeData shares it.
TEST(QtDrag, IncomingBundleSharesTheArraysItCanKeep)
{
	std::string text;
	while (text.size() < size_t(64) * 1024)
		text += "words of a dropped text ";
	// The raw row's bytes, owned by the test.
	const std::string rawText = text;
	auto reserved = [&](qsizetype capacity) {
		QByteArray bytes;
		bytes.reserve(capacity);
		bytes.append(text.data(), qsizetype(text.size()));
		return bytes;
	};
	struct Row {
		const char* name;
		QByteArray bytes;
		bool shared;
	};
	const std::vector<Row> rows = {
	    {"own array", QByteArray(text.data(), qsizetype(text.size())), true},
	    {"grown to twice its text", reserved(2 * qsizetype(text.size())), true},
	    {"raw data", QByteArray::fromRawData(rawText.data(), qsizetype(rawText.size())), false},
	    {"four times its text", reserved(4 * qsizetype(text.size())), false},
	};
	for (const Row& row : rows) {
		MimeBundle bundle;
		const char* offered = nullptr;
		{
			QMimeData data;
			data.setData("text/plain;charset=utf-8", row.bytes);
			offered = data.data("text/plain;charset=utf-8").constData();
			bundle = BundleFromMimeData(data);
		}
		ASSERT_EQ(bundle.size(), 1u) << row.name;
		EXPECT_EQ(bundle[0].data.Data() == offered, row.shared) << row.name;
		EXPECT_EQ(bundle[0].Bytes(), text) << row.name;
		EXPECT_EQ(bundle[0].data.Data()[bundle[0].data.Length()], '\0') << row.name;
	}

	// Text Qt converts for the asking (an array with room for three bytes a
	// character) and text Qt decodes arrive whole, as UTF-8.
	QMimeData converted;
	converted.setText(QString::fromStdString(text));
	const MimeBundle fromString = BundleFromMimeData(converted);
	ASSERT_EQ(fromString.size(), 1u);
	EXPECT_EQ(fromString[0].Bytes(), text);
	QMimeData latin9;
	latin9.setData(
	    "text/plain;charset=iso-8859-15", QByteArray(text.data(), qsizetype(text.size())) + "\xa4");
	const MimeBundle decoded = BundleFromMimeData(latin9);
	ASSERT_EQ(decoded.size(), 1u);
	EXPECT_EQ(decoded[0].type, "text/plain;charset=utf-8");
	EXPECT_EQ(decoded[0].Bytes(), text + "\xe2\x82\xac");
}

TEST(QtDrag, AcceptsOnlyWhatTheKitCanTake)
{
	auto offers = [](const char* type) {
		QMimeData data;
		data.setData(type, "z");
		return OffersKitData(data);
	};
	EXPECT_TRUE(offers(kMessageMimeType));
	EXPECT_TRUE(offers("text/plain"));
	EXPECT_TRUE(offers("text/html"));
	EXPECT_TRUE(offers("text/uri-list"));
	EXPECT_FALSE(offers("image/png"));
	EXPECT_FALSE(offers("application/octet-stream"));
}

// --- Single instance.

class SingleInstanceTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/clipfen-single-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDirectory = pattern;
	}
	void TearDown() override { std::filesystem::remove_all(fDirectory); }

	// Claims in a child process; returns the child's outcome.
	SingleInstance::Outcome ClaimInChild(const std::string& signature)
	{
		return ClaimInChild(signature, fDirectory, fDirectory);
	}
	SingleInstance::Outcome ClaimInChild(const std::string& signature,
	    const std::string& lockDirectory, const std::string& socketDirectory)
	{
		pid_t child = fork();
		if (child == 0) {
			// A claim that hangs ends the child instead of the test.
			alarm(20);
			SingleInstance other(lockDirectory, socketDirectory);
			_exit(int(other.Claim(signature)));
		}
		int status = 0;
		waitpid(child, &status, 0);
		EXPECT_TRUE(WIFEXITED(status));
		return SingleInstance::Outcome(WEXITSTATUS(status));
	}

	std::string fDirectory;
};

constexpr const char* kSignature = "application/x-vnd.clipfen-test";

TEST_F(SingleInstanceTest, SecondProcessIsToldToStopAndAsksForActivation)
{
	SingleInstance first(fDirectory);
	ASSERT_EQ(first.Claim(kSignature), SingleInstance::Outcome::Primary);
	ASSERT_GE(first.ListenFd(), 0);
	EXPECT_EQ(ClaimInChild(kSignature), SingleInstance::Outcome::Secondary);
	EXPECT_TRUE(first.AcceptActivationRequest());
	EXPECT_FALSE(first.AcceptActivationRequest()) << "one request per second launch";
	EXPECT_EQ(ClaimInChild("application/x-vnd.clipfen-other"), SingleInstance::Outcome::Primary)
	    << "another signature is independent";
}

// The second launch's activation token reaches the first instance, which
// needs it to take the focus on Wayland; anything but plain printable text
// is not passed on.
TEST_F(SingleInstanceTest, TheSecondLaunchPassesItsActivationToken)
{
	SingleInstance first(fDirectory);
	ASSERT_EQ(first.Claim(kSignature), SingleInstance::Outcome::Primary);
	struct Case {
		const char* environment; // nullptr: unset
		const char* received;
	};
	const Case cases[] = {
	    {"kwin-1234_abcd:5", "kwin-1234_abcd:5"},
	    {nullptr, ""},
	    {"two words", ""},
	    {"line\nbreak", ""},
	    {"", ""},
	};
	for (const Case& row : cases) {
		SCOPED_TRACE(row.environment != nullptr ? row.environment : "(unset)");
		if (row.environment != nullptr)
			setenv("XDG_ACTIVATION_TOKEN", row.environment, 1);
		else
			unsetenv("XDG_ACTIVATION_TOKEN");
		EXPECT_EQ(ClaimInChild(kSignature), SingleInstance::Outcome::Secondary);
		EXPECT_TRUE(first.AcceptActivationRequest());
		EXPECT_EQ(first.ActivationToken(), row.received);
	}
	unsetenv("XDG_ACTIVATION_TOKEN");
}

// A first instance that holds the lock but no longer accepts: once its queue
// is full, a second launch gives up asking instead of waiting for ever.
TEST_F(SingleInstanceTest, ASecondLaunchDoesNotWaitForAnInstanceThatStoppedAccepting)
{
	SingleInstance first(fDirectory);
	ASSERT_EQ(first.Claim(kSignature), SingleInstance::Outcome::Primary);
	const auto start = std::chrono::steady_clock::now();
	for (int launch = 0; launch < 8; launch++)
		EXPECT_EQ(ClaimInChild(kSignature), SingleInstance::Outcome::Secondary) << launch;
	// Each launch past the full queue tries for about two seconds.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(SingleInstanceTest, LockOfAnInstanceThatDiedIsFreeAndItsSocketReplaced)
{
	EXPECT_EQ(ClaimInChild(kSignature), SingleInstance::Outcome::Primary);
	std::string socketPath = fDirectory + "/" + SingleInstance::FileNameFor(kSignature) + ".socket";
	EXPECT_TRUE(std::filesystem::exists(socketPath)) << "the dead instance left its socket";

	SingleInstance next(fDirectory);
	ASSERT_EQ(next.Claim(kSignature), SingleInstance::Outcome::Primary);
	EXPECT_EQ(ClaimInChild(kSignature), SingleInstance::Outcome::Secondary);
	EXPECT_TRUE(next.AcceptActivationRequest()) << "the new socket is the one listened on";
}

TEST_F(SingleInstanceTest, PrivateDirectoryIsMadeUnderAPrivateRuntimeDirectoryOnly)
{
	const char* saved = getenv("XDG_RUNTIME_DIR");
	std::string savedValue = saved != nullptr ? saved : "";

	chmod(fDirectory.c_str(), 0700);
	setenv("XDG_RUNTIME_DIR", fDirectory.c_str(), 1);
	std::string directory = SingleInstance::PrivateDirectory();
	EXPECT_EQ(directory, fDirectory + "/clipfen");
	struct stat info { };
	ASSERT_EQ(stat(directory.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0700u);

	chmod(fDirectory.c_str(), 0755);
	EXPECT_NE(SingleInstance::PrivateDirectory().rfind(fDirectory, 0), 0u)
	    << "a runtime directory others can read is not used";

	if (saved != nullptr)
		setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
	else
		unsetenv("XDG_RUNTIME_DIR");
}

// A socket folder someone else made first (another user's, one open to all,
// a link) is not used, and the guard, a lock in the settings directory,
// holds all the same: a second launch is told to stop.
TEST_F(SingleInstanceTest, PlantedSocketFoldersAreNotUsedAndTheGuardHolds)
{
	const std::string settings = fDirectory + "/settings";
	const std::string temporary = fDirectory + "/tmp";
	ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
	ASSERT_EQ(mkdir(temporary.c_str(), 01777), 0);
	const std::string planted = temporary + "/clipfen-" + std::to_string(getuid());
	const std::string ours = fDirectory + "/ours";
	ASSERT_EQ(mkdir(ours.c_str(), 0700), 0);
	struct Row {
		const char* name;
		std::function<bool()> plant; // false: cannot be made here
	};
	const Row rows[] = {
	    {"another user's",
	        [&] {
		        // Tests run as root in CI; only root can give a folder away.
		        return mkdir(planted.c_str(), 0700) == 0
		            && chown(planted.c_str(), 65534, 65534) == 0;
	        }},
	    {"open to all",
	        [&] { return mkdir(planted.c_str(), 0777) == 0 && chmod(planted.c_str(), 0777) == 0; }},
	    {"a link to a private folder", [&] { return symlink(ours.c_str(), planted.c_str()) == 0; }},
	};
	const char* saved = getenv("XDG_RUNTIME_DIR");
	const std::string savedValue = saved != nullptr ? saved : "";
	unsetenv("XDG_RUNTIME_DIR");
	for (const Row& row : rows) {
		SCOPED_TRACE(row.name);
		std::filesystem::remove_all(planted);
		if (!row.plant()) {
			std::printf("not planted here: %s (%s)\n", row.name, std::strerror(errno));
			continue;
		}
		EXPECT_EQ(SingleInstance::PrivateDirectory(temporary), "");
		SingleInstance first(settings, planted);
		ASSERT_EQ(first.Claim(kSignature), SingleInstance::Outcome::Primary);
		EXPECT_EQ(first.ListenFd(), -1) << "no socket in a folder that is not ours alone";
		EXPECT_TRUE(std::filesystem::is_empty(ours));
		EXPECT_EQ(ClaimInChild(kSignature, settings, planted), SingleInstance::Outcome::Secondary);
	}
	std::filesystem::remove_all(planted);
	if (saved != nullptr)
		setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
}

// Earlier versions locked a file beside the socket: a running one stops a
// new launch, and a new instance holds that lock for them in turn.
TEST_F(SingleInstanceTest, InstancesOfTheEarlierLockSeeAndAreSeen)
{
	const std::string settings = fDirectory + "/settings";
	ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
	const std::string earlier
	    = fDirectory + "/" + SingleInstance::FileNameFor(kSignature) + ".lock";
	{
		int fd = open(earlier.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
		ASSERT_GE(fd, 0);
		ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
		EXPECT_EQ(
		    ClaimInChild(kSignature, settings, fDirectory), SingleInstance::Outcome::Secondary);
		close(fd);
	}
	SingleInstance first(settings, fDirectory);
	ASSERT_EQ(first.Claim(kSignature), SingleInstance::Outcome::Primary);
	pid_t child = fork();
	if (child == 0) {
		int fd = open(earlier.c_str(), O_RDWR | O_CLOEXEC);
		_exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
	}
	int status = 0;
	waitpid(child, &status, 0);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the earlier lock is free";
}

// A client that sends its request a byte at a time, 150 ms apart, is read
// as its bytes come, never waited for; it is dropped after a second, and a
// real request meanwhile is answered.
TEST_F(SingleInstanceTest, ASlowClientNeverHoldsTheFirstInstance)
{
	SingleInstance first(fDirectory);
	ASSERT_EQ(first.Claim(kSignature), SingleInstance::Outcome::Primary);
	const std::string socketPath
	    = fDirectory + "/" + SingleInstance::FileNameFor(kSignature) + ".socket";
	pid_t slow = fork();
	if (slow == 0) {
		alarm(20);
		int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un address {};
		address.sun_family = AF_UNIX;
		std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
			_exit(1);
		for (char c : std::string("activate\n")) {
			if (write(fd, &c, 1) != 1)
				_exit(0);
			usleep(150000);
		}
		_exit(0);
	}
	using Clock = std::chrono::steady_clock;
	const auto start = Clock::now();
	Clock::duration longest {};
	bool activated = false;
	bool launched = false;
	while (Clock::now() - start < std::chrono::milliseconds(2500)) {
		pollfd wait {first.ListenFd(), POLLIN, 0};
		poll(&wait, 1, 50);
		if (!launched && Clock::now() - start > std::chrono::milliseconds(300)) {
			EXPECT_EQ(ClaimInChild(kSignature), SingleInstance::Outcome::Secondary);
			launched = true;
		}
		const auto before = Clock::now();
		activated = first.AcceptActivationRequest() || activated;
		longest = std::max(longest, Clock::now() - before);
	}
	int status = 0;
	waitpid(slow, &status, 0);
	EXPECT_TRUE(activated) << "the real request was not answered";
	EXPECT_LT(longest, std::chrono::milliseconds(20))
	    << std::chrono::duration<double, std::milli>(longest).count() << " ms in one call";
	EXPECT_FALSE(first.AcceptActivationRequest()) << "the slow client was dropped, not answered";
}

TEST(SingleInstanceNames, FileNamesAreSafe)
{
	EXPECT_EQ(SingleInstance::FileNameFor("application/x-vnd.tovak-clipfen"),
	    "application_x-vnd.tovak-clipfen");
	EXPECT_EQ(SingleInstance::FileNameFor("../../etc/passwd"), "_.._.._etc_passwd");
	EXPECT_EQ(SingleInstance::FileNameFor(""), "_");
	EXPECT_LE(SingleInstance::FileNameFor(std::string(500, 'a')).size(), 64u);
}

// --- The desktop on the offscreen platform.

QtDesktop& Desktop()
{
	static int argc = 1;
	static char name[] = "kit_qt_desktop_test";
	static char* argv[] = {name, nullptr};
	static QtDesktop desktop(argc, argv);
	return desktop;
}

// Runs the desktop's loop until it is quit, or fails after five seconds. The
// deadline is stopped on return, so that it never fires in a later loop.
bool RunLoopWithDeadline()
{
	QtDesktop& desktop = Desktop();
	bool timedOut = false;
	QTimer deadline;
	deadline.setSingleShot(true);
	QObject::connect(&deadline, &QTimer::timeout, [&] {
		timedOut = true;
		desktop.QuitMainLoop();
		QCoreApplication::exit(1);
	});
	deadline.start(5000);
	desktop.RunMainLoop();
	return !timedOut;
}

TEST(QtDesktop, SnapshotsAreReadableBeforeTheLoopRuns)
{
	QtDesktop& desktop = Desktop();
	BRect screen = desktop.ScreenFrame(0);
	EXPECT_TRUE(screen.IsValid());
	EXPECT_GT(screen.Width(), 0);
	EXPECT_FALSE(desktop.ScreenFrame(7).IsValid()) << "no such screen";
	EXPECT_FALSE(desktop.PlainFontFamily().empty());
	desktop.SetClipboardText("copied");
	EXPECT_EQ(desktop.ClipboardText(), "copied") << "a looper reads back what it set at once";
	bigtime_t before = desktop.Now();
	desktop.Sleep(20000);
	EXPECT_GE(desktop.Now() - before, 20000);
}

// A window of 101 x 51 pixels with a surface of its own, nothing published.
DesktopWindowSpec WindowSpec(int32 token, const char* title)
{
	DesktopWindowSpec description;
	description.token = token;
	description.frame = BRect(10, 20, 110, 70);
	description.title = title;
	description.surface = std::make_shared<WindowSurface>();
	return description;
}

// Asks the desktop to quit after `milliseconds` of its loop.
void QuitAfter(QTimer* timer, int milliseconds)
{
	timer->setSingleShot(true);
	QObject::connect(timer, &QTimer::timeout, [] { Desktop().QuitMainLoop(); });
	timer->start(milliseconds);
}

TEST(QtDesktop, RequestsMadeBeforeTheLoopRunOnceItDoes)
{
	QtDesktop& desktop = Desktop();
	const DesktopWindowSpec description = WindowSpec(987654, "queued");
	desktop.CreateWindow(description);
	desktop.ShowWindow(description.token);
	desktop.SetWindowFrame(description.token, BRect(30, 40, 130, 90));
	desktop.DestroyWindow(description.token);
	desktop.ShowWindow(description.token); // for a window that is gone: nothing
	desktop.QuitMainLoop();
	EXPECT_TRUE(RunLoopWithDeadline()) << "the queued quit ends the loop";
}

// Timers posted from any thread run on the loop's own thread, in the order
// of their due times, never before them.
TEST(QtDesktop, TimersRunOnTheLoopWhenDue)
{
	QtDesktop& desktop = Desktop();
	const std::thread::id loop = std::this_thread::get_id();
	const bigtime_t start = desktop.Now();
	std::vector<std::pair<int, bigtime_t>> ran;
	bool offTheLoop = false;
	auto timer = [&](int which) {
		return [&, which] {
			offTheLoop |= std::this_thread::get_id() != loop;
			ran.emplace_back(which, desktop.Now() - start);
			if (ran.size() == 3)
				desktop.QuitMainLoop();
		};
	};
	std::thread poster([&] {
		desktop.PostDelayed(120000, timer(3));
		desktop.PostDelayed(1500, timer(1)); // not a whole millisecond
		desktop.PostDelayed(40000, timer(2));
	});
	poster.join();
	ASSERT_TRUE(RunLoopWithDeadline());
	EXPECT_FALSE(offTheLoop);
	ASSERT_EQ(3u, ran.size());
	const bigtime_t due[] = {1500, 40000, 120000};
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(i + 1, ran[size_t(i)].first);
		EXPECT_GE(ran[size_t(i)].second, due[i]) << "timer " << i + 1 << " ran early";
	}
}

// Until a shown window's first frame is out, events are handled before Qt's
// own loop starts; a quit asked meanwhile, or after that loop took over
// (a second later without a frame), still ends the loop.
TEST(QtDesktop, AQuitEndsTheLoopWhileTheFirstFrameIsAwaitedAndAfter)
{
	QtDesktop& desktop = Desktop();
	const DesktopWindowSpec description = WindowSpec(987655, "awaiting"); // never published
	desktop.CreateWindow(description);
	desktop.ShowWindow(description.token);
	for (int delay : {50, 1300}) {
		SCOPED_TRACE(delay);
		QTimer quit;
		QuitAfter(&quit, delay);
		const auto start = std::chrono::steady_clock::now();
		EXPECT_TRUE(RunLoopWithDeadline());
		EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(delay + 800))
		    << "the loop ends when asked, not when its wait for a frame would";
	}
	desktop.DestroyWindow(description.token);
	desktop.QuitMainLoop();
	EXPECT_TRUE(RunLoopWithDeadline());
}

// The window shows the kit's published frame, and the empty colour where a
// window larger than that frame has nothing of it.
TEST(QtDesktop, AWindowShowsThePublishedFrame)
{
	QtDesktop& desktop = Desktop();
	const DesktopWindowSpec description = WindowSpec(987656, "framed");
	{
		QImage image(60, 51, QImage::Format_ARGB32_Premultiplied);
		image.fill(QColor(200, 30, 30));
		image.setPixelColor(5, 7, QColor(10, 20, 250));
		std::lock_guard guard(description.surface->lock);
		description.surface->image = image;
		description.surface->serial = 1;
	}
	desktop.CreateWindow(description);
	desktop.ShowWindow(description.token);
	desktop.PresentWindow(description.token, BRect(0, 0, 59, 50));
	QTimer quit;
	QuitAfter(&quit, 300);
	ASSERT_TRUE(RunLoopWithDeadline());

	QWindow* shown = nullptr;
	for (QWindow* window : QGuiApplication::topLevelWindows()) {
		if (window->title() == QStringLiteral("framed"))
			shown = window;
	}
	ASSERT_NE(nullptr, shown);
	const QImage grabbed = shown->screen()->grabWindow(shown->winId()).toImage();
	ASSERT_GE(grabbed.width(), 101);
	ASSERT_GE(grabbed.height(), 51);
	EXPECT_EQ(QColor(200, 30, 30), grabbed.pixelColor(0, 0));
	EXPECT_EQ(QColor(10, 20, 250), grabbed.pixelColor(5, 7));
	EXPECT_EQ(QColor(200, 30, 30), grabbed.pixelColor(59, 50));
	EXPECT_EQ(QColor(216, 216, 216), grabbed.pixelColor(60, 10)) << "past the frame";
	EXPECT_EQ(QColor(216, 216, 216), grabbed.pixelColor(100, 50));

	desktop.DestroyWindow(description.token);
	desktop.QuitMainLoop();
	EXPECT_TRUE(RunLoopWithDeadline());
}

// A kit cursor request becomes the Qt window's cursor shape.
TEST(QtDesktop, WindowCursorsMapToQtShapes)
{
	QtDesktop& desktop = Desktop();
	const DesktopWindowSpec description = WindowSpec(987657, "cursors");
	desktop.CreateWindow(description);
	desktop.ShowWindow(description.token);
	const struct {
		DesktopCursor cursor;
		Qt::CursorShape shape;
	} rows[] = {{DesktopCursor::ResizeDiagonal, Qt::SizeFDiagCursor},
	    {DesktopCursor::Default, Qt::ArrowCursor}};
	for (const auto& row : rows) {
		SCOPED_TRACE(int(row.shape));
		desktop.SetWindowCursor(description.token, row.cursor);
		QTimer quit;
		QuitAfter(&quit, 100);
		ASSERT_TRUE(RunLoopWithDeadline());
		QWindow* shown = nullptr;
		for (QWindow* window : QGuiApplication::topLevelWindows()) {
			if (window->title() == QStringLiteral("cursors"))
				shown = window;
		}
		ASSERT_NE(nullptr, shown);
		EXPECT_EQ(shown->cursor().shape(), row.shape);
	}
	desktop.DestroyWindow(description.token);
	desktop.QuitMainLoop();
	EXPECT_TRUE(RunLoopWithDeadline());
}

TEST(QtDesktop, SigtermAsksToQuit)
{
	Desktop();
	// With no application object the request falls back to ending the loop.
	raise(SIGTERM);
	EXPECT_TRUE(RunLoopWithDeadline());
}

} // namespace

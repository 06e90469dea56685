// Runs the whole program on the headless desktop, in a temporary settings
// directory, and drives it as a user would.
#pragma once

#include <HeadlessDesktop.h>
#include <Message.h>
#include <Point.h>
#include <Rect.h>
#include <TPreferences.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

// Colours print as "r,g,b,a" in failures.
inline void PrintTo(const rgb_color& color, std::ostream* out)
{
	*out << int(color.red) << "," << int(color.green) << "," << int(color.blue) << ","
	     << int(color.alpha);
}

// Rectangles print as "(left, top, right, bottom)", points as "(x, y)".
inline void PrintTo(const BRect& rect, std::ostream* out)
{
	*out << "(" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom
	     << ")";
}

inline void PrintTo(const BPoint& point, std::ostream* out)
{
	*out << "(" << point.x << ", " << point.y << ")";
}

class BAlert;
class CLFNView;
class CLFNTextView;

class ProgramTest : public ::testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// Starts the program and waits until its main window shows, for at most
	// `patience` (a start that restores very large clippings takes longer).
	void Start(std::chrono::seconds patience = std::chrono::seconds(20));
	// The same, the program taking its settings from `settings`.
	void Start(
	    TPreferencesReadAhead settings, std::chrono::seconds patience = std::chrono::seconds(20));
	// Writes settings that hold only the main window's frame and starts the
	// program with them.
	void StartWithFrame(BRect frame);
	// Closes the main window as the user would and waits for the program to
	// end; returns its exit status.
	int CloseAndWait(std::chrono::seconds patience = std::chrono::seconds(20));
	// Waits for the program to end after something else asked it to quit.
	int WaitForExit(std::chrono::seconds patience = std::chrono::seconds(20));
	bool Running() const { return fRun.valid(); }

	std::string SettingsPath() const;
	// The settings file as a message (nullopt when missing or unreadable).
	std::optional<BMessage> ReadSettings() const;
	void WriteSettings(const BMessage& message) const;

	int32 MainToken();
	HeadlessWindowInfo MainWindow();
	// The main window's pixel at a point of its content area.
	rgb_color Pixel(float x, float y);
	// Screen point of a point of the main window's content area.
	BPoint OnBoard(float x, float y);

	// Runs `work` with the main window locked and its board at hand.
	template <typename Work>
	auto WithBoard(Work&& work);
	CLFNView* LockBoard();
	void UnlockBoard();

	// Facts about the clippings, read with the main window locked.
	struct ClippingFacts {
		std::string name;
		BRect frameRect;
		BRect frame;
		std::string text;
		bool styled = false;
	};
	std::vector<ClippingFacts> Clippings();

	// Clicks the button with the label in the first window that matches
	// (an alert, or the window with the title), waiting for it to show.
	bool ClickAlertButton(const char* label);
	bool ClickButton(const char* windowTitle, const char* label);

	// A drop of plain text from another program at a point of the board.
	bool DropText(const std::string& text, float x, float y);

	// Presses at a board point, moves to another and releases there.
	void Gesture(BPoint from, BPoint to, uint32 buttons);

	// How many pixels of `area` (window coordinates) differ between the last
	// frames of two windows; every pixel of `area` counts as differing when
	// either window lacks it.
	int32 DifferingPixels(int32 token, int32 referenceToken, BRect area);
	// Expects the alert on screen to look exactly like `reference`, an alert
	// made here with the text, buttons and type it must have, which is shown
	// beside it and then closed.
	void ExpectAlertLooksLike(BAlert* reference);

	std::string fDirectory;
	std::unique_ptr<HeadlessDesktop> fDesktop;

private:
	std::future<int> fRun;
	int32 fLastMainToken = -1;
};

template <typename Work>
auto ProgramTest::WithBoard(Work&& work)
{
	CLFNView* board = LockBoard();
	struct Unlock {
		ProgramTest* test;
		~Unlock() { test->UnlockBoard(); }
	} unlock {this};
	return work(board);
}

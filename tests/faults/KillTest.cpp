// SIGKILL at random moments while the program autosaves and closes: after
// every kill the settings file is one whole message holding either the state
// before the save or the state after it, and the next start shows exactly the
// clippings the file holds.
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kKillsWanted = 200;
constexpr int kChainLength = 10; // runs on one file before it starts afresh
constexpr auto kLineTimeout = 20000ms;

// Drop points on a grid of the 201 x 301 board, one per clipping of a chain.
std::string DropStep(const std::string& text, size_t slot)
{
	const int x = 5 + 50 * static_cast<int>(slot % 4);
	const int y = 5 + 25 * static_cast<int>(slot / 4);
	return "drop:" + text + "@" + std::to_string(x) + "," + std::to_string(y);
}

std::vector<std::string> Schedule(int round, size_t clippings)
{
	const std::string tag = "k" + std::to_string(round);
	return {DropStep(tag + "a", clippings), "mark:autosave", "autosave",
	    DropStep(tag + "b", clippings + 1), "mark:close", "close"};
}

class KillTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char pattern[] = "/tmp/clipfen-faults-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		fDirectory = pattern;
	}
	void TearDown() override
	{
		std::error_code error;
		std::filesystem::remove_all(fDirectory, error);
	}
	std::string SettingsPath() const { return fDirectory + "/Clipfen_prefs"; }

	std::string fDirectory;
};

TEST_F(KillTest, EveryKillLeavesTheOldOrTheNewCompleteFile)
{
	// How long each phase takes when nothing interrupts it (the median of a
	// few runs), so that the kill moments spread over the whole of the
	// autosave and of the close.
	std::map<std::string, double> phaseSeconds;
	{
		std::vector<double> autosaves;
		std::vector<double> closes;
		for (int run = 0; run < 5; run++) {
			HostProcess host(fDirectory, Schedule(-1 - run, 0));
			ASSERT_TRUE(host.ReadClippings("restored", kLineTimeout));
			ASSERT_TRUE(host.WaitFor("mark autosave", kLineTimeout));
			const auto autosave = Clock::now();
			ASSERT_TRUE(host.WaitFor("mark close", kLineTimeout));
			const auto close = Clock::now();
			ASSERT_TRUE(host.WaitFor("done", kLineTimeout));
			const auto done = Clock::now();
			ASSERT_EQ(host.Wait(), 0);
			autosaves.push_back(std::chrono::duration<double>(close - autosave).count());
			closes.push_back(std::chrono::duration<double>(done - close).count());
			std::filesystem::remove(SettingsPath());
		}
		std::sort(autosaves.begin(), autosaves.end());
		std::sort(closes.begin(), closes.end());
		phaseSeconds["autosave"] = autosaves[2];
		phaseSeconds["close"] = closes[2];
	}

	const char* seedText = std::getenv("CLIPFEN_FAULTS_SEED");
	const unsigned seed = seedText != nullptr ? unsigned(std::strtoul(seedText, nullptr, 10))
	                                          : std::random_device {}();
	std::mt19937 random(seed);
	std::printf("seed %u (CLIPFEN_FAULTS_SEED repeats it); autosave phase %.1f ms, close %.1f ms\n",
	    seed, phaseSeconds["autosave"] * 1000, phaseSeconds["close"] * 1000);

	std::map<std::string, int> outcomes;
	int kills = 0;
	std::vector<Clip> previous;
	bool havePrevious = false; // a file exists
	for (int round = 0; kills < kKillsWanted && round < 3 * kKillsWanted; round++) {
		if (round % kChainLength == 0) {
			std::filesystem::remove(SettingsPath());
			previous.clear();
			havePrevious = false;
		}
		const std::vector<std::string> steps = Schedule(round, previous.size());
		HostProcess host(fDirectory, steps);
		std::optional<std::vector<Clip>> restored = host.ReadClippings("restored", kLineTimeout);
		ASSERT_TRUE(restored) << "round " << round << ": no start";
		ASSERT_TRUE(same_clippings(*restored, previous))
		    << "round " << round << ": the start shows " << describe(*restored)
		    << ", the file holds " << describe(previous);

		const std::string phase = round % 2 == 0 ? "autosave" : "close";
		ASSERT_TRUE(host.WaitFor("mark " + phase, kLineTimeout)) << "round " << round;
		std::uniform_real_distribution<double> moment(0, phaseSeconds[phase] * 1.1);
		std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
		const bool killed = host.Kill();
		if (killed)
			kills++;
		else
			ASSERT_EQ(host.Wait(), 0) << "round " << round;

		std::optional<std::vector<Clip>> now = read_settings_clippings(SettingsPath());
		std::string outcome;
		if (!now) {
			ASSERT_FALSE(havePrevious) << "round " << round << ": the file was lost or broken";
			outcome = "no file yet";
		} else {
			std::vector<Clip> expected = previous;
			auto matches = [&](const std::vector<Clip>& file) {
				if (file.size() != expected.size())
					return false;
				// The new clippings' frames come from the program; the
				// texts and every clipping that was already saved are known.
				std::vector<Clip> head(file.begin(), file.begin() + long(previous.size()));
				for (size_t i = previous.size(); i < file.size(); i++) {
					if (file[i].text != expected[i].text)
						return false;
				}
				return same_clippings(head, previous);
			};
			const std::string tag = "k" + std::to_string(round);
			if (matches(*now)) {
				outcome = "old";
			} else if (expected.push_back({tag + "a", {}}); matches(*now)) {
				outcome = "after autosave";
			} else if (expected.push_back({tag + "b", {}}); matches(*now)) {
				outcome = "after close";
			} else {
				FAIL() << "round " << round << ": the file holds " << describe(*now)
				       << ", before the run it held " << describe(previous);
			}
			previous = *now;
			havePrevious = true;
		}
		std::string key = killed ? "killed, " : "finished, ";
		key += phase;
		key += ": ";
		key += outcome;
		outcomes[key]++;
	}
	EXPECT_GE(kills, kKillsWanted);
	for (const auto& [outcome, count] : outcomes)
		std::printf("%4d  %s\n", count, outcome.c_str());
	int leftovers = 0;
	for (const auto& entry : std::filesystem::directory_iterator(fDirectory))
		leftovers += entry.path().filename().string().rfind(".Clipfen_prefs.tmp-", 0) == 0;
	std::printf(
	    "%d kills; %d temporary files left behind by kills during a write\n", kills, leftovers);
	// Kills must have landed both before and after a save completed, or the
	// moments missed the saves.
	EXPECT_GT(outcomes["killed, autosave: old"], 0);
	EXPECT_GT(outcomes["killed, autosave: after autosave"], 0);
	EXPECT_GT(outcomes["killed, close: after close"], 0);
}

} // namespace

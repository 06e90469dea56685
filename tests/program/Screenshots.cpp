// Renders the board with a few clippings and the preferences window on the
// headless desktop and writes them as PNG files into the folder given as the
// first argument (docs/images for the README).
#include "ProgramFixture.h"

#include <CLFNApp.h>
#include <MimeTranslation.h>

#include <string>

namespace {

std::string gFolder = ".";

class Screenshots : public ProgramTest { };

TEST_F(Screenshots, BoardAndPreferences)
{
	BMessage settings('pref');
	settings.AddRect("Window_Rect", BRect(40, 40, 440, 340));
	WriteSettings(settings);
	Start();
	ASSERT_TRUE(DropText("Buy milk, eggs and\nbread on the way home", 14, 16));
	ASSERT_TRUE(DropText("https://example.org/notes", 40, 120));
	ASSERT_TRUE(DropText("Meeting moved to\nThursday, 10:30\nRoom 4", 210, 60));
	ASSERT_EQ(fDesktop->SavePng(MainToken(), gFolder + "/board.png"), B_OK);

	fDesktop->Script().Click(OnBoard(200, 250), B_SECONDARY_MOUSE_BUTTON);
	ASSERT_EQ(fDesktop->Play(), B_OK);
	std::optional<HeadlessWindowInfo> prefs = fDesktop->FindWindow("Clipfen Preferences");
	ASSERT_TRUE(prefs.has_value());
	ASSERT_EQ(fDesktop->SavePng(prefs->token, gFolder + "/preferences.png"), B_OK);
}

} // namespace

int main(int argc, char** argv)
{
	::testing::InitGoogleTest(&argc, argv);
	if (argc > 1)
		gFolder = argv[1];
	return RUN_ALL_TESTS();
}

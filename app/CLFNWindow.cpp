#include "CLFNWindow.h"

#include "CLFNApp.h"

#include <CLFNView.h>
#include <TPreferences.h>

CLFNWindow::CLFNWindow(BRect frame)
    : BWindow(frame, "Clipfen", B_TITLED_WINDOW, 0, B_CURRENT_WORKSPACE)
{
	CLFNView* board = new CLFNView(Bounds());
	AddChild(board);
	board->PostRestore();
}

CLFNWindow::~CLFNWindow() = default;

void CLFNWindow::AddSettingsKeys(TPreferences* prefs)
{
	const ClipfenSettings& settings = clipfen_settings();
	prefs->SetRect("Window_Rect", Frame());
	prefs->AddBool("enableFontAttr", settings.enableFontAttr);
	prefs->AddBool("saveData", settings.saveData);
	prefs->AddBool("textOpt", settings.textOpt);
	prefs->AddBool("removeConfirm", settings.removeConfirm);
	prefs->AddFloat("defWidth", settings.defWidth);
	prefs->AddFloat("defHeight", settings.defHeight);
	const rgb_color color = settings.bgColor;
	prefs->AddInt8("BG:red", static_cast<int8>(color.red));
	prefs->AddInt8("BG:green", static_cast<int8>(color.green));
	prefs->AddInt8("BG:blue", static_cast<int8>(color.blue));
}

void CLFNWindow::WriteSettingsFile()
{
	// The store replaces the file as a whole, so the old file need not be
	// removed first: the store starts empty instead, and a crash at any point
	// leaves the previous complete file in place. The clipping keys go in too,
	// so that the file is complete even if the process dies before the
	// board's own save as it is destroyed. Without a settings directory the
	// store has no path and writes nothing.
	TPreferences* prefs = new TPreferences(kClipfenSettingsName);
	prefs->MakeEmpty();
	prefs->what = 'pref';
	AddSettingsKeys(prefs);
	CLFNView* board = dynamic_cast<CLFNView*>(FindView("CLFNView"));
	if (board != nullptr && clipfen_settings().saveData) {
		board->FinishRestore();
		board->AddClippingKeys(prefs);
	}
	delete prefs;
}

bool CLFNWindow::QuitRequested()
{
	// A notice shown now would hold the quit until answered; what the saves
	// at the close cannot do is told on standard error alone.
	TPreferences::SetNoticeHandler(nullptr);
	WriteSettingsFile();
	be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

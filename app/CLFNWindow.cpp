#include "CLFNWindow.h"

#include "CLFNApp.h"

#include <CLFNView.h>
#include <TPreferences.h>

#include <utility>

namespace {

// Writes one settings key into a store that holds none yet: the frame with
// SetRect, which marks the store changed, the rest with plain adds.
struct KeyWriter {
	TPreferences& prefs;
	const char* name;
	const ClipfenSettings& settings;
	BRect frame;
	rgb_color color;

	void operator()(const WindowFrameSetting&) const { prefs.SetRect(name, frame); }
	void operator()(const OptionSetting& option) const
	{
		prefs.AddBool(name, settings.*option.field);
	}
	void operator()(const SizeSetting& size) const { prefs.AddFloat(name, settings.*size.field); }
	void operator()(const ColorChannelSetting& channel) const
	{
		prefs.AddInt8(name, static_cast<int8>(color.*channel.channel));
	}
};

} // namespace

CLFNWindow::CLFNWindow(BRect frame, std::unique_ptr<TPreferences> settings)
    : BWindow(frame, "Clipfen", B_TITLED_WINDOW, 0, B_CURRENT_WORKSPACE)
{
	CLFNView* board = new CLFNView(Bounds());
	AddChild(board);
	board->PostRestore(std::move(settings));
	// Ctrl+Q and Ctrl+W close the board as its close button does.
	AddShortcut('q', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED));
	AddShortcut('w', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED));
	// Ctrl+Z undoes the last change to the board; Ctrl+Shift+Z and Ctrl+Y
	// redo it.
	AddShortcut('z', B_COMMAND_KEY, new BMessage(kUndoRequested));
	AddShortcut('z', B_COMMAND_KEY | B_SHIFT_KEY, new BMessage(kRedoRequested));
	AddShortcut('y', B_COMMAND_KEY, new BMessage(kRedoRequested));
}

CLFNWindow::~CLFNWindow() = default;

void CLFNWindow::AddSettingsKeys(TPreferences* prefs)
{
	KeyWriter writer {*prefs, nullptr, clipfen_settings(), Frame(), clipfen_settings().bgColor};
	for (const SettingKey& key : kSettingKeys) {
		writer.name = key.name;
		std::visit(writer, key.value);
	}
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
	CLFNView* board = Board();
	if (board != nullptr && clipfen_settings().saveData) {
		board->FinishRestore();
		board->AddClippingKeys(prefs);
	}
	delete prefs;
}

CLFNView* CLFNWindow::Board() const
{
	return dynamic_cast<CLFNView*>(FindView("CLFNView"));
}

void CLFNWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kSaveSettingsRequested:
		WriteSettingsFile();
		break;
	case kUndoRequested:
	case kRedoRequested:
		if (CLFNView* board = Board()) {
			if (message->what == kUndoRequested)
				board->Undo();
			else
				board->Redo();
		}
		break;
	default:
		BWindow::MessageReceived(message);
		break;
	}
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

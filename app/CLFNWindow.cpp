#include "CLFNWindow.h"

#include "CLFNApp.h"

#include <CLFNView.h>
#include <SettingsWriter.h>
#include <TPreferences.h>

#include <atomic>
#include <utility>

namespace {

// How long one step of an autosave's snapshot may hold the window's thread.
constexpr bigtime_t kSnapshotStepBudget = 8000;
std::atomic<bigtime_t> sSnapshotStepBudget = kSnapshotStepBudget;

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

// A copy of the settings record's keys, for a save written on another thread.
struct CopyKey {
	const ClipfenSettings& from;
	ClipfenSettings& to;

	void operator()(const WindowFrameSetting&) const { }
	void operator()(const OptionSetting& option) const
	{
		(to.*option.field).store(from.*option.field);
	}
	void operator()(const SizeSetting& size) const { (to.*size.field).store(from.*size.field); }
	void operator()(const ColorChannelSetting&) const { to.bgColor.store(from.bgColor); }
};

// Adds the ten settings keys to a store in their fixed order: the window's
// frame with SetRect, the rest with plain adds.
void AddSettingsKeys(TPreferences* prefs, const ClipfenSettings& settings, BRect frame)
{
	KeyWriter writer {*prefs, nullptr, settings, frame, settings.bgColor};
	for (const SettingKey& key : kSettingKeys) {
		writer.name = key.name;
		std::visit(writer, key.value);
	}
}

// A save of the settings file as a close leaves it. The store replaces the
// file as a whole, so the old file need not be removed first: the store
// starts empty instead, and a crash at any point leaves the previous complete
// file in place. The clipping keys go in too, so that the file is complete
// even if the process dies before the board's own save as it is destroyed.
// Without a settings directory the store has no path and writes nothing.
struct SettingsSave {
	ClipfenSettings settings;
	BRect frame;
	bool clippingsKept = false;
	ClippingsSnapshot snapshot;

	// False when a text could not be copied.
	bool Write() const
	{
		TPreferences prefs(kClipfenSettingsName);
		prefs.MakeEmpty();
		prefs.what = 'pref';
		AddSettingsKeys(&prefs, settings, frame);
		return !clippingsKept || CLFNView::AddClippingKeys(&prefs, snapshot.clippings);
	}
};

} // namespace

struct CLFNWindow::PendingSave : SettingsSave { };

void set_autosave_step_budget(bigtime_t budget)
{
	sSnapshotStepBudget = budget >= 0 ? budget : kSnapshotStepBudget;
}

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

void CLFNWindow::PendingSaveDeleter::operator()(PendingSave* save) const
{
	delete save;
}

CLFNView* CLFNWindow::Board() const
{
	return dynamic_cast<CLFNView*>(FindView("CLFNView"));
}

bool CLFNWindow::TakeSnapshot(PendingSave* save, bigtime_t budget)
{
	CLFNView* board = Board();
	save->clippingsKept = board != nullptr && clipfen_settings().saveData;
	if (save->clippingsKept && !board->TakeClippings(&save->snapshot, budget))
		return false;
	for (const SettingKey& key : kSettingKeys)
		std::visit(CopyKey {clipfen_settings(), save->settings}, key.value);
	save->frame = Frame();
	return true;
}

void CLFNWindow::Autosave()
{
	if (fAutosave == nullptr) {
		if (CLFNView* board = Board(); board != nullptr && clipfen_settings().saveData)
			board->FinishRestore();
		fAutosave.reset(new PendingSave);
	}
	if (!TakeSnapshot(fAutosave.get(), sSnapshotStepBudget)) {
		// The rest of the snapshot is taken after the messages that came
		// meanwhile.
		PostMessage(kSaveSnapshotStep, this);
		return;
	}
	std::shared_ptr<const PendingSave> save(fAutosave.release());
	SettingsWriter::Default().Submit([save] { save->Write(); });
}

void CLFNWindow::WriteSettingsFile()
{
	// A save the writer has begun finishes first; one waiting, or one whose
	// snapshot is still being taken, is older than what is written here.
	fAutosave.reset();
	SettingsWriter::Default().Wait(SettingsWriter::WaitingJob::Drop);
	if (CLFNView* board = Board(); board != nullptr && clipfen_settings().saveData)
		board->FinishRestore();
	PendingSave save;
	TakeSnapshot(&save, B_INFINITE_TIMEOUT);
	save.Write();
}

void CLFNWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
	case kSaveSettingsRequested:
		// A snapshot under way goes on, and starts again by itself if
		// the clippings changed since it began.
		if (fAutosave == nullptr)
			Autosave();
		break;
	case kSaveSnapshotStep:
		if (fAutosave != nullptr)
			Autosave();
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

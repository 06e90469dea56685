// The main window: its whole content area is the board, and closing it
// writes the settings and asks the application to quit. The board's autosave
// asks it for the same write (kSaveSettingsRequested) while it stays open:
// the window takes a snapshot of the settings and the clippings in steps
// short enough not to hold up its other messages, and the settings writer
// (SettingsWriter.h) flattens and writes it on its own thread. The close
// waits for the writer, then writes the newest state itself.
#pragma once

#include <Window.h>

#include <memory>

class CLFNView;
class TPreferences;

class CLFNWindow : public BWindow {
public:
	// `settings`, when given, is the store the settings were just read
	// from; the board restores its clippings from it while the file is
	// unchanged. The board reads its saved clippings and finds which of them
	// show here, on the calling thread, so that the window's own thread only
	// builds those before the first frame.
	explicit CLFNWindow(BRect frame, std::unique_ptr<TPreferences> settings = nullptr);
	~CLFNWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	// Writes the settings file as a close leaves it, on this thread, once
	// the settings writer is done: the ten settings keys, then, while
	// clippings are kept, the board's clipping keys.
	void WriteSettingsFile();

private:
	struct PendingSave;
	struct PendingSaveDeleter {
		void operator()(PendingSave* save) const;
	};
	CLFNView* Board() const;
	// Takes what the save writes, the clippings for about `budget`
	// microseconds at most; true once all of it is in.
	bool TakeSnapshot(PendingSave* save, bigtime_t budget);
	// Starts or continues the autosave's snapshot, and hands it to the
	// settings writer once complete.
	void Autosave();

	// The autosave whose snapshot is being taken.
	std::unique_ptr<PendingSave, PendingSaveDeleter> fAutosave;
};

// Tests shorten the steps of the autosave's snapshot (0: a few dozen
// clippings a step) to reach what happens between them; a negative budget
// restores the usual 8 ms.
void set_autosave_step_budget(bigtime_t budget);

// The main window: its whole content area is the board, and closing it
// writes the settings and asks the application to quit. The board's autosave
// asks it for the same write (kSaveSettingsRequested) while it stays open.
#pragma once

#include <Window.h>

#include <memory>

class CLFNView;
class TPreferences;

class CLFNWindow : public BWindow {
public:
	// `settings`, when given, is the store the settings were just read
	// from; the board restores its clippings from it while the file is
	// unchanged.
	explicit CLFNWindow(BRect frame, std::unique_ptr<TPreferences> settings = nullptr);
	~CLFNWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;

	// Writes the settings file as a close leaves it: the ten settings keys,
	// then, while clippings are kept, the board's clipping keys.
	void WriteSettingsFile();

private:
	CLFNView* Board() const;
	// Adds the ten settings keys to a store in their fixed order: the
	// window's frame with SetRect, the rest with plain adds.
	void AddSettingsKeys(TPreferences* prefs);
};

// Writing the settings file soon after the clippings change, so that a crash
// or a kill loses at most the last couple of seconds of work. The board asks
// its window for the save, which writes the file exactly as a close would
// leave it.
#include "CLFNView.h"

#include <CLFNApp.h>
#include <MessageRunner.h>
#include <Window.h>

void CLFNView::ClippingsChanged()
{
	// A tooltip shown now may name a clipping that moved or went.
	EndHover();
	HintMayChange();
	fClippingsGeneration++;
	if (fAutosavePending || !clipfen_settings().saveData || Window() == nullptr)
		return;
	BMessage autosave(kAutosave);
	if (BMessageRunner::StartSending(BMessenger(this), &autosave, kAutosaveDelay, 1) == B_OK)
		fAutosavePending = true;
}

void CLFNView::Autosave()
{
	fAutosavePending = false;
	if (Window() != nullptr && clipfen_settings().saveData)
		Window()->PostMessage(kSaveSettingsRequested, Window());
}

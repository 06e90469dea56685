// Writing the settings file soon after the clippings change, so that a crash
// or a kill loses at most the last couple of seconds of work. The file is
// written exactly as a close would leave it.
#include "CLFNView.h"

#include <CLFNApp.h>
#include <CLFNWindow.h>
#include <MessageRunner.h>

void CLFNView::ClippingsChanged()
{
	if (fAutosavePending || !clipfen_settings().saveData || Window() == nullptr)
		return;
	BMessage autosave(kAutosave);
	if (BMessageRunner::StartSending(BMessenger(this), &autosave, kAutosaveDelay, 1) == B_OK)
		fAutosavePending = true;
}

void CLFNView::Autosave()
{
	fAutosavePending = false;
	CLFNWindow* window = dynamic_cast<CLFNWindow*>(Window());
	if (window != nullptr && clipfen_settings().saveData)
		window->WriteSettingsFile();
}

// Recreating the saved clippings at start: the clippings that show are built
// before the board's first frame, the wholly covered ones right after it.
#include "CLFNView.h"

#include "CLFNTextView.h"
#include "CoverGrid.h"

#include <CLFNApp.h>
#include <Font.h>
#include <TPreferences.h>
#include <TextRunArray.h>
#include <Window.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// The clippings RestoreView read but has not built yet, with the store that
// holds their texts.
struct CLFNView::PendingRestore {
	std::unique_ptr<TPreferences> prefs;
	std::vector<SavedClipping> clippings; // every restored one, bottom-most first
	std::vector<CLFNTextView*> views; // built ones; null for those left for later
};

void CLFNView::PendingRestoreDeleter::operator()(PendingRestore* pending) const
{
	delete pending;
}

void CLFNView::RestoreView()
{
	std::unique_ptr<PendingRestore, PendingRestoreDeleter> pending(new PendingRestore);
	// The store read at start serves while the file is what it read.
	std::unique_ptr<TPreferences> read = std::move(fSettingsRead);
	if (read != nullptr && read->Current())
		pending->prefs = std::move(read);
	else
		pending->prefs = std::make_unique<TPreferences>(kClipfenSettingsName);
	TPreferences* prefs = pending->prefs.get();
	int32 total = 0;
	if (prefs->status != B_OK || prefs->FindInt32("Total", &total) != B_OK || total <= 0)
		return;
	// The board will show text; the desktop may load its fonts meanwhile.
	warm_up_fonts();

	std::vector<SavedClipping>& clippings = pending->clippings;
	ReadClippings(*prefs, total, &clippings);
	for (SavedClipping& saved : clippings)
		saved.number = nextNumber++;

	// The clippings that show are built now, so the board's first frame is
	// complete; those wholly covered by the ones above them wait until the
	// window has shown it. Nothing else reaches the board in between: the
	// window handles kFinishRestore before any input it receives.
	BRect reach = clippings.empty() ? BRect() : clippings.front().frame;
	for (const SavedClipping& saved : clippings)
		reach = reach | saved.frame;
	CoverGrid grid(Bounds(), reach);
	std::vector<bool> shows(clippings.size(), false);
	for (size_t i = clippings.size(); i-- > 0;) {
		// A hidden clipping covers only what is covered already.
		if (Window() == nullptr || !grid.Hidden(clippings[i].frame)) {
			shows[i] = true;
			grid.Cover(clippings[i].frame);
		}
	}
	pending->views.assign(clippings.size(), nullptr);
	const BFont font = ClippingFont();
	bool deferred = false;
	for (size_t i = 0; i < clippings.size(); i++) {
		if (!shows[i]) {
			deferred = true;
			continue;
		}
		CLFNTextView* clipping = BuildClipping(clippings[i], font);
		pending->views[i] = clipping;
		AddChild(clipping);
		clipList->AddItem(clipping);
	}
	if (!deferred)
		return;
	fPendingRestore = std::move(pending);
	if (Window()->PostMessage(kFinishRestore, this) != B_OK)
		FinishRestore();
}

void CLFNView::PostRestore(std::unique_ptr<TPreferences> settings)
{
	fSettingsRead = std::move(settings);
	fRestorePosted = Window() != nullptr && Window()->PostMessage(kRestoreBoard, this) == B_OK;
	if (!fRestorePosted)
		RestoreView();
}

bool CLFNView::RestoreIfPosted()
{
	if (!fRestorePosted)
		return false;
	fRestorePosted = false;
	RestoreView();
	return true;
}

void CLFNView::FinishRestore()
{
	RestoreIfPosted();
	if (fPendingRestore == nullptr)
		return;
	std::unique_ptr<PendingRestore, PendingRestoreDeleter> pending = std::move(fPendingRestore);
	const std::vector<SavedClipping>& clippings = pending->clippings;
	// The clippings left for later go in below the nearest built one above
	// them, so the stacking is the saved one; each run of them between two
	// built ones goes in at once. Those above hide them wholly, and nothing
	// has reached the board since they were found so, so the board already
	// shows what it will show with them: nothing is repainted.
	// A long run goes in a part at a time, while the views just made are
	// still in the processor's caches.
	constexpr size_t kPart = 128;
	const BFont font = ClippingFont();
	const std::vector<CLFNTextView*>& views = pending->views;
	std::vector<BView*> run;
	run.reserve(std::min(kPart, clippings.size()));
	BView* above = nullptr; // the built clipping the run goes in below
	size_t next = 0; // where the search for it goes on
	for (size_t i = 0; i < clippings.size(); i++) {
		if (views[i] != nullptr) {
			AddChildren(run.data(), int32(run.size()), views[i], true);
			run.clear();
			continue;
		}
		if (run.empty()) {
			next = std::max(next, i);
			while (next < views.size() && views[next] == nullptr)
				next++;
			above = next < views.size() ? views[next] : nullptr;
		}
		run.push_back(BuildClipping(clippings[i], font));
		if (run.size() == kPart) {
			AddChildren(run.data(), int32(run.size()), above, true);
			run.clear();
		}
	}
	AddChildren(run.data(), int32(run.size()), above, true);
	clipList->MakeEmpty();
	for (int32 i = 0; BView* child = ChildAt(i); i++)
		clipList->AddItem(child);
}

CLFNTextView* CLFNView::BuildClipping(const SavedClipping& saved, const BFont& font)
{
	// The view starts in its final font, so that the text is laid out once
	// (the text takes the view's font).
	CLFNTextView* clipping = MakeClipping(saved.frame, saved.number, font);
	clipping->SetText(saved.text, static_cast<int32>(std::strlen(saved.text)), nullptr);
	if (saved.runs != nullptr) {
		clipping->SetStylable(true);
		int32 runsSize = 0;
		text_run_array* runs = BTextView::UnflattenRunArray(
		    static_cast<const char*>(saved.runs), static_cast<int32>(saved.runsSize), &runsSize);
		if (runs != nullptr)
			clipping->SetRunArray(0, clipping->TextLength(), runs);
		std::free(runs);
		clipping->styled = true;
	}
	return clipping;
}

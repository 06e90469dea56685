// Recreating the saved clippings at start. The records are read and the
// clippings that show are found where the restore is asked for, before the
// window runs; the window's thread then builds those that show before the
// board's first frame, and the wholly covered ones after it, in steps short
// enough for the window to take its other messages between them.
#include "CLFNView.h"

#include "CLFNTextView.h"
#include "CoverGrid.h"

#include <CLFNApp.h>
#include <Font.h>
#include <SettingsWriter.h>
#include <TPreferences.h>
#include <TextRunArray.h>
#include <Window.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// The saved clippings read for a restore and not built yet, with the store
// that holds their texts, which of them show, and how far the steps that
// build them have come.
struct CLFNView::PendingRestore {
	std::unique_ptr<TPreferences> prefs;
	std::vector<SavedClipping> clippings; // every restored one, bottom-most first
	std::vector<bool> shows; // those built before the first frame
	std::vector<CLFNTextView*> views; // built ones; null for those left for later
	// The board's bounds when the clippings left for later were found
	// hidden; a larger board may show them.
	BRect judged;
	// Where restored clipping 0 is in clipList once all are on the board:
	// the clippings the board held before the restore stay below them.
	int32 base = 0;
	size_t next = 0; // the first restored clipping not yet on the board
	size_t above = 0; // the first built one from `next` on, where its search stopped
	size_t left = 0; // how many are not on the board yet
};

namespace {

// How long one step of the restore may hold the window's thread, as long as
// a step of the autosave's snapshot.
constexpr bigtime_t kRestoreStepBudget = 8000;
std::atomic<bigtime_t> sRestoreStepBudget = kRestoreStepBudget;

} // namespace

void set_restore_step_budget(bigtime_t budget)
{
	sRestoreStepBudget = budget >= 0 ? budget : kRestoreStepBudget;
}

void CLFNView::PendingRestoreDeleter::operator()(PendingRestore* pending) const
{
	delete pending;
}

CLFNView::RestorePlan CLFNView::PlanRestore(std::unique_ptr<TPreferences> read) const
{
	RestorePlan plan(new PendingRestore);
	// The store read at start serves while the file is what it read.
	if (read != nullptr && read->Current())
		plan->prefs = std::move(read);
	else
		plan->prefs = std::make_unique<TPreferences>(kClipfenSettingsName);
	TPreferences* prefs = plan->prefs.get();
	plan->judged = Bounds();
	int32 total = 0;
	if (prefs->status != B_OK || prefs->FindInt32("Total", &total) != B_OK || total <= 0)
		return plan;
	// The board will show text; the desktop may load its fonts meanwhile.
	warm_up_fonts();

	std::vector<SavedClipping>& clippings = plan->clippings;
	ReadClippings(*prefs, total, &clippings);
	for (size_t i = 0; i < clippings.size(); i++)
		clippings[i].number = int32(i);

	// A board without a window shows every clipping; in a window, those
	// wholly covered by the ones above them wait for the steps after the
	// first frame (ContinueRestore).
	std::vector<bool>& shows = plan->shows;
	shows.assign(clippings.size(), Window() == nullptr);
	if (Window() == nullptr)
		return plan;
	BRect reach = clippings.empty() ? BRect() : clippings.front().frame;
	for (const SavedClipping& saved : clippings)
		reach = reach | saved.frame;
	CoverGrid grid(plan->judged, reach);
	for (size_t i = clippings.size(); i-- > 0;) {
		// A hidden clipping covers only what is covered already.
		if (!grid.Hidden(clippings[i].frame)) {
			shows[i] = true;
			grid.Cover(clippings[i].frame);
		}
	}
	return plan;
}

void CLFNView::RestoreView()
{
	RestorePlan pending = std::move(fRestorePlan);
	// A plan made from a store that the file no longer matches, or none,
	// is made now from the file.
	if (pending == nullptr || !pending->prefs->Current())
		pending = PlanRestore(nullptr);
	std::vector<SavedClipping>& clippings = pending->clippings;
	if (clippings.empty())
		return;
	if (nextNumber != 0) {
		for (SavedClipping& saved : clippings)
			saved.number += nextNumber;
	}
	nextNumber += int32(clippings.size());

	// The clippings that show are built now, so the board's first frame is
	// complete; the others go in at their places in later steps.
	pending->views.assign(clippings.size(), nullptr);
	pending->base = clipList->CountItems();
	const BFont font = ClippingFont();
	for (size_t i = 0; i < clippings.size(); i++) {
		if (!pending->shows[i]) {
			pending->left++;
			continue;
		}
		CLFNTextView* clipping = BuildClipping(clippings[i], font);
		pending->views[i] = clipping;
		AddChild(clipping);
		clipList->AddItem(clipping);
	}
	if (pending->left == 0)
		return;
	fPendingRestore = std::move(pending);
	// The board may have grown since the plan was made, or left its window.
	FinishRestoreIfUncovered();
	if (fPendingRestore != nullptr
	    && (Window() == nullptr || Window()->PostMessage(kFinishRestore, this) != B_OK))
		FinishRestore();
}

void CLFNView::PostRestore(std::unique_ptr<TPreferences> settings)
{
	fRestorePlan = PlanRestore(std::move(settings));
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
	ContinueRestore(B_INFINITE_TIMEOUT);
}

void CLFNView::RestoreStep()
{
	// The rest goes on after the messages that came meanwhile; should the
	// window take no more messages, it is built at once.
	if (!ContinueRestore(sRestoreStepBudget)
	    && (Window() == nullptr || Window()->PostMessage(kFinishRestore, this) != B_OK))
		FinishRestore();
}

void CLFNView::FinishRestoreIfUncovered()
{
	if (fPendingRestore != nullptr
	    && (fPendingRestore->judged | Bounds()) != fPendingRestore->judged)
		FinishRestore();
}

bool CLFNView::ContinueRestore(bigtime_t budget)
{
	RestoreIfPosted();
	if (fPendingRestore == nullptr)
		return true;
	PendingRestore& pending = *fPendingRestore;
	const std::vector<SavedClipping>& clippings = pending.clippings;
	const std::vector<CLFNTextView*>& views = pending.views;
	const auto start = std::chrono::steady_clock::now();
	const auto limit = std::chrono::microseconds(budget);
	// The clippings left for later go in below the nearest built one above
	// them, so the stacking is the saved one. Those above hide them wholly.
	// Clippings dropped or pasted meanwhile go on top of all and only cover
	// more; everything else that could uncover them or change the stacking
	// finishes the restore before it acts. So the board already shows what it
	// will show with them: nothing is repainted. Each run of them between two
	// built ones goes in a part at a time, while the views just made are
	// still in the processor's caches; the clock is read after each part.
	constexpr size_t kPart = 128;
	const BFont font = ClippingFont();
	std::vector<BView*> run;
	run.reserve(kPart);
	BList runItems {int32(kPart)};
	while (pending.next < clippings.size()) {
		if (views[pending.next] != nullptr) {
			pending.next++;
			continue;
		}
		pending.above = std::max(pending.above, pending.next);
		while (pending.above < views.size() && views[pending.above] == nullptr)
			pending.above++;
		const size_t first = pending.next;
		while (pending.next < pending.above && run.size() < kPart) {
			CLFNTextView* clipping = BuildClipping(clippings[pending.next++], font);
			run.push_back(clipping);
			runItems.AddItem(clipping);
		}
		pending.left -= run.size();
		// Every restored clipping below `first` is on the board and every
		// clipping added since the restore began is above all restored ones,
		// so the run goes in at its saved place in clipList: below the
		// nearest built one above it, or, with none built above it, below
		// the clippings added since.
		int32 index = pending.base + int32(first);
		BView* above
		    = pending.above < views.size() ? views[pending.above] : clipping_at(this, index);
		assert(clipList->ItemAt(index) == above);
		if (clipList->ItemAt(index) != above) {
			// Should the stacking ever disagree, the run still goes into the
			// list: below `above` if it is there, else on top.
			const int32 found = above != nullptr ? clipList->IndexOf(above) : -1;
			index = found >= 0 ? found : clipList->CountItems();
		}
		AddChildren(run.data(), int32(run.size()), above, true);
		clipList->AddList(&runItems, index);
		run.clear();
		runItems.MakeEmpty();
		if (pending.next < clippings.size() && budget != B_INFINITE_TIMEOUT
		    && std::chrono::steady_clock::now() - start >= limit)
			return false;
	}
	// The store the texts were read from, a million fields for a million
	// clippings, takes longer to free than a step may last; the settings
	// writer's thread frees it with the rest.
	SettingsWriter::Default().Discard(std::shared_ptr<PendingRestore>(std::move(fPendingRestore)));
	return true;
}

int32 CLFNView::PendingBelow(int32 index) const
{
	if (fPendingRestore == nullptr)
		return 0;
	const PendingRestore& pending = *fPendingRestore;
	// Only a clipping added since the restore began, above every restored
	// one, takes part in a change while clippings are left; the others wait
	// for the whole board.
	const int32 restoredTop = pending.base + int32(pending.clippings.size() - pending.left);
	assert(index < pending.base || index >= restoredTop);
	return index >= restoredTop ? int32(pending.left) : 0;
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

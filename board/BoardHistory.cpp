/*
 * Keeps a bounded list of board changes split at fDone: Undo steps back over the changes before
 * it, Redo forward over the rest, and Record drops that rest. Forget does the dropping and deletes
 * clippings that nothing holds any longer.
 */
#include "BoardHistory.h"

#include "CLFNTextView.h"

#include <algorithm>
#include <vector>

BoardHistory::BoardHistory(size_t depth) : fDepth(std::max<size_t>(depth, 1))
{
}

BoardHistory::~BoardHistory()
{
	Forget(0, fChanges.size());
}

void BoardHistory::Record(const BoardChange& change)
{
	// The new change goes in before the redo part is forgotten, so that a
	// clipping it names is kept.
	fChanges.insert(fChanges.begin() + std::ptrdiff_t(fDone), change);
	fDone++;
	Forget(fDone, fChanges.size());
	if (fChanges.size() > fDepth) {
		Forget(0, fChanges.size() - fDepth);
		// The redo part is already gone, so all that remain are done: at depth 3, a fourth change
		// drops the oldest and fDone goes from 4 to 3.
		fDone = fChanges.size();
	}
}

const BoardChange* BoardHistory::Undo()
{
	if (fDone == 0)
		return nullptr;
	// Points into fChanges, so use it before the next Record.
	return &fChanges[--fDone];
}

const BoardChange* BoardHistory::Redo()
{
	if (fDone == fChanges.size())
		return nullptr;
	return &fChanges[fDone++];
}

void BoardHistory::Forget(size_t first, size_t last)
{
	std::vector<CLFNTextView*> named;
	for (size_t i = first; i < last; i++)
		named.push_back(fChanges[i].clipping);
	fChanges.erase(
	    fChanges.begin() + std::ptrdiff_t(first), fChanges.begin() + std::ptrdiff_t(last));
	std::sort(named.begin(), named.end());
	// Two dropped changes may name one clipping, which must be deleted only once.
	named.erase(std::unique(named.begin(), named.end()), named.end());
	for (CLFNTextView* clipping : named) {
		// A clipping with a parent is left to it; one without lives until its last change goes.
		if (clipping->Parent() != nullptr)
			continue;
		const bool stillNamed = std::any_of(fChanges.begin(), fChanges.end(),
		    [clipping](const BoardChange& kept) { return kept.clipping == clipping; });
		if (!stillNamed)
			delete clipping;
	}
}

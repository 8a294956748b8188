// Undo and redo of the song list: steps kept within their bound, and the songs they hold.
#include "EditHistory.h"

#include <algorithm>

#include "StringItem.h"

namespace {

// A song the history holds: its item and its path, which the item and its row share.
size_t song_bytes(const BListItem* item)
{
    const auto* song = dynamic_cast<const BStringItem*>(item);
    return sizeof(BStringItem) + (song ? song->TextLength() + 1 + 16 : 0);
}

// What many songs hold, from an even sample of them: each song's bytes lie apart in memory, and
// reading every one of a Clear All of a long list would cost the command more than the rest of
// its work. Few are counted one by one.
size_t songs_bytes(const std::vector<BListItem*>& songs)
{
    constexpr size_t kSample = 256;
    if (songs.size() <= kSample) {
        size_t bytes = 0;
        for (const BListItem* item : songs)
            bytes += song_bytes(item);
        return bytes;
    }
    size_t sampled = 0;
    for (size_t i = 0; i < kSample; i++)
        sampled += song_bytes(songs[i * songs.size() / kSample]);
    return sampled * songs.size() / kSample;
}

} // namespace

EditHistory::~EditHistory()
{
    for (size_t i = 0; i < fSteps.size(); i++)
        Delete(i < fDone ? fSteps[i].removed : fSteps[i].added);
    LetGoOfDropped();
}

void EditHistory::LetGoOfDropped()
{
    for (Step& step : fDropped) {
        Delete(step.removed);
        Delete(step.added);
    }
    fDropped.clear();
}

void EditHistory::Delete(std::vector<BListItem*>& items)
{
    for (BListItem* item : items)
        delete item;
    items.clear();
}

void EditHistory::Add(State before, State after, std::vector<BListItem*> removed, std::vector<BListItem*> added)
{
    // What could be redone: the songs it put in are its own, those it took out the list's.
    while (fSteps.size() > fDone) {
        fBytes -= fSteps.back().bytes;
        fSteps.back().removed.clear();
        fDropped.push_back(std::move(fSteps.back()));
        fSteps.pop_back();
    }
    Step step{std::move(before), std::move(after), std::move(removed), std::move(added), 0};
    if (step.before.rows.rows && step.after.rows.rows) {
        const kit::ListStore::Unshared unshared = step.before.rows.rows->UnsharedWith(*step.after.rows.rows);
        step.bytes = std::max(unshared.onlyHere, unshared.onlyLater);
    }
    step.bytes += songs_bytes(step.removed) + songs_bytes(step.added);
    fBytes += step.bytes;
    fSteps.push_back(std::move(step));
    fDone = fSteps.size();
    // The oldest steps, done: the songs they took out are their own, those they put in the
    // list's.
    while (fSteps.size() > kMostSteps || (fBytes > kMostBytes && fSteps.size() > 1)) {
        fBytes -= fSteps.front().bytes;
        fSteps.front().added.clear();
        fDropped.push_back(std::move(fSteps.front()));
        fSteps.pop_front();
        fDone--;
    }
}

const EditHistory::State* EditHistory::Undo()
{
    if (!CanUndo())
        return nullptr;
    // What it took out goes back into the list; what it put in leaves it, and is the step's.
    return &fSteps[--fDone].before;
}

const EditHistory::State* EditHistory::Redo()
{
    if (!CanRedo())
        return nullptr;
    return &fSteps[fDone++].after;
}

// Randomize's moves on the places alone: the places in blocks of a hundred or so, the blocks'
// starts counted in two levels, so that a move finds both its places in a few steps and shifts
// at most two blocks, where the list's own move would rework its rows and their selection.
#include "MoveReplay.h"

#include <algorithm>
#include <cstring>

// Each block given kBlock places in their order (the last one fewer, those after it none).
template <typename PlaceAt>
void MoveReplay::Spread(PlaceAt placeAt)
{
    const size_t count = static_cast<size_t>(fCount);
    fSizes.assign(fGroups * kGroup, 0);
    for (size_t first = 0, b = 0; first < count; first += kBlock, b++) {
        const size_t size = std::min(count - first, static_cast<size_t>(kBlock));
        int32* block = BlockAt(b);
        for (size_t i = 0; i < size; i++)
            block[i] = placeAt(first + i);
        fSizes[b] = static_cast<int32>(size);
    }
    fBlockStarts.assign(fSizes.size(), 0);
    // Past any place, and far enough from the largest int32 that the moves' ones on and back
    // cannot overflow it.
    constexpr int32 kPast = 1 << 30;
    fGroupStarts.assign((fGroups + kGroupRow - 1) / kGroupRow * kGroupRow, kPast);
    int32 start = 0;
    for (size_t g = 0; g < fGroups; g++) {
        fGroupStarts[g] = start;
        int32 in = 0;
        for (size_t b = g * kGroup; b < (g + 1) * kGroup; b++) {
            fBlockStarts[b] = static_cast<int16>(in);
            in += fSizes[b];
        }
        start += in;
    }
}

MoveReplay::MoveReplay(int32 count) : fCount(std::max(count, 0))
{
    // At least one group, so that a place put in past the last one has a block to go to.
    const size_t blocks = (static_cast<size_t>(fCount) + kBlock - 1) / kBlock;
    fGroups = std::max<size_t>(1, (blocks + kGroup - 1) / kGroup);
    fPlaces.reset(new int32[fGroups * kGroup * kRoom]);
    // The places written into their blocks at once, not gathered first.
    Spread([](size_t i) { return static_cast<int32>(i); });
}

// Both places are searched for before the one at from leaves, side by side: the searches do
// not wait on each other, and each counts starts rather than taking a branch that would be
// guessed wrong half the time. The place that stands at to once from has gone stands at
// to + 1 before, when to is at or past from; it goes in front of that one. A place put in past
// the last one lands at the end of the last block.
void MoveReplay::Move(int32 from, int32 to)
{
    const int32 before = to + (to >= from ? 1 : 0);
    // A place is in the last group (block) that starts at or before it: empty ones start where
    // the next one does, so the count passes over them. The counts run over whole rows of
    // starts, from the first, which starts at 0: no branch for where they end, and the loads
    // fall where the last move's stores did and are forwarded from them whole. Counters and
    // loop indices are of the lanes' width, so that the counts go a row of lanes at a time.
    const int32 rows = static_cast<int32>(fGroupStarts.size());
    const int32* groupStarts = fGroupStarts.data();
    int32 sourceGroup = -1, targetGroup = -1;
    for (int32 g = 0; g < rows; g++) {
        sourceGroup += groupStarts[g] <= from ? 1 : 0;
        targetGroup += groupStarts[g] <= before ? 1 : 0;
    }
    const int16 sourceIn = static_cast<int16>(from - groupStarts[sourceGroup]);
    const int16 targetIn = static_cast<int16>(before - groupStarts[targetGroup]);
    int16* sourceStarts = &fBlockStarts[static_cast<size_t>(sourceGroup) * kGroup];
    int16* targetStarts = &fBlockStarts[static_cast<size_t>(targetGroup) * kGroup];
    int16 sourceFirst = -1, targetFirst = -1;
    for (int16 b = 0; b < kGroup; b++) {
        sourceFirst = static_cast<int16>(sourceFirst + (sourceStarts[b] <= sourceIn ? 1 : 0));
        targetFirst = static_cast<int16>(targetFirst + (targetStarts[b] <= targetIn ? 1 : 0));
    }
    const int32 at = sourceIn - sourceStarts[sourceFirst];
    const int32 into = targetIn - targetStarts[targetFirst];
    const size_t sourceBlock = static_cast<size_t>(sourceGroup * kGroup + sourceFirst);
    const size_t targetBlock = static_cast<size_t>(targetGroup * kGroup + targetFirst);

    int32* source = BlockAt(sourceBlock);
    const int32 place = source[at];
    if (sourceBlock == targetBlock) {
        // One shift inside the block.
        if (into > at) {
            std::memmove(source + at, source + at + 1, static_cast<size_t>(into - 1 - at) * sizeof(int32));
            source[into - 1] = place;
        } else {
            std::memmove(source + into + 1, source + into, static_cast<size_t>(at - into) * sizeof(int32));
            source[into] = place;
        }
        return;
    }
    std::memmove(source + at, source + at + 1, static_cast<size_t>(fSizes[sourceBlock] - at - 1) * sizeof(int32));
    fSizes[sourceBlock]--;
    int32* target = BlockAt(targetBlock);
    std::memmove(target + into + 1, target + into, static_cast<size_t>(fSizes[targetBlock] - into) * sizeof(int32));
    target[into] = place;
    fSizes[targetBlock]++;
    // The starts after the source one place earlier, after the target one later; over whole
    // rows of starts, without a branch for where they begin. Those past the last group take
    // both and stay as they are.
    for (int16 b = 0; b < kGroup; b++)
        sourceStarts[b] = static_cast<int16>(sourceStarts[b] - (b > sourceFirst ? 1 : 0));
    for (int16 b = 0; b < kGroup; b++)
        targetStarts[b] = static_cast<int16>(targetStarts[b] + (b > targetFirst ? 1 : 0));
    int32* groupRow = fGroupStarts.data();
    for (int32 g = 0; g < rows; g++)
        groupRow[g] += (g > targetGroup ? 1 : 0) - (g > sourceGroup ? 1 : 0);
    if (fSizes[targetBlock] == kRoom) {
        const std::vector<int32> places = Order();
        Spread([&places](size_t i) { return places[i]; });
    }
}

std::vector<int32> MoveReplay::Order() const
{
    std::vector<int32> order(static_cast<size_t>(fCount));
    int32* into = order.data();
    for (size_t b = 0; b < fSizes.size(); b++)
        into = std::copy_n(BlockAt(b), fSizes[b], into);
    return order;
}


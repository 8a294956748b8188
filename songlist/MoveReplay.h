// The order of a list's places while Randomize's moves (one MoveItem a place) are replayed on
// the places alone, so that the list takes its new order in one pass instead of a move a row.
#pragma once

#include <memory>
#include <vector>

#include "SupportDefs.h"

class MoveReplay {
public:
    // Places 0..count-1 in their order.
    explicit MoveReplay(int32 count);

    int32 Count() const { return fCount; }
    // As the list's MoveItem: the place at from taken out and put in again at to, both in
    // 0..Count()-1.
    void Move(int32 from, int32 to);
    // The places in their order now: order[i] is the place that went to i.
    std::vector<int32> Order() const;

private:
    // Places a block is given when they are spread; a block holds up to kRoom, and a move that
    // fills one spreads them all again.
    static constexpr int32 kBlock = 128;
    static constexpr int32 kRoom = 2 * kBlock;
    // Blocks in a group: their starts in it are below 2^15, and so are counted in 16-bit
    // lanes, eight at a time.
    static constexpr int32 kGroup = 64;
    static_assert(kGroup * kRoom < 32768, "a block's start in its group fits 16 bits");
    // The groups' starts are counted in whole rows of this many, those past the last group
    // starting past any place.
    static constexpr int32 kGroupRow = 8;

    // The places given out anew, placeAt(i) the one at i.
    template <typename PlaceAt>
    void Spread(PlaceAt placeAt);
    int32* BlockAt(size_t block) { return fPlaces.get() + block * kRoom; }
    const int32* BlockAt(size_t block) const { return fPlaces.get() + block * kRoom; }

    int32 fCount = 0;
    size_t fGroups = 0;
    std::unique_ptr<int32[]> fPlaces;   // block b at b * kRoom, fSizes[b] of them in use
    std::vector<int32> fSizes;
    // Where each block starts in its group, and each group in the list: a search counts the
    // starts at or before a position, in a few passes that do not wait on each other, where a
    // tree's walk down would wait on each load in turn.
    std::vector<int16> fBlockStarts;
    std::vector<int32> fGroupStarts;    // fGroups of them and the padding to a whole row
};

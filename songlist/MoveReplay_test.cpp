// Randomize's replay of moves on places against the same moves on a plain vector: the order
// must be the one a move at a time gives, whatever the blocks and their searches do.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MoveReplay.h"
#include "RandDraws.h"

namespace {

struct Moves {
    std::vector<int32> from, to;
};

std::vector<int32> plain_replay(int32 count, const Moves& moves)
{
    std::vector<int32> places(static_cast<size_t>(count));
    for (int32 i = 0; i < count; i++)
        places[static_cast<size_t>(i)] = i;
    // The place taken out and put in again, as one turn of the places between: only those
    // shift, where an erase and an insert would each shift the rest of the list.
    for (size_t m = 0; m < moves.from.size(); m++) {
        const auto from = places.begin() + moves.from[m], to = places.begin() + moves.to[m];
        if (from < to)
            std::rotate(from, from + 1, to + 1);
        else
            std::rotate(to, from, from + 1);
    }
    return places;
}

std::vector<int32> replay(int32 count, const Moves& moves)
{
    MoveReplay places(count);
    for (size_t m = 0; m < moves.from.size(); m++)
        places.Move(moves.from[m], moves.to[m]);
    return places.Order();
}

// Randomize's own: every place in turn to rand() % count.
Moves drawn(int32 count, unsigned seed)
{
    RandDraws draws(seed);
    Moves moves;
    for (int32 i = 0; i < count; i++) {
        moves.from.push_back(i);
        moves.to.push_back(draws.Next() % count);
    }
    return moves;
}

// Sizes about a block's places (128), its room (256) and a group of blocks (64 of 128).
TEST(MoveReplay, GivesTheOrderOfOneMoveAtATimeForRandomizesDraws)
{
    for (int32 count : {1, 2, 3, 127, 128, 129, 255, 256, 257, 511, 8191, 8192, 8193, 16385, 20000}) {
        for (unsigned seed : {1u, 7u, 1234u}) {
            const Moves moves = drawn(count, seed);
            ASSERT_EQ(replay(count, moves), plain_replay(count, moves)) << count << " places, seed " << seed;
        }
    }
}

// The size of a long list, where places go through many blocks and spreads.
TEST(MoveReplay, GivesTheOrderOfOneMoveAtATimeAtAHundredThousandPlaces)
{
    const Moves moves = drawn(100000, 42);
    EXPECT_EQ(replay(100000, moves), plain_replay(100000, moves));
}

// Moves that fill one block until the places are spread again, empty blocks, put places past
// the last one, and move a place onto itself or next to itself.
TEST(MoveReplay, GivesTheOrderOfOneMoveAtATimeForMovesThatCrowdOrEmptyBlocks)
{
    struct Case {
        const char* name;
        int32 count;
        int32 (*from)(int32 m, int32 count);
        int32 (*to)(int32 m, int32 count);
        int32 moves;
    };
    const Case cases[] = {
        {"last to first", 3000, [](int32, int32 n) { return n - 1; }, [](int32, int32) { return 0; }, 3000},
        {"first to last", 3000, [](int32, int32) { return 0; }, [](int32, int32 n) { return n - 1; }, 3000},
        {"into the middle of a block", 2000, [](int32 m, int32 n) { return (m * 37) % n; }, [](int32, int32) { return 64; }, 2000},
        {"onto itself", 600, [](int32 m, int32 n) { return (m * 13) % n; }, [](int32 m, int32 n) { return (m * 13) % n; }, 600},
        {"one place on", 600, [](int32 m, int32 n) { return m % (n - 1); }, [](int32 m, int32 n) { return m % (n - 1) + 1; }, 600},
        {"one place back", 600, [](int32 m, int32 n) { return m % (n - 1) + 1; }, [](int32 m, int32 n) { return m % (n - 1); }, 600},
        {"out of one block into the next", 1000, [](int32 m, int32) { return m % 128; }, [](int32, int32) { return 300; }, 1000},
    };
    for (const Case& c : cases) {
        Moves moves;
        for (int32 m = 0; m < c.moves; m++) {
            moves.from.push_back(c.from(m, c.count));
            moves.to.push_back(c.to(m, c.count));
        }
        EXPECT_EQ(replay(c.count, moves), plain_replay(c.count, moves)) << c.name;
    }
}

TEST(MoveReplay, OfNoPlacesHasAnEmptyOrder)
{
    EXPECT_TRUE(MoveReplay(0).Order().empty());
}

} // namespace

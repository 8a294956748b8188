// The history's hold on the songs of its steps: each song deleted once, by whoever holds it,
// and the songs of steps it drops deleted only when its list lets go of them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditHistory.h"
#include "StringItem.h"

namespace {

// A song that counts its deletion.
class CountedSong : public BStringItem {
public:
    CountedSong(int* deleted) : BStringItem("/music/song.mp3", 0, true), fDeleted(deleted) {}
    ~CountedSong() override { ++*fDeleted; }

private:
    int* fDeleted;
};

TEST(EditHistory, StepsDroppedKeepTheirSongsUntilTheListLetsGoOfThem)
{
    int deleted = 0;
    {
        EditHistory history;
        // One step past the bound: the oldest goes, holding the song it took out.
        for (size_t i = 0; i <= EditHistory::kMostSteps; i++)
            history.Add({}, {}, {new CountedSong(&deleted)}, {});
        EXPECT_TRUE(history.HoldsDropped());
        EXPECT_EQ(deleted, 0) << "deleted on the command's path";
        history.LetGoOfDropped();
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(history.HoldsDropped());
        // Dropped and never let go of: deleted with the history, as the steps it still holds.
        history.Add({}, {}, {new CountedSong(&deleted)}, {});
        EXPECT_TRUE(history.HoldsDropped());
    }
    EXPECT_EQ(deleted, static_cast<int>(EditHistory::kMostSteps) + 2);
}

// A step undone, then forgotten by a new change: the song it put in is its own and goes with
// it; the one it took out is the list's again.
TEST(EditHistory, AStepForgottenAfterItsUndoLetsGoOfWhatItPutInOnly)
{
    int deleted = 0;
    auto takenOut = std::make_unique<CountedSong>(&deleted);
    {
        EditHistory history;
        history.Add({}, {}, {takenOut.get()}, {new CountedSong(&deleted)});
        ASSERT_NE(history.Undo(), nullptr);
        history.Add({}, {}, {}, {});
        EXPECT_TRUE(history.HoldsDropped());
        EXPECT_EQ(deleted, 0);
        history.LetGoOfDropped();
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 1) << "the list's song deleted by the history";
}

} // namespace

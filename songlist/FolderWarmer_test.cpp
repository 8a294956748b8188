// The folder warmer on real folders: it starts only for a walk that waited, not for one that
// slept once in a while, reads a tree with links back into itself and ends, and leaves what the
// walk finds and its order alone.
#include "FolderWarmer.h"

#include <thread>

#include "SongListFixture.h"
#include "SongListView.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

class Warmer : public ::testing::Test {
protected:
    void SetUp() override
    {
        fRoot = use_settings_and_music_folder(fDir);
        for (const char* folder : {"a", "a/b", "c"}) {
            make_folder(fRoot + "/" + folder);
            for (int i = 0; i < 40; i++)
                make_file(fRoot + "/" + folder + "/" + std::to_string(i) + ".mp3", "audio/mpeg");
        }
        make_link(fRoot, fRoot + "/a/b/up");   // a loop, for whoever follows links
        make_link(fRoot + "/a", fRoot + "/c/sideways");
    }

    Watchdog fWatchdog;
    TempDir fDir;
    std::string fRoot;
};

TEST_F(Warmer, StartsOnlyForAWalkThatWaitedAndEnds)
{
    {
        FolderWarmer quick(fRoot, std::chrono::seconds(10));
        for (int i = 0; i < 200; i++)
            quick.Step();
        EXPECT_FALSE(quick.Started());
    }
    {
        // Slow enough, but waiting once in a while only, as a walk of cached folders on a busy
        // machine may.
        FolderWarmer seldom(fRoot, std::chrono::nanoseconds(1));
        for (int i = 0; i < 640; i++) {
            if (i % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            seldom.Step();
        }
        EXPECT_FALSE(seldom.Started());
    }
    FolderWarmer slow(fRoot, std::chrono::nanoseconds(1));
    for (int i = 0; i < 200 && !slow.Started(); i++) {
        // A wait, as for a disk.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        slow.Step();
    }
    EXPECT_TRUE(slow.Started());
    // Ends (the destructor joins) although links lead back up the tree.
}

TEST_F(Warmer, TheWalkFindsTheSameSongsInTheSameOrderWhileItWarms)
{
    auto walk = [&] {
        auto* window = new ListWindow();
        window->AddSongs(entry_ref(fRoot));
        std::vector<std::string> lines;
        for (int32 i = 0; i < window->SongList()->CountItems(); i++)
            lines.emplace_back(static_cast<BStringItem*>(window->SongList()->ItemAt(i))->Text());
        window->Lock();
        window->Quit();
        return lines;
    };
    const std::vector<std::string> alone = walk();
    ASSERT_GE(alone.size(), 120u);
    // A warmer already busy on the same tree, as a slow walk would have started it.
    FolderWarmer busy(fRoot, std::chrono::nanoseconds(1));
    for (int i = 0; i < 200 && !busy.Started(); i++) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        busy.Step();
    }
    EXPECT_EQ(walk(), alone);
}

} // namespace

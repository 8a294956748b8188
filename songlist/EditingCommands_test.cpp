// The list's editing commands as their messages reach the list: what each does to the songs,
// the selection, the scrolling and the window's buttons, on full, empty and unselected lists.
#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "Commands.h"
#include "Display.h"
#include "Message.h"
#include "RandDraws.h"
#include "SongListFixture.h"
#include "SongListView.h"
#include "StringItem.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace ts_test;

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        make_folder(fDir / "settings");
        use_settings_folder(fDir / "settings");
        fWindow = new ListWindow();
        fList = fWindow->SongList();
    }
    void TearDown() override
    {
        fWindow->Lock();
        fWindow->Quit();
    }

    // Lines from "P Q* R": one word a line, '*' for a selected one.
    void Fill(const std::string& layout)
    {
        std::istringstream words(layout);
        for (std::string word; words >> word;) {
            const bool selected = word.back() == '*';
            if (selected)
                word.pop_back();
            fList->AddItem(new BStringItem(word.c_str(), 0, true));
            if (selected)
                fList->Select(fList->CountItems() - 1, true);
        }
        fWindow->fSaveCalls.clear();
    }
    std::string Layout() const
    {
        std::string shown;
        for (int32 i = 0; i < fList->CountItems(); i++) {
            auto* item = static_cast<BStringItem*>(fList->ItemAt(i));
            shown += (i ? " " : "") + std::string(item->Text()) + (fList->IsItemSelected(i) ? "*" : "");
        }
        return shown;
    }
    void Send(uint32 what)
    {
        BMessage command(what);
        fList->MessageReceived(&command);
    }
    kit::ListState Shown() const
    {
        kit::ViewState state;
        fList->GetViewState(&state);
        return state.list;
    }

    Watchdog fWatchdog;
    TempDir fDir;
    ListWindow* fWindow = nullptr;
    SongListView* fList = nullptr;
};

TEST_F(Commands, EachCommandOnTheLinesAndTheSelection)
{
    const std::vector<bool> none, off{false};
    struct Case {
        const char* before;
        uint32 command;
        const char* after;
        int32 scrolledTo;            // the row the list asks to bring into view; -1: no request
        std::vector<bool> saveCalls;
    } cases[] = {
        {"P Q* R* S", 'mvup', "Q* R* P S", 0, none},
        {"P* Q R* S", 'mvup', "P* Q R* S", 0, none},       // a selected first line holds them all
        {"P Q R* S T*", 'mvup', "P R* Q T* S", 1, none},
        {"P Q R S", 'mvup', "P Q R S", -1, none},
        {"P* Q R S T*", 'mvdn', "Q P* R S T*", 1, none},
        {"P Q R* S*", 'mvdn', "P Q R* S*", 2, none},
        {"P* Q* R S", 'mvdn', "R P* Q* S", 1, none},
        {"P Q* R S* T U*", 'mvdn', "P R Q* T S* U*", 2, none},
        {"P Q R S", 'mvdn', "P Q R S", -1, none},
        {"", 'mvup', "", -1, none},
        {"", 'mvdn', "", -1, none},
        {"P Q* R S* T", 'remv', "P R T*", 2, none},
        {"P Q R S* T*", 'remv', "P Q R*", 2, none},
        {"P* Q* R*", 'remv', "", -1, off},
        {"P Q R", 'remv', "P* Q R", 0, none},
        {"", 'remv', "", -1, off},
        {"P Q* R", 'cler', "", -1, off},
        {"", 'cler', "", -1, off},
        {"/music/abc.mp3 /music/Zed.mp3*", 'srtp', "/music/Zed.mp3* /music/abc.mp3", -1, none},
        {"/m/ab* /m/a", 'srtp', "/m/a /m/ab*", -1, none},
        {"/a/zebra.mp3 /x/apple.mp3*", 'srtt', "/x/apple.mp3* /a/zebra.mp3", -1, none},
        {"/x/B.mp3 /a/b.mp3 /c/A.mp3", 'srtt', "/c/A.mp3 /x/B.mp3 /a/b.mp3", -1, none},
        {"/m/a* /m/a /m/A", 'srtp', "/m/A /m/a* /m/a", -1, none},                 // equal paths keep their order
        {"/b/x.mp3 /a/x.mp3* /c/a.mp3", 'srtt', "/c/a.mp3 /b/x.mp3 /a/x.mp3*", -1, none},
        {"", 'srtp', "", -1, none},
        {"", 'srtt', "", -1, none},
        {"", 'rand', "", -1, none},
        {"P*", 'rand', "P*", -1, none},
        {"P", 'rand', "P", -1, none},
        {"P Q* R", 'sall', "P* Q* R*", -1, none},
        {"", 'sall', "", -1, none},
        // The first of each path stays, selected or not; a selected repeat goes.
        {"a b* a* c b a", 'rdup', "a b* c", -1, none},
        {"a* a a", 'rdup', "a*", -1, none},
        {"a b c", 'rdup', "a b c", -1, none},
        {"", 'rdup', "", -1, none},
    };
    for (const Case& c : cases) {
        Fill(c.before);
        const uint32 serial = Shown().scrollSerial;
        Send(c.command);
        const std::string name = std::string(c.before) + " / " + std::string(reinterpret_cast<const char*>(&c.command), 4);
        EXPECT_EQ(Layout(), c.after) << name;
        kit::ListState shown = Shown();
        EXPECT_EQ(shown.scrollSerial == serial ? -1 : shown.scrollToRow, c.scrolledTo) << name;
        EXPECT_EQ(fWindow->fSaveCalls, c.saveCalls) << name;
        EXPECT_EQ(fWindow->fPlay, fList->CurrentSelection(0) >= 0) << name << ": Play follows the selection";
        Send(kClearAll);
    }
}

TEST_F(Commands, RandomizeKeepsEverySongOnceAndTheSelectionWithItsSongs)
{
    std::string layout;
    for (int i = 0; i < 200; i++)
        layout += "s" + std::to_string(1000 + i) + (i % 7 == 0 ? "* " : " ");
    Fill(layout);
    const std::string before = Layout();
    fList->SeedDraws(7);
    Send(kRandomize);
    const std::string after = Layout();
    EXPECT_NE(after, before);

    auto sorted = [](const std::string& text) {
        std::istringstream words(text);
        std::vector<std::string> all;
        for (std::string word; words >> word;)
            all.push_back(word);
        std::sort(all.begin(), all.end());
        return all;
    };
    // The '*' is part of each word, so equal sorted words mean the same songs, each selected
    // as before.
    EXPECT_EQ(sorted(after), sorted(before));
    EXPECT_TRUE(fWindow->fSaveCalls.empty());
}

// The commands take the whole list at once; on lists of several of its chunks and blocks they
// give the order that one move per place gives (Randomize, for the same seed), and that the
// sorts' comparisons give, the selection travelling with its songs.
TEST_F(Commands, TheWholeListCommandsGiveTheOrderOfTheirStepByStepForms)
{
    // Names that repeat, so that the sorts meet equal keys, in folders that differ; short ones
    // and long ones that share their first bytes.
    auto layout = [](int32 count) {
        std::string text;
        for (int32 i = 0; i < count; i++) {
            text += "/f" + std::to_string(i % 13) + (i % 3 == 0 ? "/s" : "/a_long_name_") + std::to_string((i * 7919) % 97)
                + (i % 5 == 0 ? "* " : " ");
        }
        return text;
    };
    const struct {
        int32 count;
        uint32 command;
        unsigned seed;
    } cases[] = {
        {1, 'rand', 1}, {2, 'rand', 2}, {3, 'rand', 3}, {700, 'rand', 4}, {3000, 'rand', 5}, {3000, 'rand', 6},
        {3000, 'srtp', 0}, {3000, 'srtt', 0},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.count) + " " + std::string(reinterpret_cast<const char*>(&c.command), 4);
        Fill(layout(c.count));
        fList->SeedDraws(c.seed);
        Send(c.command);
        const std::string whole = Layout();
        Send(kClearAll);

        Fill(layout(c.count));
        fList->SeedDraws(c.seed);
        if (c.command == kRandomize) {
            for (int32 i = 0; i < fList->CountItems(); i++)
                fList->Randomize(i);
        } else {
            fList->SortItems(c.command == kSortByPath ? sort_path : sort_title);
        }
        EXPECT_EQ(whole, Layout()) << name;
        Send(kClearAll);
    }
}

// Move Up and Move Down take many selected songs in one pass over the list and a few one by
// one; on a list of several chunks both give the order and selection that one move per
// selected song gives, runs of selected songs and a run held at either end among them.
TEST_F(Commands, MovesOfManyOrFewSongsGiveTheOrderOfOneMovePerSong)
{
    constexpr int32 kCount = 3000;
    auto layout = [](auto selected) {
        std::string text;
        for (int32 i = 0; i < kCount; i++)
            text += "s" + std::to_string(i) + (selected(i) ? "* " : " ");
        return text;
    };
    auto many = [](int32 i) { return i % 5 == 1 || i % 5 == 2 || i >= kCount - 3; };
    auto few = [](int32 i) { return i == 1 || i == 2 || i == 1500 || i == kCount - 1; };
    auto manyFromTheTop = [](int32 i) { return i < 3 || i % 7 == 3; };
    auto fewFromTheTop = [](int32 i) { return i == 0 || i == 40; };
    const struct {
        const char* name;
        std::string layout;
    } cases[] = {
        {"many", layout(many)}, {"few", layout(few)}, {"many from the top", layout(manyFromTheTop)},
        {"few from the top", layout(fewFromTheTop)},
    };
    for (const auto& c : cases) {
        for (uint32 command : {kMoveUp, kMoveDown}) {
            const std::string name = std::string(c.name) + (command == kMoveUp ? " up" : " down");
            Fill(c.layout);
            Send(command);
            const std::string whole = Layout();
            Send(kClearAll);

            Fill(c.layout);
            int32 selected = 0;
            while (fList->CurrentSelection(selected) >= 0)
                selected++;
            if (command == kMoveUp) {
                for (int32 i = 0, at; (at = fList->CurrentSelection(i)) > 0; i++)
                    fList->MoveItem(at, at - 1);
            } else {
                for (int32 k = selected - 1; k >= 0; k--) {
                    const int32 at = fList->CurrentSelection(k);
                    if (at < fList->CountItems() - (selected - k))
                        fList->MoveItem(at, at + 1);
                }
            }
            EXPECT_EQ(whole, Layout()) << name;
            Send(kClearAll);
        }
    }
}

// The list draws from a generator of its own, without rand()'s lock: it must give rand()'s
// numbers after srand of the same seed, so that a seed orders the songs as it always did.
TEST(RandDraws, GiveTheNumbersOfRandAfterSrandOfTheSameSeed)
{
    // 0 and 1 seed alike in glibc; seeds on both sides of 2^31 and the largest; a reseeded
    // generator starts over.
    for (unsigned seed : {0u, 1u, 2u, 7u, 12345u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        std::srand(seed);
        RandDraws draws(seed ^ 1);
        draws.Seed(seed);
        for (int i = 0; i < 20000; i++)
            ASSERT_EQ(draws.Next(), std::rand()) << "seed " << seed << ", draw " << i;
    }
}

// Randomize against one MoveItem(i, rand() % count) a place, replayed on a plain vector with
// rand() itself: the order a seed gave before the list had draws of its own.
TEST_F(Commands, RandomizeGivesTheOrderOfRandsMovesForTheSameSeed)
{
    // 4500: more than one batch of the draws made ahead.
    for (int32 count : {1, 2, 700, 3000, 4500}) {
        // The songs' numbers moved, not their names: a sanitizer's build checks every
        // string a move shifts.
        std::vector<int32> expected;
        std::string layout;
        for (int32 i = 0; i < count; i++) {
            expected.push_back(i);
            layout += "s" + std::to_string(i) + " ";
        }
        const unsigned seed = 40 + static_cast<unsigned>(count);
        std::srand(seed);
        for (int32 i = 0; i < count; i++) {
            const int32 to = std::rand() % count;
            const int32 moved = expected[static_cast<size_t>(i)];
            expected.erase(expected.begin() + i);
            expected.insert(expected.begin() + to, moved);
        }
        std::string shown;
        for (int32 song : expected)
            shown += (shown.empty() ? "s" : " s") + std::to_string(song);

        Fill(layout);
        fList->SeedDraws(seed);
        Send(kRandomize);
        EXPECT_EQ(Layout(), shown) << count;
        Send(kClearAll);
    }
}

TEST_F(Commands, RandomizeOfAPlaceInAnEmptyListDoesNothing)
{
    fList->Randomize(0);
    EXPECT_EQ(fList->CountItems(), 0);
    Fill("P Q*");
    fList->SeedDraws(3);
    fList->Randomize(1);
    const std::string layout = Layout();
    EXPECT_TRUE(layout == "P Q*" || layout == "Q* P") << layout;
}

} // namespace

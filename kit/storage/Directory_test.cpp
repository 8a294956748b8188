// BDirectory on real folders: every entry once, links as links, then B_ENTRY_NOT_FOUND.
#include "Directory.h"

#include <map>

#include "Entry.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "StorageFixture.h"

namespace {

class DirectoryTest : public ts_test::StorageFixture {
protected:
    // Leaf -> how often the walk gave it, with each entry's kind checked on the way.
    std::map<std::string, int> Walk(BDirectory& dir, bool traverse)
    {
        std::map<std::string, int> seen;
        BEntry entry;
        status_t status;
        while ((status = dir.GetNextEntry(&entry, traverse)) == B_OK) {
            BPath path(&entry);
            EXPECT_EQ(path.InitCheck(), B_OK);
            seen[traverse ? std::string(path.Path()) : std::string(path.Leaf())]++;
        }
        EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
        return seen;
    }
};

TEST_F(DirectoryTest, EveryEntryOnceLinksNotFollowedThenNotFound)
{
    std::string folder = MakeFolder("walk");
    MakeFile("walk/a.mp3", "a");
    MakeFile("walk/.hidden", "h");
    MakeFolder("walk/sub");
    MakeFile("walk/sub/deep.mp3", "d");
    MakeLink("walk/link", "a.mp3");
    MakeLink("walk/broken", "gone");
    MakeFifo("walk/fifo");

    BDirectory dir(folder.c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    std::map<std::string, int> expected = {
        {".hidden", 1}, {"a.mp3", 1}, {"broken", 1}, {"fifo", 1}, {"link", 1}, {"sub", 1}};
    EXPECT_EQ(Walk(dir, false), expected);
    // The end stays the end, until Rewind.
    BEntry entry;
    EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
    ASSERT_EQ(dir.Rewind(), B_OK);
    EXPECT_EQ(Walk(dir, false), expected);

    // Without traverse a link comes back as the link; with it, as what it leads to.
    ASSERT_EQ(dir.Rewind(), B_OK);
    bool sawLink = false;
    while (dir.GetNextEntry(&entry) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        ASSERT_EQ(entry.GetName(name), B_OK);
        if (std::string(name) == "link") {
            sawLink = true;
            EXPECT_TRUE(entry.IsSymLink());
        }
    }
    EXPECT_TRUE(sawLink);
    ASSERT_EQ(dir.Rewind(), B_OK);
    std::map<std::string, int> traversed = Walk(dir, true);
    EXPECT_EQ(traversed[At("walk/a.mp3")], 2);
    EXPECT_EQ(traversed[At("walk/gone")], 1);
}

// A listed entry knows from the listing whether its leaf is a link, so a node made from it
// looks no further; what it learned never lets a node follow a link that came later.
TEST_F(DirectoryTest, NodesFromListedEntriesNameWhatTheEntryNames)
{
    MakeFolder("music");
    MakeFile("music/song.mp3", "x", "audio/mpeg");
    MakeFile("elsewhere.mp3", "x", "audio/x-wav");
    MakeLink("music/link.mp3", At("elsewhere.mp3"));
    BDirectory dir(At("music").c_str());
    std::map<std::string, std::string> types;
    BEntry entry;
    while (dir.GetNextEntry(&entry, false) == B_OK) {
        char leaf[B_FILE_NAME_LENGTH];
        ASSERT_EQ(entry.GetName(leaf), B_OK);
        struct stat st;
        ASSERT_EQ(entry.GetStat(&st), B_OK);
        if (std::string(leaf) == "song.mp3") {
            // Replaced by a link after the entry looked at it.
            ASSERT_EQ(unlink(At("music/song.mp3").c_str()), 0);
            MakeLink("music/song.mp3", At("elsewhere.mp3"));
        }
        BNode node(&entry);
        char type[B_MIME_TYPE_LENGTH] = "";
        BNodeInfo(&node).GetType(type);
        types[leaf] = type;
    }
    EXPECT_EQ(types["link.mp3"], "audio/x-wav");
    EXPECT_NE(types["song.mp3"], "audio/x-wav");
    // What the entries learned on the way plays no part in their equality.
    BEntry listed, fresh(At("music/link.mp3").c_str());
    BDirectory again(At("music").c_str());
    while (again.GetNextEntry(&listed, false) == B_OK && !(listed == fresh)) {
    }
    EXPECT_EQ(listed, fresh);
}

TEST_F(DirectoryTest, CopyStartsAfreshOnTheSameFolder)
{
    std::string folder = MakeFolder("copied");
    MakeFile("copied/one", "1");
    MakeFile("copied/two", "2");
    BDirectory dir(folder.c_str());
    BEntry entry;
    ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
    // Renamed after opening: the copy still walks the folder that was opened.
    ASSERT_EQ(rename(folder.c_str(), At("moved").c_str()), 0);
    BDirectory copy(dir);
    ASSERT_EQ(copy.InitCheck(), B_OK);
    EXPECT_EQ(Walk(copy, false), (std::map<std::string, int>{{"one", 1}, {"two", 1}}));
    // The original goes on where it was.
    ASSERT_EQ(dir.GetNextEntry(&entry), B_OK);
    EXPECT_EQ(dir.GetNextEntry(&entry), B_ENTRY_NOT_FOUND);
}

TEST_F(DirectoryTest, WhatIsNotAFolderDoesNotOpen)
{
    ts_test::Watchdog watchdog;
    std::string file = MakeFile("plain", "x");
    std::string fifo = MakeFifo("pipe");
    MakeLink("to-folder", fRoot);
    struct Case {
        std::string path;
        status_t status;
    } cases[] = {
        {file, B_NOT_A_DIRECTORY},
        {fifo, B_NOT_A_DIRECTORY},
        {At("missing"), B_ENTRY_NOT_FOUND},
        {"", B_BAD_VALUE},
        {At("to-folder"), B_OK},
    };
    for (const auto& c : cases) {
        BDirectory dir(c.path.c_str());
        EXPECT_EQ(dir.InitCheck(), c.status) << c.path;
    }
    BDirectory unset;
    BEntry entry;
    EXPECT_EQ(unset.GetNextEntry(&entry), B_NO_INIT);
    // From an entry and a ref, links followed to the folder.
    BEntry link(At("to-folder").c_str());
    BDirectory fromEntry(&link);
    EXPECT_EQ(fromEntry.InitCheck(), B_OK);
    ASSERT_EQ(fromEntry.GetEntry(&entry), B_OK);
    EXPECT_STREQ(BPath(&entry).Path(), fRoot.c_str());
}

TEST_F(DirectoryTest, UnreadableFolderAsAnotherUser)
{
    if (!OpenToAll())
        return;
    std::string folder = MakeFolder("closed");
    ASSERT_EQ(chmod(folder.c_str(), 0000), 0);
    int status = ts_test::run_unprivileged([&] {
        BDirectory dir(folder.c_str());
        return dir.InitCheck() == B_PERMISSION_DENIED ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

} // namespace

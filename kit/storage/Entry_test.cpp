// BEntry and entry_ref on real files and links: what an entry names, with and without following.
#include "Entry.h"

#include <climits>
#include <cstdlib>

#include "Path.h"
#include "StorageDefs.h"
#include "StorageFixture.h"

namespace {

using ts_test::StorageFixture;

// Checks entry_ref and BEntry by the paths, kinds and statuses they report. The ref test works on
// path text alone, while the two fixture tests build files, folders and links, set an entry on one
// spelling of a path and compare what comes out with the expected canonical path. The last test
// uses no fixture, because null, empty and "/" need nothing prepared.
class EntryTest : public StorageFixture {};

TEST(EntryRefTest, PathsBecomeAbsoluteAndStayOtherwiseUntouched)
{
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    // An absolute path must come back byte for byte, dots and doubled slashes included. A relative
    // one gains only the current folder and one '/', so "./x/.." keeps its dots, and the bytes
    // \xff\xfe, which are not valid UTF-8, must survive.
    struct Case {
        const char* given;
        std::string expected;
    } cases[] = {
        {"/a/../b//c/", "/a/../b//c/"},
        {"song \xff\xfe.mp3", std::string(cwd) + "/song \xff\xfe.mp3"},
        {"./x/..", std::string(cwd) + "/./x/.."},
    };
    for (const auto& c : cases) {
        entry_ref ref;
        ASSERT_EQ(get_ref_for_path(c.given, &ref), B_OK) << c.given;
        EXPECT_EQ(ref.path, c.expected);
    }
    entry_ref ref;
    EXPECT_EQ(get_ref_for_path(nullptr, &ref), B_BAD_VALUE);
    EXPECT_EQ(get_ref_for_path("", &ref), B_BAD_VALUE);
    EXPECT_EQ(entry_ref("/a/b c").Leaf(), "b c");
    // The last '/' is also the last character, so nothing follows it and the leaf is empty.
    EXPECT_EQ(entry_ref("/a/").Leaf(), "");
}

// Each row: an entry set on a path, with or without following links, and what it then is.
TEST_F(EntryTest, LinksFollowedAndNotFollowed)
{
    std::string file = MakeFile("song.wav", "data");
    std::string folder = MakeFolder("music");
    // A relative link target is read from the link's own folder, so this leads to the song.wav
    // beside it, and "chain" gets there in two steps.
    MakeLink("to-file", "song.wav");
    MakeLink("to-folder", folder);
    MakeLink("chain", "to-file");
    MakeLink("dangling", "missing.wav");
    MakeLink("dangling-far", "/nonexistent-folder-xyz/missing.wav");
    MakeLink("loop-a", "loop-b");
    MakeLink("loop-b", "loop-a");

    enum Kind { kFile, kFolder, kLink, kNothing };
    // path is compared only in rows with B_OK, so failing rows leave it empty. "dangling" and
    // "dangling-far" differ in the target's parent: the first one's folder exists, so the entry is
    // valid though nothing is there, while the second one's is missing and the lookup fails.
    struct Case {
        const char* leaf;
        bool traverse;
        status_t status;
        Kind kind;
        std::string path;
    } cases[] = {
        {"song.wav", false, B_OK, kFile, file},
        {"song.wav", true, B_OK, kFile, file},
        {"to-file", false, B_OK, kLink, At("to-file")},
        {"to-file", true, B_OK, kFile, file},
        {"chain", true, B_OK, kFile, file},
        {"to-folder", false, B_OK, kLink, At("to-folder")},
        {"to-folder", true, B_OK, kFolder, folder},
        {"dangling", false, B_OK, kLink, At("dangling")},
        // A link that leads nowhere: the entry is the missing target, neither folder nor file.
        {"dangling", true, B_OK, kNothing, At("missing.wav")},
        {"dangling-far", true, B_ENTRY_NOT_FOUND, kNothing, ""},
        {"loop-a", false, B_OK, kLink, At("loop-a")},
        {"loop-a", true, B_LINK_LIMIT, kNothing, ""},
        {"not-there", false, B_OK, kNothing, At("not-there")},
        {"not-there/below", false, B_ENTRY_NOT_FOUND, kNothing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + (c.traverse ? " traversed" : ""));
        BEntry entry((At(c.leaf)).c_str(), c.traverse);
        ASSERT_EQ(entry.InitCheck(), c.status);
        // At most one kind may be true per row. Entries whose SetTo failed are asked too, and must
        // answer false to all four.
        EXPECT_EQ(entry.IsFile(), c.kind == kFile);
        EXPECT_EQ(entry.IsDirectory(), c.kind == kFolder);
        EXPECT_EQ(entry.IsSymLink(), c.kind == kLink);
        EXPECT_EQ(entry.Exists(), c.kind != kNothing);
        if (c.status != B_OK)
            continue;
        BPath path;
        ASSERT_EQ(entry.GetPath(&path), B_OK);
        EXPECT_STREQ(path.Path(), c.path.c_str());
        entry_ref ref;
        ASSERT_EQ(entry.GetRef(&ref), B_OK);
        EXPECT_EQ(ref.path, c.path);
        // The ref names the same thing again.
        EXPECT_EQ(BEntry(&ref), entry);
    }
}

TEST_F(EntryTest, PathIsCanonicalThroughLinkedFoldersAndDots)
{
    std::string folder = MakeFolder("real");
    std::string file = MakeFile("real/a.mp3", "x");
    MakeLink("alias", "real");
    // A linked parent, dots and a doubled slash must all end at real/a.mp3, never at alias/a.mp3.
    for (const std::string& spelling : {At("alias/a.mp3"), At("real/../real/./a.mp3"),
             At("alias//a.mp3")}) {
        BEntry entry(spelling.c_str());
        ASSERT_EQ(entry.InitCheck(), B_OK) << spelling;
        BPath path(&entry);
        EXPECT_STREQ(path.Path(), file.c_str()) << spelling;
    }
    // A ".." leaf is resolved rather than kept, so real/.. becomes the fixture's root.
    BEntry up((folder + "/..").c_str());
    EXPECT_STREQ(BPath(&up).Path(), fRoot.c_str());
    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(BEntry(file.c_str()).GetName(name), B_OK);
    EXPECT_STREQ(name, "a.mp3");
}

TEST(EntryUnsetTest, UninitialisedAndBadInput)
{
    BEntry entry;
    EXPECT_EQ(entry.InitCheck(), B_NO_INIT);
    entry_ref ref;
    EXPECT_EQ(entry.GetRef(&ref), B_NO_INIT);
    EXPECT_FALSE(entry.Exists());
    // The cast picks the path overload; a bare nullptr would fit the ref overload equally well.
    EXPECT_EQ(entry.SetTo(static_cast<const char*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(entry.SetTo(""), B_BAD_VALUE);
    entry_ref empty;
    EXPECT_EQ(entry.SetTo(&empty), B_BAD_VALUE);
    // "/" has no leaf, yet is a valid entry. It also shows that an object whose last SetTo failed
    // can be set again.
    EXPECT_EQ(entry.SetTo("/"), B_OK);
    EXPECT_TRUE(entry.IsDirectory());
}

} // namespace

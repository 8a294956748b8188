// BPath joining without resolving, resolving on request; find_directory from the environment.
#include "Path.h"

#include <cstdlib>

#include "Entry.h"
#include "FindDirectory.h"
#include "StorageFixture.h"

namespace {

// Checks BPath in its two modes, joining text and resolving through the file system, then
// find_directory against environment variables set by the tests. The joining cases use literal
// paths that need not exist, while the resolving ones build real folders and links first. The
// folder lookups compare the returned path with the expected one and, where creation matters, look
// on disk for what was or was not made.
class PathTest : public ts_test::StorageFixture {};

TEST_F(PathTest, JoinsWithoutNormalising)
{
    // A base ending in '/' gains no second one: "/music/" and "list.m3u" give "/music/list.m3u".
    // Dots stay as written, and bytes that are not valid UTF-8 pass through unchanged. For "/"
    // alone the last slash is at index 0, so Leaf() starts at index 1, the terminating NUL, and is
    // empty.
    struct Case {
        const char* path;
        const char* leaf;
        const char* expected;
        const char* expectedLeaf;
    } cases[] = {
        {"/music", "list.m3u", "/music/list.m3u", "list.m3u"},
        {"/music/", "list.m3u", "/music/list.m3u", "list.m3u"},
        {"/a/../b", "./c", "/a/../b/./c", "c"},
        {"/", "x", "/x", "x"},
        {"/", nullptr, "/", ""},
        {"/odd \xff", "\xfe name", "/odd \xff/\xfe name", "\xfe name"},
    };
    for (const auto& c : cases) {
        BPath path(c.path, c.leaf);
        ASSERT_EQ(path.InitCheck(), B_OK) << c.path;
        EXPECT_STREQ(path.Path(), c.expected);
        EXPECT_STREQ(path.Leaf(), c.expectedLeaf);
        BPath appended(c.path);
        if (c.leaf) {
            ASSERT_EQ(appended.Append(c.leaf), B_OK);
            // The defaulted comparison covers the status as well as the text, so Append must end
            // in the same state as joining in one step.
            EXPECT_EQ(appended, path);
        }
    }
    BPath none;
    EXPECT_EQ(none.Path(), nullptr);
    EXPECT_EQ(none.Leaf(), nullptr);
    // Append returns the status already held and does not turn an unset path into one made of the
    // leaf alone.
    EXPECT_EQ(none.Append("x"), B_NO_INIT);
    EXPECT_EQ(BPath("/music", "/abs").InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath("").InitCheck(), B_BAD_VALUE);
}

TEST_F(PathTest, NormaliseAndRefsResolveTheParent)
{
    MakeFolder("real");
    MakeLink("alias", "real");
    // alias leads to real, so "alias/.." is the folder holding both, and the second alias leads
    // into real again. song.mp3 is never made: the last component may be missing as long as its
    // parent exists.
    BPath normalised(At("alias/../alias").c_str(), "song.mp3", true);
    ASSERT_EQ(normalised.InitCheck(), B_OK);
    EXPECT_STREQ(normalised.Path(), At("real/song.mp3").c_str());
    entry_ref ref(At("alias/song.mp3"));
    EXPECT_STREQ(BPath(&ref).Path(), At("real/song.mp3").c_str());
    // Here the parent itself is missing, so there is nothing to resolve against.
    entry_ref missing(At("nowhere/song.mp3"));
    EXPECT_EQ(BPath(&missing).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(PathTest, UserFoldersFromTheEnvironmentNeverCreated)
{
    std::string home = At("home");
    std::string config = At("config");
    // Just the absolute value is taken as it stands; the null, empty and relative ones fall back
    // to .config under HOME.
    struct Case {
        const char* xdgConfigHome;
        std::string expected;
    } cases[] = {
        {config.c_str(), config},
        {nullptr, home + "/.config"},
        {"", home + "/.config"},
        {"relative/config", home + "/.config"},
    };
    for (const auto& c : cases) {
        ts_test::ScopedEnvironment environment;
        environment.Set("HOME", home.c_str());
        environment.Set("XDG_CONFIG_HOME", c.xdgConfigHome);
        BPath path;
        ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
        EXPECT_EQ(path.Path(), c.expected);
        BPath user;
        ASSERT_EQ(find_directory(B_USER_DIRECTORY, &user), B_OK);
        EXPECT_EQ(user.Path(), home);
    }
    // These checks must come before the creating call below, which makes config on its way to
    // config/deeper.
    EXPECT_NE(access(home.c_str(), F_OK), 0);
    EXPECT_NE(access(config.c_str(), F_OK), 0);

    // Asked to, it makes the folders, for the user alone.
    ts_test::ScopedEnvironment environment;
    // Two levels are missing, config and deeper, so creation has to make the parent too.
    environment.Set("XDG_CONFIG_HOME", (config + "/deeper").c_str());
    BPath made;
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &made, true), B_OK);
    struct stat st;
    ASSERT_EQ(stat(made.Path(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // 1 is none of the directory_which values.
    EXPECT_EQ(find_directory(static_cast<directory_which>(1), &made), B_BAD_VALUE);
}

TEST_F(PathTest, MusicFolderFromTheUserDirsElseMusicInTheHomeFolder)
{
    std::string home = At("home");
    std::string config = MakeFolder("config");
    ts_test::ScopedEnvironment environment;
    environment.Set("HOME", home.c_str());
    environment.Set("XDG_CONFIG_HOME", config.c_str());
    // In the third case the file holds /data/m\"x\\y/ between its quotes: each backslash pair
    // yields one character and the trailing slash is dropped, giving /data/m"x\y. Spaces before
    // the name and around '=' are accepted there. When the variable appears twice the later line
    // wins, so $HOME/B replaces $HOME/A.
    struct Case {
        const char* dirs;   // user-dirs.dirs; null: no such file
        std::string expected;
    } cases[] = {
        {nullptr, home + "/Music"},
        {"XDG_MUSIC_DIR=\"$HOME/Songs\"\n", home + "/Songs"},
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_MUSIC_DIR = \"/data/m\\\"x\\\\y/\"\n",
            "/data/m\"x\\y"},
        {"XDG_MUSIC_DIR=\"$HOME\"\n", home},
        {"XDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n", home + "/B"},
        // Forms the desktop does not read: relative, unquoted, another variable, unterminated.
        {"XDG_MUSIC_DIR=\"Music2\"\nXDG_MUSIC_DIR=$HOME/x\nXDG_MUSIC_DIR=\"$HOMEx\"\nXDG_MUSIC_DIR=\"/open\n",
            home + "/Music"},
        {"XDG_MUSIC_DIRECTORY=\"/no\"\nXDG_VIDEOS_DIR=\"/no\"\n", home + "/Music"},
    };
    for (const auto& c : cases) {
        // Removes the file of the case before, so that a null entry finds none wherever it stands
        // in the table. The first pass has nothing to remove, hence the ignored result.
        unlink((config + "/user-dirs.dirs").c_str());
        if (c.dirs)
            MakeFile("config/user-dirs.dirs", c.dirs);
        BPath path;
        ASSERT_EQ(find_directory(B_USER_MUSIC_DIRECTORY, &path), B_OK) << (c.dirs ? c.dirs : "none");
        EXPECT_EQ(path.Path(), c.expected) << (c.dirs ? c.dirs : "none");
    }
    EXPECT_NE(access(home.c_str(), F_OK), 0) << "nothing is created";
}

TEST_F(PathTest, CacheAndRuntimeFolders)
{
    std::string home = At("home");
    ts_test::ScopedEnvironment environment;
    environment.Set("HOME", home.c_str());
    BPath path;
    // A relative value counts as no value, so the default under HOME is expected.
    environment.Set("XDG_CACHE_HOME", "relative");
    ASSERT_EQ(find_directory(B_USER_CACHE_DIRECTORY, &path), B_OK);
    EXPECT_EQ(path.Path(), home + "/.cache");
    environment.Set("XDG_CACHE_HOME", At("cache").c_str());
    ASSERT_EQ(find_directory(B_USER_CACHE_DIRECTORY, &path), B_OK);
    EXPECT_EQ(path.Path(), At("cache"));

    // The folder is not made first: without createIt, the path is returned whether or not it
    // exists.
    environment.Set("XDG_RUNTIME_DIR", At("run").c_str());
    ASSERT_EQ(find_directory(B_USER_RUNTIME_DIRECTORY, &path), B_OK);
    EXPECT_EQ(path.Path(), At("run"));
    // The cast gives the list one element type, without which the loop's braced list would not
    // compile. Unlike the cache folder, the runtime folder has no default under HOME, so null,
    // empty and relative values end in an error.
    for (const char* none : {static_cast<const char*>(nullptr), "", "run"}) {
        environment.Set("XDG_RUNTIME_DIR", none);
        EXPECT_EQ(find_directory(B_USER_RUNTIME_DIRECTORY, &path), B_ENTRY_NOT_FOUND);
    }
}

} // namespace

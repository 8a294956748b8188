// BPath joining without resolving, resolving on request; find_directory from the environment.
#include "Path.h"

#include <cstdlib>

#include "Entry.h"
#include "FindDirectory.h"
#include "StorageFixture.h"

namespace {

class PathTest : public ts_test::StorageFixture {};

TEST_F(PathTest, JoinsWithoutNormalising)
{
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
            EXPECT_EQ(appended, path);
        }
    }
    BPath none;
    EXPECT_EQ(none.Path(), nullptr);
    EXPECT_EQ(none.Leaf(), nullptr);
    EXPECT_EQ(none.Append("x"), B_NO_INIT);
    EXPECT_EQ(BPath("/music", "/abs").InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath("").InitCheck(), B_BAD_VALUE);
}

TEST_F(PathTest, NormaliseAndRefsResolveTheParent)
{
    MakeFolder("real");
    MakeLink("alias", "real");
    BPath normalised(At("alias/../alias").c_str(), "song.mp3", true);
    ASSERT_EQ(normalised.InitCheck(), B_OK);
    EXPECT_STREQ(normalised.Path(), At("real/song.mp3").c_str());
    entry_ref ref(At("alias/song.mp3"));
    EXPECT_STREQ(BPath(&ref).Path(), At("real/song.mp3").c_str());
    entry_ref missing(At("nowhere/song.mp3"));
    EXPECT_EQ(BPath(&missing).InitCheck(), B_ENTRY_NOT_FOUND);
}

TEST_F(PathTest, UserFoldersFromTheEnvironmentNeverCreated)
{
    std::string home = At("home");
    std::string config = At("config");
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
    EXPECT_NE(access(home.c_str(), F_OK), 0);
    EXPECT_NE(access(config.c_str(), F_OK), 0);

    // Asked to, it makes the folders, for the user alone.
    ts_test::ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", (config + "/deeper").c_str());
    BPath made;
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &made, true), B_OK);
    struct stat st;
    ASSERT_EQ(stat(made.Path(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(find_directory(static_cast<directory_which>(1), &made), B_BAD_VALUE);
}

} // namespace

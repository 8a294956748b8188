// Whole reads and writes beside a file, on real files, links, pipes and folders.
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "SharedFile.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace integration;
using namespace ts_test;

mode_t mode_of(const std::string& path)
{
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(SharedFile, ReadsRefuseWhatIsNotAFileWithoutWaiting)
{
    Watchdog watchdog{std::chrono::seconds(60)};
    TempDir dir;
    std::string content;
    int error = 0;
    EXPECT_FALSE(read_whole(dir / "missing", &content, &error));
    EXPECT_EQ(error, ENOENT);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(read_whole(dir / "pipe", &content, &error));
    EXPECT_EQ(reason_of(error), "not a regular file");
    EXPECT_FALSE(read_whole(dir.Path(), &content, &error));
    EXPECT_EQ(error, EISDIR);
    make_file(dir / "file", nullptr, std::string("a\0b", 3));
    ASSERT_TRUE(read_whole(dir / "file", &content, &error));
    EXPECT_EQ(content, std::string("a\0b", 3));
}

TEST(SharedFile, AWriteMakesItsFoldersAndReplacesTheFileWhole)
{
    TempDir dir;
    std::string error;
    const std::string path = dir / "a/b/file";
    ASSERT_TRUE(write_beside(path, "one\n", 0640, &error)) << error;
    EXPECT_EQ(read_file(path), "one\n");
    EXPECT_EQ(mode_of(path), 0640u);
    EXPECT_EQ(mode_of(dir / "a"), 0700u);
    EXPECT_EQ(mode_of(dir / "a/b"), 0700u);
    ASSERT_TRUE(write_beside(path, "two\n", 0644, &error)) << error;
    EXPECT_EQ(read_file(path), "two\n");
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir / "a/b"))
        entries++;
    EXPECT_EQ(entries, 1u) << "no temporary file is left beside it";

    make_file(dir / "plain", nullptr, "x");
    EXPECT_FALSE(write_beside(dir / "plain/below", "y", 0644, &error));
    EXPECT_NE(error.find(dir / "plain/below"), std::string::npos) << error;
}

TEST(SharedFile, ALinkedFileIsWrittenAtItsEnd)
{
    TempDir dir;
    make_folder(dir / "dotfiles");
    make_file(dir / "dotfiles/list", nullptr, "mine\n");
    chmod((dir / "dotfiles/list").c_str(), 0600);
    make_link("dotfiles/list", dir / "list");
    SharedFile file;
    std::string error;
    ASSERT_TRUE(load_shared(dir / "list", &file, &error)) << error;
    EXPECT_TRUE(file.exists);
    EXPECT_EQ(file.text, "mine\n");
    ASSERT_TRUE(store_shared(file, "changed\n", &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "list"));
    EXPECT_EQ(read_file(dir / "dotfiles/list"), "changed\n");
    EXPECT_EQ(mode_of(dir / "dotfiles/list"), 0600u);
}

} // namespace

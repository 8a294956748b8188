// Whole reads, writes that keep a file's links, the journal that takes a run back, the checks
// made before a run writes, and the lock that keeps runs apart: on real files and threads.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "SharedFile.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace {

using namespace integration;
using namespace ts_test;

// Follows links, so a link gives the mode of the file it leads to. The zeroed struct makes a path
// that cannot be read come out as 0, which matches none of the modes expected below.
mode_t mode_of(const std::string& path)
{
    struct stat info{};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(SharedFile, ReadsRefuseWhatIsNotAFileWithoutWaiting)
{
    // Opening a pipe for reading waits for a writer unless O_NONBLOCK is given, so a read_whole
    // without it would hang here rather than fail.
    Watchdog watchdog{std::chrono::seconds(60)};
    TempDir dir;
    std::string content;
    int error = 0;
    EXPECT_FALSE(read_whole(dir / "missing", &content, &error));
    EXPECT_EQ(error, ENOENT);
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(read_whole(dir / "pipe", &content, &error));
    EXPECT_EQ(reason_of(error), "not a regular file");
    // A folder can be opened for reading, so the refusal comes from the fstat check after the
    // open.
    EXPECT_FALSE(read_whole(dir.Path(), &content, &error));
    EXPECT_EQ(error, EISDIR);
    // The length is given because a string built from the bare literal would end at the zero byte.
    make_file(dir / "file", nullptr, std::string("a\0b", 3));
    ASSERT_TRUE(read_whole(dir / "file", &content, &error));
    EXPECT_EQ(content, std::string("a\0b", 3));
}

TEST(SharedFile, LineEndsAreTheFilesOwn)
{
    EXPECT_STREQ(line_end_of("a\r\nb\n"), "\r\n");
    // Only the first line end decides; the "\r\n" after it changes nothing.
    EXPECT_STREQ(line_end_of("a\nb\r\n"), "\n");
    EXPECT_STREQ(line_end_of("no line end"), "\n");
    // The feed is at 0 here, with no character before it to look at.
    EXPECT_STREQ(line_end_of("\n"), "\n");
}

// A file's shape as load_shared finds it and as the journal writes it: a link (even one that
// leads nowhere yet) stays a link, a hard-linked file keeps its other names.
TEST(SharedFile, LinksStayLinks)
{
    TempDir dir;
    std::string error;
    make_folder(dir / "dotfiles");
    make_file(dir / "dotfiles/list", nullptr, "mine\n");
    chmod((dir / "dotfiles/list").c_str(), 0600);
    make_link("dotfiles/list", dir / "list");
    make_link(dir / "nowhere/list", dir / "dangling");
    // Two hops: the relative "dangling" is taken from the link's own folder, then the absolute
    // nowhere/list, where readlink's ENOENT ends the chain without an error.
    make_link("dangling", dir / "to-dangling");
    ASSERT_EQ(link((dir / "dotfiles/list").c_str(), (dir / "hard").c_str()), 0);
    // Each hop leads back to the same path, until link_end runs out of hops and gives ELOOP.
    make_link("loop", dir / "loop");

    SharedFile linked, dangling, hard, loop;
    ASSERT_TRUE(load_shared(dir / "list", &linked, &error)) << error;
    EXPECT_TRUE(linked.exists);
    EXPECT_EQ(linked.text, "mine\n");
    EXPECT_EQ(linked.target, dir / "dotfiles/list");
    ASSERT_TRUE(load_shared(dir / "to-dangling", &dangling, &error)) << error;
    EXPECT_FALSE(dangling.exists);
    EXPECT_EQ(dangling.target, dir / "nowhere/list");
    ASSERT_TRUE(load_shared(dir / "hard", &hard, &error)) << error;
    EXPECT_TRUE(hard.inPlace);
    EXPECT_FALSE(load_shared(dir / "loop", &loop, &error));
    EXPECT_NE(error.find(dir / "loop"), std::string::npos) << error;

    Journal journal;
    ASSERT_TRUE(journal.Store(dangling, "made\n", &error)) << error;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_EQ(read_file(dir / "to-dangling"), "made\n");
    // Read back through the other name: a rename over "hard" would have left dotfiles/list with
    // the old bytes.
    ASSERT_TRUE(journal.Store(hard, "both names\n", &error)) << error;
    EXPECT_EQ(read_file(dir / "list"), "both names\n");
    EXPECT_EQ(mode_of(dir / "dotfiles/list"), 0600u);
    struct stat info;
    ASSERT_EQ(stat((dir / "hard").c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);

    // Last first matters: nowhere/list has to be unlinked before rmdir can take its folder, as
    // rmdir removes only an empty one.
    journal.Undo();
    EXPECT_EQ(read_file(dir / "hard"), "mine\n");
    EXPECT_EQ(read_file(dir / "list"), "mine\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere")) << "the folder made for the link's end goes too";
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
}

TEST(SharedFile, TheJournalTakesARunBack)
{
    TempDir dir;
    std::string error;
    make_file(dir / "kept", nullptr, "old\n");
    chmod((dir / "kept").c_str(), 0640);
    make_file(dir / "removed", nullptr, "gone\n");
    Journal journal;
    ASSERT_TRUE(journal.Write(dir / "a/b/new", "new\n", 0755, &error)) << error;
    EXPECT_EQ(mode_of(dir / "a/b/new"), 0755u);
    EXPECT_EQ(mode_of(dir / "a"), 0700u);
    EXPECT_EQ(journal.MadeFolders(), (std::vector<std::string>{dir / "a", dir / "a/b"}));
    // The new file gets 0644, so the 0640 found after Undo can only come from the mode the journal
    // remembered.
    ASSERT_TRUE(journal.Write(dir / "kept", "new\n", 0644, &error)) << error;
    ASSERT_TRUE(journal.Remove(dir / "removed", &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "removed"));
    make_file(dir / "plain", nullptr, "x");
    // No folder is missing here, as "plain" exists, so the temporary file is what cannot be made.
    // The failed put is not recorded, and Undo leaves "plain" alone.
    EXPECT_FALSE(journal.Write(dir / "plain/below", "y", 0644, &error));
    EXPECT_NE(error.find(dir / "plain/below"), std::string::npos) << error;

    journal.Undo();
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
    EXPECT_EQ(read_file(dir / "kept"), "old\n");
    EXPECT_EQ(mode_of(dir / "kept"), 0640u);
    EXPECT_EQ(read_file(dir / "removed"), "gone\n");
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path()))
        entries++;
    // These are kept, removed and plain. The iterator lists hidden names too, so a leftover
    // ".kept.XXXXXX" would be counted.
    EXPECT_EQ(entries, 3u) << "no temporary file is left behind";
}

TEST(SharedFile, WritesAreCheckedBeforeAnyIsMade)
{
    TempDir dir;
    make_file(dir / "file", nullptr, "x");
    make_folder(dir / "folder");
    EXPECT_EQ(write_problem(dir / "new", true), "");
    // The search climbs from a/b/c to the first folder that is there, and that one decides.
    EXPECT_EQ(write_problem(dir / "a/b/c/new", false), "") << "the folders can be made";
    // Looking up file/a fails with ENOTDIR, so the search goes one higher and names the file
    // itself.
    EXPECT_EQ(write_problem(dir / "file/a/new", false), "cannot write " + dir / "file/a/new" + ": " + dir / "file" + " is not a folder");
    EXPECT_EQ(write_problem(dir / "folder", false), "cannot write " + dir / "folder" + ": Is a directory");
    EXPECT_EQ(missing_folders(dir / "a/b/new"), (std::vector<std::string>{dir / "a", dir / "a/b"}));
    EXPECT_TRUE(missing_folders(dir / "new").empty());
}

// Threads of one process each open the lock file for themselves, which flock keeps apart as it
// keeps processes apart; each run takes the file away at its end, as the uninstall does.
TEST(SharedFile, RunsHoldTheLockOneAtATime)
{
    Watchdog watchdog{std::chrono::seconds(120)};
    TempDir dir;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> runs;
    for (int i = 0; i < 8; i++) {
        // i is captured by value, since the loop changes it while the threads run; what is
        // captured by reference outlives them through the joins.
        runs.emplace_back([&, i] {
            for (int turn = 0; turn < 20; turn++) {
                RunLock lock;
                std::string error;
                if (!lock.Acquire(dir / "own/lock", &error)) {
                    failures++;
                    continue;
                }
                // fetch_add gives the count before this run entered, so anything but 0 means
                // another run is inside.
                if (inside.fetch_add(1) != 0)
                    overlaps++;
                std::this_thread::yield();
                // Has to come before Release: once the lock is free, another run may enter and
                // would be counted as an overlap.
                inside.fetch_sub(1);
                // Thread 0 takes the file away on even turns, thread 1 on odd ones, so waiting
                // runs meet both a file that stays and one unlinked under them, which Acquire must
                // notice by its inode and try again.
                lock.Release((i + turn) % 2 == 0);
            }
        });
    }
    for (std::thread& run : runs)
        run.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(failures.load(), 0);
}

} // namespace

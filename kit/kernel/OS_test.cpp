// Kit threads: waiting for them, and what is left of threads that nobody waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <unistd.h>

#include "OS.h"
#include "TestSupport.h"

namespace {

// Each thread's stack is a mapping of its own until the thread is joined.
int count_mappings()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line))
        count++;
    return count;
}

// Starts a thread and returns once its function has returned.
thread_id spawn_and_let_end()
{
    std::atomic<bool> done{false};
    thread_id id = spawn_kit_thread([&done] { done = true; });
    EXPECT_TRUE(ts_test::eventually([&] { return done.load(); }));
    return id;
}

} // namespace

TEST(KitThreads, WaitingJoinsOnceAndNeverOneself)
{
    ts_test::Watchdog watchdog;
    std::atomic<bool> release{false};
    std::atomic<status_t> self{B_OK};
    thread_id id = spawn_kit_thread([&] {
        self = wait_for_thread(find_thread(nullptr), nullptr);
        while (!release)
            usleep(100);
    });
    ASSERT_GT(id, 0);
    EXPECT_NE(find_thread(nullptr), id);
    release = true;
    status_t exitValue = -1;
    EXPECT_EQ(wait_for_thread(id, &exitValue), B_OK);
    EXPECT_EQ(exitValue, B_OK);
    EXPECT_EQ(self.load(), B_BAD_THREAD_ID);
    EXPECT_EQ(wait_for_thread(id, nullptr), B_BAD_THREAD_ID);
    EXPECT_EQ(wait_for_thread(-5, nullptr), B_BAD_THREAD_ID);
}

TEST(KitThreads, ThreadsNobodyWaitsForGiveBackTheirStacks)
{
    ts_test::Watchdog watchdog;
    thread_id first = spawn_and_let_end();
    int before = count_mappings();
    for (int i = 0; i < 100; i++)
        spawn_and_let_end();
    // Each thread left unjoined would keep at least its stack: a hundred mappings or more.
    EXPECT_LT(count_mappings() - before, 50);
    // A thread joined on nobody's behalf can still be waited for, once.
    EXPECT_EQ(wait_for_thread(first, nullptr), B_OK);
    EXPECT_EQ(wait_for_thread(first, nullptr), B_BAD_THREAD_ID);
}

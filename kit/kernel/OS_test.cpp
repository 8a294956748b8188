// Kit threads: waiting for them, and what is left of threads that nobody waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <vector>
#include <unistd.h>

#include "OS.h"
#include "TestSupport.h"

namespace {

// Starts a thread, returns once its function has returned, and tells in which megabyte of the
// address space its stack lay: a thread's stack is given to a new thread only once the old
// thread has been joined.
thread_id spawn_and_let_end(uintptr_t* stackMegabyte)
{
    std::atomic<uintptr_t> at{0};
    thread_id id = spawn_kit_thread([&at] {
        int local = 0;
        at = reinterpret_cast<uintptr_t>(&local) >> 20;
    });
    EXPECT_TRUE(ts_test::eventually([&] { return at.load() != 0; }));
    *stackMegabyte = at;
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
    std::vector<thread_id> ids;
    std::set<uintptr_t> stacks;
    for (int i = 0; i < 100; i++) {
        uintptr_t stack = 0;
        ids.push_back(spawn_and_let_end(&stack));
        stacks.insert(stack);
    }
    // Unjoined, all hundred would keep their stacks and each new thread would need another. A
    // thread is joined at the first spawn after it has ended, so now and then one is still
    // ending when the next starts: a few stacks more than one.
    EXPECT_LT(stacks.size(), 50u);
    // Joined on nobody's behalf or not, each can still be waited for, once.
    for (thread_id id : ids)
        EXPECT_EQ(wait_for_thread(id, nullptr), B_OK) << id;
    EXPECT_EQ(wait_for_thread(ids.front(), nullptr), B_BAD_THREAD_ID);
}

// Kit threads: waiting for them, and what is left of threads that nobody waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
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
    uintptr_t stack = 0;
    thread_id first = spawn_and_let_end(&stack);
    std::set<uintptr_t> stacks;
    thread_id last = -1;
    for (int i = 0; i < 100; i++) {
        last = spawn_and_let_end(&stack);
        stacks.insert(stack);
    }
    EXPECT_EQ(wait_for_thread(last, nullptr), B_OK);
    // Threads left unjoined would each keep their stack, and every new one would need another.
    EXPECT_LT(stacks.size(), 10u);
    // A thread joined on nobody's behalf can still be waited for, once.
    EXPECT_EQ(wait_for_thread(first, nullptr), B_OK);
    EXPECT_EQ(wait_for_thread(first, nullptr), B_BAD_THREAD_ID);
}

// SharedBytes: the bytes a list's rows and their items share, and the handles on other threads.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "SharedBytes.h"

using kit::SharedBytes;

// Checks that handles share one counted block, that null differs from empty, and that concurrent
// copying leaves the bytes intact.
TEST(SharedBytes, CopiesShareOneBufferThatOutlivesTheFirstHandle)
{
    // The length is given because the name holds a NUL, at which a plain C string would end.
    const std::string raw("/music/\xff\0name\n.mp3", 19);
    SharedBytes copy;
    {
        SharedBytes first(raw);
        copy = first;
        EXPECT_EQ(copy.get(), first.get());
    }
    EXPECT_EQ(*copy, raw);
    EXPECT_EQ(copy.size(), raw.size());
    EXPECT_EQ(copy.data()[copy.size()], '\0');

    SharedBytes moved(std::move(copy));
    EXPECT_TRUE(copy == nullptr);
    EXPECT_EQ(*moved, raw);

    SharedBytes none;
    EXPECT_TRUE(none == nullptr);
    EXPECT_FALSE(none);
    EXPECT_EQ(*none, "");
    EXPECT_EQ(SharedBytes(std::shared_ptr<const std::string>()), nullptr);
    // An empty view still gets a block holding just its NUL, so this handle is true where the
    // default one is null.
    SharedBytes empty{std::string_view()};
    EXPECT_TRUE(empty);
    EXPECT_STREQ(empty.data(), "");
}

TEST(SharedBytes, HandlesOnManyThreadsLetGoOfTheBytesOnce)
{
    SharedBytes shared(std::string_view("/music/a.mp3"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        // Capture by value gives each thread a handle of its own, so the threads contend only on
        // the count.
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; i++) {
                SharedBytes copy = shared;
                ASSERT_EQ(*copy, "/music/a.mp3");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(*shared, "/music/a.mp3");
}

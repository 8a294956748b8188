// The icon: a real picture, framed by the panel grey on every side.
#include "IconBits.h"

#include <gtest/gtest.h>

#include <set>

TEST(IconBits, PanelGreyAllAroundAPictureInside)
{
    std::set<uint8> inside;
    for (int y = 0; y < 32; y++) {
        for (int x = 0; x < 32; x++) {
            uint8 index = IconBits[y * 32 + x];
            if (x == 0 || y == 0 || x == 31 || y == 31)
                EXPECT_EQ(index, 27) << "at " << x << "," << y;
            else
                inside.insert(index);
        }
    }
    // A page, its lines and a note: several colours, not a blank square.
    EXPECT_GE(inside.size(), 5u);
}

// Which rows a click hits and which a frame draws, at the edges of rows and of the list.
#include "ListRows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ListRows, ClickRowIsTheFloorOfYOverTheRowHeight)
{
    const std::pair<float, int32> cases[] = {{0, 0}, {15.9f, 0}, {16, 1}, {47.5f, 2}, {-0.5f, -1},
        // A press may carry any "where": none of these may reach an undefined conversion.
        {NAN, -1}, {INFINITY, 2147483647}, {-INFINITY, -2147483647 - 1}, {1e30f, 2147483647}};
    for (auto [y, row] : cases)
        EXPECT_EQ(kit::row_at(y, 16), row) << y;
    EXPECT_EQ(kit::row_at(10, 0), -1) << "no row height";
    EXPECT_EQ(kit::visible_rows(100, NAN, 160, 16).count, 0);
}

TEST(ListRows, VisibleRowsAreThoseMeetingTheBand)
{
    struct Case {
        int32 rows;
        float top, height;
        int32 first, count;
    };
    const Case cases[] = {
        {100, 0, 160, 0, 10},        // exactly ten rows
        {100, 8, 160, 0, 11},        // half a row at the top and at the bottom
        {100, 1584, 160, 99, 1},     // scrolled to the last row
        {5, 0, 160, 0, 5},           // fewer rows than the band holds
        {5, 200, 160, 12, 0},        // past the end
        {0, 0, 160, 0, 0},
        {100, 0, 0, 0, 0},
        {100, -1e30f, 160, 0, 0},    // a band far above the list
        {100, 1e30f, 160, 0, 0},     // and far below it
    };
    for (const auto& c : cases) {
        kit::RowRange range = kit::visible_rows(c.rows, c.top, c.height, 16);
        EXPECT_EQ(range.count, c.count) << c.rows << " " << c.top;
        if (c.count) {
            EXPECT_EQ(range.first, c.first) << c.rows << " " << c.top;
        }
    }
}

} // namespace

// The geometry of a list's rows, shared by the kit (which row a click hits) and the displays
// (which rows a frame draws), so that both always agree.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "Display.h"
#include "ListStore.h"
#include "SupportDefs.h"

namespace kit {

// Row i covers y from i * rowHeight up to, not including, (i + 1) * rowHeight, in the list's
// own coordinates (row 0 at y 0, whatever the scrolling).
inline int32 row_at(float y, float rowHeight)
{
    return static_cast<int32>(std::floor(y / rowHeight));
}

struct RowRange {
    int32 first = 0;
    int32 count = 0;
};

// The rows of a list of rowCount rows that meet the band [top, top + height) of its
// coordinates: what a display showing that band must draw, and nothing more.
inline RowRange visible_rows(int32 rowCount, float top, float height, float rowHeight)
{
    if (rowCount <= 0 || height <= 0 || rowHeight <= 0)
        return {};
    int32 first = std::max(row_at(top, rowHeight), 0);
    int32 last = std::min(static_cast<int32>(std::ceil((top + height) / rowHeight)) - 1, rowCount - 1);
    if (last < first)
        return {first, 0};
    return {first, last - first + 1};
}

// Calls draw(index, row) for the visible rows only, top to bottom.
template <typename Draw>
void for_each_visible_row(const ListStore& rows, float top, float height, float rowHeight, Draw&& draw)
{
    RowRange range = visible_rows(rows.Count(), top, height, rowHeight);
    rows.ForEachRow(range.first, range.count, draw);
}

} // namespace kit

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
// own coordinates (row 0 at y 0, whatever the scrolling). A point that names no row at all (not
// a number, or a row height that is none) gives -1, which every caller treats as no row; the
// quotient is held within int32 before it is converted, since a press may carry any "where".
inline int32 row_at(float y, float rowHeight)
{
    double row = std::floor(static_cast<double>(y) / rowHeight);
    if (std::isnan(row) || !(rowHeight > 0))
        return -1;
    return static_cast<int32>(std::clamp(row, -2147483648.0, 2147483647.0));
}

// Where rows dropped at y of a list of rowCount rows go: the gap before row gap (0..rowCount,
// rowCount after the last), the one nearest to y. -1 for a y that names no place.
inline int32 drop_gap(float y, float rowHeight, int32 rowCount)
{
    const double gap = std::floor(static_cast<double>(y) / rowHeight + 0.5);
    if (std::isnan(gap) || !(rowHeight > 0) || rowCount < 0)
        return -1;
    return static_cast<int32>(std::clamp(gap, 0.0, static_cast<double>(rowCount)));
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
    double end = std::ceil((static_cast<double>(top) + height) / rowHeight);
    if (std::isnan(end))
        return {};
    // Held within the list before it is converted, as row_at holds its quotient.
    int32 last = static_cast<int32>(std::clamp(end - 1, -1.0, static_cast<double>(rowCount - 1)));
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

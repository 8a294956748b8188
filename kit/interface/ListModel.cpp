// The engine of BListView: a gap buffer of rows, a lazily rescanned cache of the selected
// rows, and the list's selection rules for clicks and keys.
#include "ListModel.h"

#include <algorithm>

#include "ListItem.h"

namespace kit {

size_t ListModel::SlotOf(int32 index) const
{
    size_t position = static_cast<size_t>(index);
    return position < fGapStart ? position : position + GapLength();
}

BListItem* ListModel::At(int32 index) const
{
    return Contains(index) ? fSlots[SlotOf(index)] : nullptr;
}

int32 ListModel::IndexOf(const BListItem* item) const
{
    if (!item)
        return -1;
    for (size_t i = 0; i < fGapStart; i++) {
        if (fSlots[i] == item)
            return static_cast<int32>(i);
    }
    for (size_t i = fGapEnd; i < fSlots.size(); i++) {
        if (fSlots[i] == item)
            return static_cast<int32>(i - GapLength());
    }
    return -1;
}

void ListModel::MoveGapTo(size_t position)
{
    if (position < fGapStart) {
        size_t moved = fGapStart - position;
        std::move_backward(fSlots.begin() + position, fSlots.begin() + fGapStart, fSlots.begin() + fGapEnd);
        fGapStart = position;
        fGapEnd -= moved;
    } else if (position > fGapStart) {
        size_t moved = position - fGapStart;
        std::move(fSlots.begin() + fGapEnd, fSlots.begin() + fGapEnd + moved, fSlots.begin() + fGapStart);
        fGapStart = position;
        fGapEnd += moved;
    }
}

void ListModel::Grow()
{
    size_t tail = fSlots.size() - fGapEnd;
    size_t size = std::max<size_t>(16, fSlots.size() * 2);
    std::vector<BListItem*> slots(size, nullptr);
    std::copy(fSlots.begin(), fSlots.begin() + fGapStart, slots.begin());
    std::copy(fSlots.begin() + fGapEnd, fSlots.end(), slots.end() - tail);
    fGapEnd = size - tail;
    fSlots.swap(slots);
}

void ListModel::Changed(int32 from)
{
    while (!fSelectedCache.empty() && fSelectedCache.back() >= from)
        fSelectedCache.pop_back();
    fScanned = std::min(fScanned, from);
    fVersion++;
}

void ListModel::SetSelected(BListItem* item, bool selected)
{
    if (item->IsSelected() == selected)
        return;
    item->SetSelected(selected);
    fSelectedCount += selected ? 1 : -1;
}

bool ListModel::Insert(int32 index, BListItem* item)
{
    if (!item || index < 0 || index > Count())
        return false;
    if (GapLength() == 0)
        Grow();
    MoveGapTo(static_cast<size_t>(index));
    fSlots[fGapStart++] = item;
    item->SetSelected(false);
    Changed(index);
    return true;
}

BListItem* ListModel::Remove(int32 index, bool* selectionChanged)
{
    *selectionChanged = false;
    if (!Contains(index))
        return nullptr;
    MoveGapTo(static_cast<size_t>(index));
    BListItem* item = fSlots[fGapEnd];
    fSlots[fGapEnd++] = nullptr;
    *selectionChanged = item->IsSelected();
    SetSelected(item, false);
    if (fAnchor == item)
        fAnchor = nullptr;
    if (fCaret == item)
        fCaret = nullptr;
    Changed(index);
    if (Count() == 0) {
        // Give the memory of a list emptied row by row back.
        std::vector<BListItem*>().swap(fSlots);
        fGapStart = fGapEnd = 0;
    }
    return item;
}

bool ListModel::Clear()
{
    bool anySelected = fSelectedCount > 0;
    ClearSelectedStates();
    std::vector<BListItem*>().swap(fSlots);
    fGapStart = fGapEnd = 0;
    fAnchor = fCaret = nullptr;
    Changed(0);
    return anySelected;
}

bool ListModel::Move(int32 from, int32 to)
{
    if (!Contains(from) || !Contains(to))
        return false;
    if (from == to)
        return true;
    MoveGapTo(static_cast<size_t>(from));
    BListItem* item = fSlots[fGapEnd++];
    MoveGapTo(static_cast<size_t>(to));
    fSlots[fGapStart++] = item;
    Changed(std::min(from, to));
    return true;
}

bool ListModel::Swap(int32 a, int32 b)
{
    if (!Contains(a) || !Contains(b))
        return false;
    if (a == b)
        return true;
    std::swap(fSlots[SlotOf(a)], fSlots[SlotOf(b)]);
    Changed(std::min(a, b));
    return true;
}

void ListModel::Sort(int (*compare)(const void*, const void*))
{
    if (!compare)
        return;
    MoveGapTo(static_cast<size_t>(Count()));
    // The comparison gets the addresses of slots, as a qsort comparison does.
    std::stable_sort(fSlots.begin(), fSlots.begin() + fGapStart,
        [compare](BListItem* const& a, BListItem* const& b) { return compare(&a, &b) < 0; });
    Changed(0);
}

bool ListModel::IsSelected(int32 index) const
{
    BListItem* item = At(index);
    return item && item->IsSelected();
}

int32 ListModel::CurrentSelection(int32 i) const
{
    if (i < 0 || i >= fSelectedCount)
        return -1;
    // Fewer than fSelectedCount rows are cached, so a selected row lies at or past fScanned.
    while (static_cast<int32>(fSelectedCache.size()) <= i) {
        if (fSlots[SlotOf(fScanned)]->IsSelected())
            fSelectedCache.push_back(fScanned);
        fScanned++;
    }
    return fSelectedCache[static_cast<size_t>(i)];
}

// The selected rows are found first: each deselection lowers the count that bounds the walk.
void ListModel::ClearSelectedStates()
{
    std::vector<int32> selected;
    selected.reserve(static_cast<size_t>(fSelectedCount));
    for (int32 i = 0, index; (index = CurrentSelection(i)) >= 0; i++)
        selected.push_back(index);
    for (int32 index : selected)
        SetSelected(At(index), false);
}

void ListModel::Reselect(int32 index)
{
    fSelectedCache.assign(1, index);
    fScanned = Count();
    fVersion++;
}

bool ListModel::SelectOnly(int32 index)
{
    BListItem* item = At(index);
    if (!item)
        return false;
    fAnchor = fCaret = item;
    if (fSelectedCount == 1 && item->IsSelected())
        return false;
    ClearSelectedStates();
    SetSelected(item, true);
    Reselect(index);
    return true;
}

bool ListModel::SelectRange(int32 from, int32 to, bool extend)
{
    if (from > to)
        std::swap(from, to);
    from = std::max(from, 0);
    to = std::min(to, Count() - 1);
    if (from > to)
        return false;
    bool changed = false;
    int32 first = from;
    if (!extend) {
        std::vector<int32> outside;
        for (int32 i = 0, selected; (selected = CurrentSelection(i)) >= 0; i++) {
            if (selected < from || selected > to)
                outside.push_back(selected);
        }
        for (int32 index : outside) {
            SetSelected(At(index), false);
            first = std::min(first, index);
            changed = true;
        }
    }
    for (int32 i = from; i <= to; i++) {
        BListItem* item = At(i);
        if (item->IsSelected())
            continue;
        SetSelected(item, true);
        changed = true;
    }
    if (changed)
        Changed(first);
    return changed;
}

bool ListModel::Select(int32 index, bool extend)
{
    if (!extend)
        return SelectOnly(index);
    BListItem* item = At(index);
    if (!item)
        return false;
    fAnchor = fCaret = item;
    if (item->IsSelected())
        return false;
    SetSelected(item, true);
    Changed(index);
    return true;
}

bool ListModel::Select(int32 from, int32 to, bool extend)
{
    bool changed = SelectRange(from, to, extend);
    if (At(from) && At(to)) {
        fAnchor = At(from);
        fCaret = At(to);
    }
    return changed;
}

bool ListModel::Deselect(int32 index)
{
    BListItem* item = At(index);
    if (!item || !item->IsSelected())
        return false;
    SetSelected(item, false);
    Changed(index);
    return true;
}

bool ListModel::DeselectAll()
{
    if (fSelectedCount == 0)
        return false;
    ClearSelectedStates();
    fSelectedCache.clear();
    fScanned = Count();
    fVersion++;
    return true;
}

bool ListModel::Click(int32 row, bool multiple, bool toggle, bool extend)
{
    BListItem* item = At(row);
    if (!item)
        return DeselectAll();
    if (!multiple)
        return SelectOnly(row);
    if (extend) {
        int32 anchor = Place(fAnchor);
        if (anchor < 0) {
            anchor = row;
            fAnchor = item;
        }
        fCaret = item;
        return SelectRange(anchor, row, toggle);
    }
    if (toggle) {
        fAnchor = fCaret = item;
        if (item->IsSelected())
            return Deselect(row);
        SetSelected(item, true);
        Changed(row);
        return true;
    }
    return SelectOnly(row);
}

bool ListModel::Key(Step step, int32 pageRows, bool multiple, bool extend, int32* caret)
{
    int32 count = Count();
    *caret = -1;
    if (count == 0)
        return false;
    int32 from = Place(fCaret);
    int32 page = std::max(pageRows, 1);
    int32 to = 0;
    switch (step) {
    case Step::Up: to = from < 0 ? 0 : from - 1; break;
    case Step::Down: to = from < 0 ? 0 : from + 1; break;
    case Step::Home: to = 0; break;
    case Step::End: to = count - 1; break;
    case Step::PageUp: to = from < 0 ? 0 : from - page; break;
    case Step::PageDown: to = from < 0 ? 0 : from + page; break;
    }
    to = std::clamp(to, 0, count - 1);
    *caret = to;
    if (!multiple || !extend)
        return SelectOnly(to);
    int32 anchor = Place(fAnchor);
    if (anchor < 0) {
        anchor = from >= 0 ? from : to;
        fAnchor = At(anchor);
    }
    fCaret = At(to);
    return SelectRange(anchor, to, false);
}

std::shared_ptr<const std::vector<ListRow>> ListModel::Snapshot()
{
    if (fSnapshot && fSnapshotVersion == fVersion)
        return fSnapshot;
    auto rows = std::make_shared<std::vector<ListRow>>();
    rows->reserve(static_cast<size_t>(Count()));
    auto add = [&rows](BListItem* item) { rows->push_back(ListRow{item->DisplayText(), item->IsSelected()}); };
    std::for_each(fSlots.begin(), fSlots.begin() + fGapStart, add);
    std::for_each(fSlots.begin() + fGapEnd, fSlots.end(), add);
    fSnapshot = std::move(rows);
    fSnapshotVersion = fVersion;
    return fSnapshot;
}

} // namespace kit

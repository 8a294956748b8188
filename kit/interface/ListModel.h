// The engine of BListView: the rows, their selection and the list's selection by mouse and
// keys, without any view. Kept apart so that its costs and rules can be tested on their own.
#pragma once

#include <memory>
#include <vector>

#include "Display.h"
#include "SupportDefs.h"

class BListItem;

namespace kit {

// Not thread-safe: its BListView uses it under the window's lock. It owns no item.
//
// Rows sit in a gap buffer, so that runs of edits near one place (taking rows out from the
// top down, moving neighbours, emptying from the front) cost O(1) each. The selected rows in
// list order are cached; an edit at index k drops only the cached entries from k on, and the
// next query rescans forward from there, so walking CurrentSelection(0), (1), ... is O(1)
// amortised. Every change of rows or selection bumps Version().
class ListModel {
public:
    ListModel() = default;
    ListModel(const ListModel&) = delete;
    ListModel& operator=(const ListModel&) = delete;

    int32 Count() const { return static_cast<int32>(fSlots.size() - GapLength()); }
    bool Contains(int32 index) const { return index >= 0 && index < Count(); }
    BListItem* At(int32 index) const;               // null outside the list
    int32 IndexOf(const BListItem* item) const;     // -1 when not in the list

    // index in 0..Count(); a new row starts unselected. False (nothing added) for a null item
    // or an index outside that range.
    bool Insert(int32 index, BListItem* item);
    // The item, deselected, or null outside the list. *selectionChanged tells whether it was
    // selected.
    BListItem* Remove(int32 index, bool* selectionChanged);
    // Takes every row out; true when any was selected.
    bool Clear();
    // Takes the row out at from and puts it in at to; rows between shift by one place.
    bool Move(int32 from, int32 to);
    bool Swap(int32 a, int32 b);
    // compare receives the addresses of two slots, each holding a BListItem*. Stable.
    void Sort(int (*compare)(const void*, const void*));

    // Selection. Each returns true when the set of selected rows changed.
    // An index outside the list changes nothing.
    bool Select(int32 index, bool extend);
    // Rows from..to (either order, clipped to the list).
    bool Select(int32 from, int32 to, bool extend);
    bool Deselect(int32 index);
    bool DeselectAll();
    bool IsSelected(int32 index) const;
    int32 CountSelected() const { return fSelectedCount; }
    // The list index of the i-th selected row in list order; -1 past the last one.
    int32 CurrentSelection(int32 i) const;

    // Input. multiple: the list allows several selected rows. toggle: the Command key;
    // extend: the Shift key. A row outside the list deselects everything.
    bool Click(int32 row, bool multiple, bool toggle, bool extend);
    enum class Step { Up, Down, Home, End, PageUp, PageDown };
    // Moves the caret by a step (page: rows per page); *caret gets the row it lands on, -1
    // for an empty list.
    bool Key(Step step, int32 pageRows, bool multiple, bool extend, int32* caret);

    uint32 Version() const { return fVersion; }
    // The rows as a display shows them; rebuilt only when Version() moved since the last call.
    std::shared_ptr<const std::vector<ListRow>> Snapshot();

private:
    size_t GapLength() const { return fGapEnd - fGapStart; }
    size_t SlotOf(int32 index) const;
    void MoveGapTo(size_t position);
    void Grow();

    void SetSelected(BListItem* item, bool selected);
    // Every selected row's item deselected; the cache and the version are left to the caller.
    void ClearSelectedStates();
    void Changed(int32 from);            // rows from this index on may differ
    void Reselect(int32 index);          // the only selected row is index, known to be set
    bool SelectOnly(int32 index);
    bool SelectRange(int32 from, int32 to, bool extend);
    int32 Place(const BListItem* item) const { return item ? IndexOf(item) : -1; }

    std::vector<BListItem*> fSlots;
    size_t fGapStart = 0;
    size_t fGapEnd = 0;

    int32 fSelectedCount = 0;
    // Indices of all selected rows below fScanned, ascending.
    mutable std::vector<int32> fSelectedCache;
    mutable int32 fScanned = 0;

    // Where a Shift range starts and where the keys move from; they travel with their items.
    BListItem* fAnchor = nullptr;
    BListItem* fCaret = nullptr;

    uint32 fVersion = 0;
    uint32 fSnapshotVersion = 0;
    std::shared_ptr<const std::vector<ListRow>> fSnapshot;
};

} // namespace kit

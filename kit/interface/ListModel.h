// The engine of BListView: the rows, their selection and the list's selection by mouse and
// keys, without any view. Kept apart so that its costs and rules can be tested on their own.
#pragma once

#include <functional>

#include <memory>
#include <vector>

#include "Display.h"
#include "ListStore.h"
#include "SupportDefs.h"

class BListItem;

namespace kit {

// Not thread-safe: its BListView uses it under the window's lock. It owns no item.
//
// Rows sit in a RowTree: chunks of a few hundred rows under a counted tree, so that an edit
// anywhere costs O(log n + chunk) and finding the i-th selected row O(log n). The caret and the
// anchor are indices, carried through every edit. Every change of rows or selection bumps
// Version(); Snapshot publishes the rows as an immutable ListStore that shares every chunk an
// edit has not touched since.
class ListModel {
public:
    ListModel() = default;
    ListModel(const ListModel&) = delete;
    ListModel& operator=(const ListModel&) = delete;

    int32 Count() const { return fTree.Count(); }
    bool Contains(int32 index) const { return index >= 0 && index < Count(); }
    BListItem* At(int32 index) const;               // null outside the list
    int32 IndexOf(const BListItem* item) const;     // -1 when not in the list
    // The id that names the row at index through moves and sorts; 0 outside the list.
    uint64 IdAt(int32 index) const;
    // The row of an id now, or -1 when it is gone. O(n); O(log n) when it is still at hint.
    int32 IndexOfId(uint64 id, int32 hint = -1) const;
    // Calls visit(item, selected) for every row in list order, in O(n) for all of them.
    template <typename Visit>
    void ForEachItem(Visit&& visit) const
    {
        fTree.ForEach([&visit](const store::Row& row, bool selected) { visit(row.item, selected); });
    }

    // index in 0..Count(); a new row starts unselected. False (nothing added) for a null item
    // or an index outside that range.
    bool Insert(int32 index, BListItem* item);
    // The item, deselected, or null outside the list. *selectionChanged tells whether it was
    // selected.
    BListItem* Remove(int32 index, bool* selectionChanged);
    // Takes every row out; true when any was selected. With taken, its items are added to it
    // in list order, in the same pass.
    bool Clear(std::vector<BListItem*>* taken = nullptr);
    // Takes the row out at from and puts it in at to; rows between shift by one place.
    bool Move(int32 from, int32 to);
    bool Swap(int32 a, int32 b);
    // Each run of selected rows one place up (down), in one pass: the row before (after) it
    // goes after (before) it; a run at the top (bottom) stays. False when no row moved.
    bool MoveSelected(bool up);
    // compare receives the addresses of two slots, each holding a BListItem*. Stable.
    void Sort(int (*compare)(const void*, const void*));
    // Stable, by each row's text from the offset keyStart gives it (once a row), the keys
    // compared byte by byte as strcmp compares them.
    void SortByKey(size_t (*keyStart)(const char* text, size_t length));
    // order[i] is the index of the row that goes to i, each index once; selection, caret and
    // anchor travel with their rows. False (nothing changed) when order is not such a list.
    bool Reorder(const std::vector<int32>& order);
    // Every selected row taken out in one pass, its item deselected and added to taken in list
    // order; the caret and anchor stay with their rows, or go with them. False when none was
    // selected.
    bool TakeSelected(std::vector<BListItem*>* taken);
    // The same with a comparison that carries what it compares by (true: a goes before b).
    void Sort(const std::function<bool(const BListItem* a, const BListItem* b)>& less);

    // Selection. Each returns true when the set of selected rows changed.
    // An index outside the list changes nothing.
    bool Select(int32 index, bool extend);
    // Rows from..to (either order, clipped to the list).
    bool Select(int32 from, int32 to, bool extend);
    bool Deselect(int32 index);
    bool DeselectAll();
    bool IsSelected(int32 index) const { return fTree.IsSelected(index); }
    // Where the keys move from: the row last clicked, stepped to or selected; -1 for none.
    int32 Caret() const { return fCaret; }
    int32 CountSelected() const { return fTree.CountSelected(); }
    // The list index of the i-th selected row in list order; -1 past the last one.
    int32 CurrentSelection(int32 i) const { return fTree.NthSelected(i); }

    // Input. multiple: the list allows several selected rows. toggle: the Command key;
    // extend: the Shift key. A row outside the list deselects everything.
    bool Click(int32 row, bool multiple, bool toggle, bool extend);
    enum class Step { Up, Down, Home, End, PageUp, PageDown };
    // Moves the caret by a step (page: rows per page); *caret gets the row it lands on, -1
    // for an empty list.
    bool Key(Step step, int32 pageRows, bool multiple, bool extend, int32* caret);

    // The rows, their selection, the caret and the anchor as they are now, to be put back
    // later (an undo). Costs no copy of the rows: it is a published version, sharing its
    // chunks with the list until edits replace them.
    struct Kept {
        std::shared_ptr<const ListStore> rows;
        int32 caret = -1;
        int32 anchor = -1;
        uint64 rowsVersion = 0;   // moves with every change of rows, not of the selection
    };
    Kept Keep();
    // Puts kept rows back: the items they hold must still be alive. True when the set of
    // selected rows changed. Costs O(log n) and the rows whose selection differs.
    bool PutBack(const Kept& kept);

    uint64 Version() const { return fVersion; }
    // The rows as a display shows them; published anew only when Version() moved since.
    std::shared_ptr<const ListStore> Snapshot();

    // Where the row a display showed at row, in the published version, is now: its index;
    // kBeyondRows when the version had no such row (a press below the last one); kRowGone
    // when the row has left the list since, or the version is no longer known.
    enum : int32 { kBeyondRows = -1, kRowGone = -2 };
    int32 RowNow(uint64 version, int32 row) const;
    // A version published and still known (see RowNow), or null.
    std::shared_ptr<const ListStore> Published(uint64 version) const;
    // Where the rows of these ids are now, in list order; ids of rows gone are passed over.
    // O(n), once for all of them.
    std::vector<int32> IndicesOfIds(const std::vector<uint64>& ids) const;


private:
    void Changed() { fVersion++; }
    // Rows were put in, taken out or moved: what a display showed before names other rows.
    void RowsChanged()
    {
        Changed();
        fRowsVersion = fVersion;
    }
    // Sets rows from..to (inside the list), keeping each item's own state in step.
    bool SetRange(int32 from, int32 to, bool selected);
    bool SelectOnly(int32 index);
    bool SelectRange(int32 from, int32 to, bool extend);
    // Where an index stands after the row at from moved to to.
    static int32 Carried(int32 index, int32 from, int32 to);
    // Sets the state of many items at once.
    static void SetItemsSelected(BListItem* const* items, size_t count, bool selected);
    // Every row's item added to taken when it is given, the selected ones deselected, in one
    // pass over the rows. True when one was selected.
    bool LetGoOfAll(std::vector<BListItem*>* taken);
    // The selected rows before index.
    int32 SelectedBefore(int32 index) const;
    // Reorder for an order known to name rows of the list, each once.
    void Permute(const std::vector<int32>& order);

    RowTree fTree;
    uint64 fNextId = 1;
    // Where a Shift range starts and where the keys move from, -1 for none; they travel with
    // their rows.
    int32 fAnchor = -1;
    int32 fCaret = -1;

    uint64 fVersion = 0;
    uint64 fRowsVersion = 0;       // the version of the last change of rows
    uint64 fSnapshotVersion = 0;
    std::shared_ptr<const ListStore> fSnapshot;
    // Versions published since the rows last changed name the same rows as now. Older ones are
    // found here: the last few published, and any that something else still holds (a display
    // showing it, a mailbox with it waiting); those let go are forgotten at the next
    // publication.
    std::vector<std::shared_ptr<const ListStore>> fRecent;
    std::vector<std::weak_ptr<const ListStore>> fPublished;
};

} // namespace kit

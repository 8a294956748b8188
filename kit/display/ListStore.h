// A list's rows as versions that share what did not change: a tree of immutable chunks of a few
// hundred rows, the selection kept beside each chunk as sorted ranges. ListStore is one version,
// as a display reads it; RowTree is the kit's editable tree that publishes them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "SharedBytes.h"
#include "SupportDefs.h"

class BListItem;

namespace kit {

// One row as a display draws it.
struct ListRow {
    SharedBytes text;   // bytes; convert to text only to draw
    bool selected = false;
};

// Selected rows begin..end-1, in the list's indices.
struct SelectedRange {
    int32 begin = 0;
    int32 end = 0;
    bool operator==(const SelectedRange& other) const = default;
};

namespace store {
// A row copies as three words: its text is held by the list's Keep, not by the row, so that
// moving, sorting or copying many rows never reaches each row's bytes.
struct Row {
    BListItem* item = nullptr;     // the kit's; a display never follows it
    BorrowedBytes text;
    uint64 id = 0;                 // names the row for as long as it is in the list
};
struct Chunk;
struct Node;
struct Keep;
} // namespace store

// Threads: immutable, so any thread may read it while the list goes on changing; held by
// shared_ptr. Costs: Count O(1); a row O(log rows); visiting rows O(log rows + rows visited);
// the selected ranges O(chunks holding selected rows + ranges).
class ListStore {
public:
    ListStore() = default;
    ListStore(std::shared_ptr<const store::Node> root, std::shared_ptr<const store::Keep> keep, uint64 version);

    // Grows with every change of rows or selection that the kit published.
    uint64 Version() const { return fVersion; }
    int32 Count() const;
    int32 CountSelected() const;
    // Null outside the list.
    SharedBytes Text(int32 row) const;
    bool IsSelected(int32 row) const;
    // The id of the row (0 outside the list): the same row keeps it through moves and sorts.
    uint64 RowId(int32 row) const;
    // Calls visit(index, row) for rows first..first+count-1 that exist, in order.
    template <typename Visit>
    void ForEachRow(int32 first, int32 count, Visit&& visit) const;
    // The selection as sorted ranges, neighbours joined.
    std::vector<SelectedRange> SelectedRanges() const;

    // For displays and tests that make rows of their own.
    static std::shared_ptr<const ListStore> Make(const std::vector<ListRow>& rows);

    // What two versions of one list do not share, in bytes of their chunks and tree (the
    // texts not counted): what this version holds that later does not, and the other way
    // round. later must have been published after this one with no version put back in
    // between; costs what differs between them, not their rows.
    struct Unshared {
        size_t onlyHere = 0;
        size_t onlyLater = 0;
    };
    Unshared UnsharedWith(const ListStore& later) const;

private:
    friend class RowTree;
    using RowVisitor = void (*)(void* context, int32 index, const ListRow& row);
    void VisitRows(int32 first, int32 count, RowVisitor visitor, void* context) const;

    std::shared_ptr<const store::Node> fRoot;
    // Holds the texts of every row of this version, however the list changes after it.
    std::shared_ptr<const store::Keep> fKeep;
    uint64 fVersion = 0;
    uint64 fEpoch = 0;          // the tree's epoch it was published in: no later node is older
};

template <typename Visit>
void ListStore::ForEachRow(int32 first, int32 count, Visit&& visit) const
{
    VisitRows(first, count,
        [](void* context, int32 index, const ListRow& row) { (*static_cast<std::remove_reference_t<Visit>*>(context))(index, row); },
        &visit);
}

// Kit-internal: the rows of one list, edited in place between publications and copied only
// where an edit meets a chunk that a published version shares. Not thread-safe: its list uses
// it under the window's lock.
//
// Texts: each row put in is held once, by the tree's Keep, which every version published since
// shares; a row taken out stays held there, so a version that a display still reads keeps its
// texts whatever became of the items. When the texts held outnumber twice the rows, the tree
// starts a Keep of its own rows only (a count taken for each) and lets the old one go with the
// last version that holds it.
//
// Costs, for n rows in chunks of at most a few hundred: insert, remove, select or deselect one
// row O(log n + chunk); the i-th selected row O(log n + ranges of one chunk); a range of rows
// selected or deselected O(log n + chunks it covers, rows whose state changes); Publish O(1);
// the row of an item or of an id O(n).
class RowTree {
public:
    RowTree();
    ~RowTree();
    RowTree(const RowTree&) = delete;
    RowTree& operator=(const RowTree&) = delete;

    int32 Count() const;
    int32 CountSelected() const;
    const store::Row* At(int32 index) const;        // null outside
    bool IsSelected(int32 index) const;
    int32 NthSelected(int32 i) const;               // -1 past the last
    int32 IndexOf(const BListItem* item) const;     // -1 when not in the list
    int32 IndexOfId(uint64 id) const;

    // index in 0..Count(); the tree holds text from now on.
    void Insert(int32 index, BListItem* item, SharedBytes text, uint64 id, bool selected);
    // The row taken out; *selected tells whether it was selected. The tree no longer answers
    // for its text (its item's own holds it).
    store::Row Remove(int32 index, bool* selected);
    // The row at from taken out and put in at to (both inside the list), its state with it;
    // within one chunk without leaving it.
    void Move(int32 from, int32 to);
    // Selects or deselects rows from..to (inclusive; clipped to the list), calling
    // changed(row) for each row whose state changes.
    template <typename Changed>
    void SetSelected(int32 from, int32 to, bool selected, Changed&& changed);
    // Every row taken out, at no cost a row.
    void Clear();
    // Every selected row taken out, its item added to items in list order; the others stay in
    // their order, none of them selected. One pass: O(n), no row's text reached.
    void TakeSelected(std::vector<BListItem*>* items);
    // The rows put in a new order in one pass: order[i] is the index of the row that goes to
    // i, each index at most once; rows it does not name are taken out. States travel with
    // their rows. O(n), and no row's text is reached.
    void Permute(const std::vector<int32>& order);
    // Each run of selected rows one place up (up) or down, in one pass: the row before (after)
    // the run goes after (before) it; a run that begins at the first row (ends at the last)
    // stays. Each index in carried is set to where its row went. O(n), no row's text reached.
    void MoveSelected(bool up, std::initializer_list<int32*> carried);
    // Calls visit(row, selected) for every row in order, chunk by chunk: O(n) for the whole
    // list, where asking for each row by index costs O(log n) a row.
    template <typename Visit>
    void ForEach(Visit&& visit) const;
    // Calls visit(rows, count) for each chunk's rows in order, for a visit that reads each
    // row's text: it can ask for the texts a few rows ahead, where one row at a time it would
    // wait on each.
    template <typename Visit>
    void ForEachChunk(Visit&& visit) const;

    // The tree as it is now, as a version no later edit changes.
    std::shared_ptr<const ListStore> Publish(uint64 version);
    // The rows and selection of a version this tree published, put back as they were; later
    // edits copy what they touch, so the version stays as it is.
    void PutBack(const ListStore& version);

private:
    friend class ListStore;
    using RowChanged = void (*)(void* context, const store::Row& row);
    // One call a chunk, its rows and their selected ranges in its own indices: a call for each
    // row through a pointer would cost more than the visit's own work.
    using ChunkVisitor = void (*)(void* context, const store::Row* rows, size_t count, const SelectedRange* spans,
        size_t spanCount);
    void VisitChunks(ChunkVisitor visitor, void* context) const;
    bool MoveInChunk(int32 from, int32 to);
    // Insert and Remove without the texts' keeping.
    void Put(int32 index, store::Row row, bool selected);
    store::Row Take(int32 index, bool* selected);
    // The tree made anew from count rows, the i-th with its state given by row(i, &selected).
    template <typename RowAt>
    void Build(size_t count, RowAt&& row);
    void Select(int32 from, int32 to, bool selected, RowChanged changed, void* context);
    // After rows went: a Keep of the rows alone when the texts held outnumber twice the rows.
    void Trim();

    // fEpoch comes first: the constructor makes the root in it.
    uint64 fEpoch = 1;          // nodes made in this epoch may change in place
    std::shared_ptr<const store::Node> fRoot;
    std::shared_ptr<store::Keep> fKeep;
};

template <typename Changed>
void RowTree::SetSelected(int32 from, int32 to, bool selected, Changed&& changed)
{
    Select(from, to, selected,
        [](void* context, const store::Row& row) { (*static_cast<std::remove_reference_t<Changed>*>(context))(row); },
        &changed);
}

template <typename Visit>
void RowTree::ForEach(Visit&& visit) const
{
    VisitChunks(
        [](void* context, const store::Row* rows, size_t count, const SelectedRange* spans, size_t spanCount) {
            auto& each = *static_cast<std::remove_reference_t<Visit>*>(context);
            size_t i = 0;
            for (const SelectedRange* span = spans; span != spans + spanCount; ++span) {
                for (; i < static_cast<size_t>(span->begin); i++)
                    each(rows[i], false);
                for (; i < static_cast<size_t>(span->end); i++)
                    each(rows[i], true);
            }
            for (; i < count; i++)
                each(rows[i], false);
        },
        &visit);
}

template <typename Visit>
void RowTree::ForEachChunk(Visit&& visit) const
{
    VisitChunks(
        [](void* context, const store::Row* rows, size_t count, const SelectedRange*, size_t) {
            (*static_cast<std::remove_reference_t<Visit>*>(context))(rows, count);
        },
        &visit);
}

} // namespace kit

// The engine of BListView: the rows in a chunked tree, the caret and anchor carried by index,
// and the list's selection rules for clicks and keys.
#include "ListModel.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "ListItem.h"

namespace kit {

// The items lie apart in memory, so each is asked for a little ahead of its turn.
void ListModel::SetItemsSelected(BListItem* const* items, size_t count, bool selected)
{
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < count; i++) {
        if (i + kAhead < count)
            __builtin_prefetch(items[i + kAhead], 1);
        items[i]->SetSelected(selected);
    }
}

BListItem* ListModel::At(int32 index) const
{
    const store::Row* row = fTree.At(index);
    return row ? row->item : nullptr;
}

uint64 ListModel::IdAt(int32 index) const
{
    const store::Row* row = fTree.At(index);
    return row ? row->id : 0;
}

int32 ListModel::IndexOf(const BListItem* item) const
{
    return fTree.IndexOf(item);
}

int32 ListModel::Carried(int32 index, int32 from, int32 to)
{
    if (index < 0)
        return index;
    if (index == from)
        return to;
    if (from < to && index > from && index <= to)
        return index - 1;
    if (to < from && index >= to && index < from)
        return index + 1;
    return index;
}

bool ListModel::Insert(int32 index, BListItem* item)
{
    if (!item || index < 0 || index > Count())
        return false;
    item->SetSelected(false);
    fTree.Insert(index, item, item->DisplayText(), fNextId++, false);
    if (fCaret >= index)
        fCaret++;
    if (fAnchor >= index)
        fAnchor++;
    RowsChanged();
    return true;
}

BListItem* ListModel::Remove(int32 index, bool* selectionChanged)
{
    *selectionChanged = false;
    if (!Contains(index))
        return nullptr;
    store::Row row = fTree.Remove(index, selectionChanged);
    row.item->SetSelected(false);
    for (int32* place : {&fCaret, &fAnchor}) {
        if (*place == index)
            *place = -1;
        else if (*place > index)
            (*place)--;
    }
    RowsChanged();
    return row.item;
}

template <typename Going>
bool ListModel::LetGo(Going&& going, std::vector<BListItem*>* taken)
{
    // While every item taken is a selected one (Remove of the selected), the taken are the ones
    // to deselect, and no second list of them is made.
    const size_t first = taken != nullptr ? taken->size() : 0;
    bool allSelected = taken != nullptr;
    std::vector<BListItem*> deselected;
    size_t i = 0;
    fTree.ForEach([&](const store::Row& row, bool selected) {
        if (!going(i++))
            return;
        if (taken != nullptr)
            taken->push_back(row.item);
        if (allSelected && !selected) {
            allSelected = false;
            deselected.assign(taken->begin() + static_cast<std::ptrdiff_t>(first), taken->end() - 1);
        } else if (selected && !allSelected) {
            deselected.push_back(row.item);
        }
    });
    if (allSelected) {
        SetItemsSelected(taken->data() + first, taken->size() - first, false);
        return taken->size() > first;
    }
    SetItemsSelected(deselected.data(), deselected.size(), false);
    return !deselected.empty();
}

bool ListModel::Clear(std::vector<BListItem*>* taken)
{
    const bool anySelected = CountSelected() > 0;
    // The items let go of their state; the rows go whole, so their selection is left as it is.
    if (taken != nullptr) {
        taken->reserve(taken->size() + static_cast<size_t>(Count()));
        LetGo([](size_t) { return true; }, taken);
    } else if (anySelected) {
        LetGo([](size_t) { return true; }, nullptr);
    }
    fTree.Clear();
    fAnchor = fCaret = -1;
    RowsChanged();
    return anySelected;
}

bool ListModel::Move(int32 from, int32 to)
{
    if (!Contains(from) || !Contains(to))
        return false;
    if (from == to)
        return true;
    fTree.Move(from, to);
    fCaret = Carried(fCaret, from, to);
    fAnchor = Carried(fAnchor, from, to);
    RowsChanged();
    return true;
}

bool ListModel::MoveSelected(bool up)
{
    const int32 selected = CountSelected();
    // Every selected row already at the top (bottom): nothing moves.
    if (selected == 0 || (up ? CurrentSelection(selected - 1) == selected - 1 : CurrentSelection(0) == Count() - selected))
        return false;
    fTree.MoveSelected(up, {&fCaret, &fAnchor});
    RowsChanged();
    return true;
}

bool ListModel::Swap(int32 a, int32 b)
{
    if (!Contains(a) || !Contains(b))
        return false;
    if (a == b)
        return true;
    if (a > b)
        std::swap(a, b);
    // The row at a goes to b, which brings b's row up to b - 1; it then goes to a.
    Move(a, b);
    Move(b - 1, a);
    return true;
}

void ListModel::Sort(int (*compare)(const void*, const void*))
{
    if (!compare)
        return;
    // The comparison gets the addresses of slots holding the items, as a qsort comparison does.
    Sort([compare](const BListItem* a, const BListItem* b) { return compare(&a, &b) < 0; });
}

namespace {

// A row in a sort by a comparison: its item, and its text, which a comparison of songs reads.
struct ItemSlot {
    BListItem* item;
    const char* text;
    int32 row;

    // Asked for ahead of the comparisons that read it.
    void Ask() const
    {
        __builtin_prefetch(item);
        __builtin_prefetch(text);
    }
};

using ItemLess = std::function<bool(const BListItem* a, const BListItem* b)>;

// Runs first..middle and middle..last merged into out, the first run's slot first where they
// are equal: stable. Each run's slots are asked for a few ahead of their turn, as a comparison
// waits on both items' memory, and no one comparison shows the next.
void merge_runs(const ItemSlot* first, const ItemSlot* middle, const ItemSlot* last, ItemSlot* out, const ItemLess& less)
{
    constexpr std::ptrdiff_t kAhead = 6;
    const ItemSlot* a = first;
    const ItemSlot* b = middle;
    for (std::ptrdiff_t k = 0; k < kAhead; k++) {
        if (a + k < middle)
            a[k].Ask();
        if (b + k < last)
            b[k].Ask();
    }
    while (a != middle && b != last) {
        if (less(b->item, a->item)) {
            if (b + kAhead < last)
                b[kAhead].Ask();
            *out++ = *b++;
        } else {
            if (a + kAhead < middle)
                a[kAhead].Ask();
            *out++ = *a++;
        }
    }
    out = std::copy(a, middle, out);
    std::copy(b, last, out);
}

// Stable: runs of a few slots sorted in place, then merged in pairs, from the slots to a buffer
// and back, until one run holds them all.
void sort_items(std::vector<ItemSlot>& slots, const ItemLess& less)
{
    constexpr size_t kRun = 16;
    const size_t count = slots.size();
    for (size_t first = 0; first < count; first += kRun) {
        const size_t last = std::min(first + kRun, count);
        for (size_t k = std::min(last + kRun, count); k-- > last;)
            slots[k].Ask();
        for (size_t next = first + 1; next < last; next++) {
            const ItemSlot slot = slots[next];
            size_t at = next;
            for (; at > first && less(slot.item, slots[at - 1].item); at--)
                slots[at] = slots[at - 1];
            slots[at] = slot;
        }
    }
    if (count <= kRun)
        return;
    std::vector<ItemSlot> buffer(count);
    ItemSlot* from = slots.data();
    ItemSlot* to = buffer.data();
    for (size_t width = kRun; width < count; width *= 2) {
        for (size_t first = 0; first < count; first += 2 * width) {
            const size_t middle = std::min(first + width, count), last = std::min(first + 2 * width, count);
            merge_runs(from + first, from + middle, from + last, to + first, less);
        }
        std::swap(from, to);
    }
    if (from != slots.data())
        std::copy(from, from + count, slots.data());
}

} // namespace

void ListModel::Sort(const std::function<bool(const BListItem* a, const BListItem* b)>& less)
{
    if (!less)
        return;
    // Small slots are sorted and the rows follow them, in one rebuild.
    std::vector<ItemSlot> slots;
    slots.reserve(static_cast<size_t>(Count()));
    fTree.ForEach([&](const store::Row& row, bool) { slots.push_back(ItemSlot{row.item, row.text.get(), static_cast<int32>(slots.size())}); });
    sort_items(slots, less);
    std::vector<int32> order(slots.size());
    for (size_t i = 0; i < slots.size(); i++)
        order[i] = slots[i].row;
    Permute(order);
}

namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "keys are read eight bytes at a time, the first the lowest");

// A row in a sort by key: the sixteen bytes of its key from the depth its run of equal starts has
// reached, as two numbers that compare as the bytes do, so that most comparisons read no key at
// all. A key that ends within them is followed by zeros, as strcmp sees its end.
struct KeySlot {
    uint64 high;
    uint64 low;
    const char* key;
    int32 row;
    uint32 length;     // the key's bytes (a row's text is shorter than 4 GiB), to tell where many can be read at once

    // The bytes read at depth, inside the key or at its end.
    void Fill(size_t depth)
    {
        const char* bytes = key + depth;
        if (length >= depth + 16) {
            uint64 words[2];
            std::memcpy(words, bytes, sizeof words);
            high = __builtin_bswap64(words[0]);
            low = __builtin_bswap64(words[1]);
            // No NUL among them: strcmp reads them all.
            constexpr uint64 kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
            if (((((words[0] - kOnes) & ~words[0]) | ((words[1] - kOnes) & ~words[1])) & kHighs) == 0)
                return;
        }
        high = big_endian(bytes);
        low = big_endian(bytes);
    }
    // The next eight bytes from bytes, which stop at the key's end.
    static uint64 big_endian(const char*& bytes)
    {
        uint64 number = 0;
        for (size_t i = 0; i < 8; i++) {
            number = number << 8 | static_cast<unsigned char>(*bytes);
            if (*bytes != '\0')
                bytes++;
        }
        return number;
    }
    bool SameStart(const KeySlot& other) const { return high == other.high && low == other.low; }
    bool StartBefore(const KeySlot& other) const { return high != other.high ? high < other.high : low < other.low; }
    // The sixteen bytes end the key: slots with the same ones hold equal keys.
    bool Ends() const { return (low & 0xff) == 0; }
};

// Equal keys keep their order by their rows' places: as stable as a stable sort, without the
// merges' copying.
bool key_before(const KeySlot& a, const KeySlot& b, size_t depth)
{
    if (!a.SameStart(b))
        return a.StartBefore(b);
    if (!a.Ends()) {
        const int order = std::strcmp(a.key + depth + 16, b.key + depth + 16);
        if (order != 0)
            return order < 0;
    }
    return a.row < b.row;
}

constexpr size_t kAhead = 8;    // slots whose keys are asked for ahead of their turn

// Every slot's sixteen bytes at depth.
void fill_all(KeySlot* first, KeySlot* last, size_t depth)
{
    for (KeySlot* slot = first; slot != last; slot++) {
        if (slot + kAhead < last)
            __builtin_prefetch(slot[kAhead].key + depth);
        slot->Fill(depth);
    }
}

// How many bytes from depth every key of the run has the same, none of them its end; eight
// compared at a time where both keys have them.
size_t shared_from(const KeySlot* first, const KeySlot* last, size_t depth)
{
    const char* model = first->key + depth;
    size_t shared = std::strlen(model);
    for (const KeySlot* slot = first + 1; slot != last && shared > 0; slot++) {
        if (slot + kAhead < last)
            __builtin_prefetch(slot[kAhead].key + depth);
        const char* bytes = slot->key + depth;
        const size_t room = slot->length > depth ? std::min<size_t>(shared, slot->length - depth) : 0;
        size_t same = 0;
        uint64 theirs = 0, ours = 0;
        for (; same + 8 <= room; same += 8) {
            std::memcpy(&theirs, bytes + same, 8);
            std::memcpy(&ours, model + same, 8);
            if (theirs != ours)
                break;
        }
        if (same + 8 <= room) {
            same += static_cast<size_t>(__builtin_ctzll(theirs ^ ours)) / 8;
        } else {
            // The last few: the key's end is a NUL past its bytes, which differs from any byte
            // the model shares.
            while (same < shared && bytes[same] == model[same])
                same++;
        }
        shared = same;
    }
    return shared;
}

// A run whose keys all go on past their sixteen bytes at depth: its slots given the bytes after
// all that the keys share from there, and the depth those are at.
size_t advance(KeySlot* first, KeySlot* last, size_t depth)
{
    depth += 16;
    depth += shared_from(first, last, depth);
    fill_all(first, last, depth);
    return depth;
}

// Slots first..last: their keys the same in their first depth bytes, none ending before, and
// their sixteen bytes at depth read. A run of slots that tie goes on by the keys' next bytes,
// read into the slots of that run alone, past all that its keys share (the songs of one album).
// The longest such run is sorted in this call's loop and the others below it, so that however
// long the keys, the calls go no deeper than the rows halve.
void sort_keys(KeySlot* first, KeySlot* last, size_t depth)
{
    constexpr std::ptrdiff_t kFewest = 16;   // runs this short: one sort that reads the keys
    auto by_row = [](const KeySlot& a, const KeySlot& b) { return a.row < b.row; };
    // A run that ties at depth, given its next bytes: the depth they are at.
    auto next_bytes = [](KeySlot* run, KeySlot* end, size_t at) {
        if (end - run > kFewest)
            return advance(run, end, at);
        fill_all(run, end, at + 16);
        return at + 16;
    };
    for (;;) {
        if (last - first <= kFewest) {
            // Insertion: stable, and a key's bytes are read only where the slots tie.
            for (KeySlot* next = first + 1; next < last; next++) {
                KeySlot slot = *next;
                KeySlot* at = next;
                for (; at != first && key_before(slot, at[-1], depth); at--)
                    *at = at[-1];
                *at = slot;
            }
            return;
        }
        if (std::all_of(first + 1, last, [first](const KeySlot& slot) { return slot.SameStart(*first); })) {
            if (first->Ends())
                return std::sort(first, last, by_row);
            depth = advance(first, last, depth);
            continue;
        }
        std::sort(first, last, [](const KeySlot& a, const KeySlot& b) { return a.StartBefore(b); });
        KeySlot* longest = first;
        KeySlot* longestEnd = first;
        for (KeySlot* run = first; run != last;) {
            KeySlot* end = run + 1;
            while (end != last && end->SameStart(*run)) {
                // The runs' keys are read in turn: asked for ahead.
                if (end + 2 * kAhead < last)
                    __builtin_prefetch(end[2 * kAhead].key + depth + 16);
                end++;
            }
            if (end - run > 1 && run->Ends()) {
                std::sort(run, end, by_row);
            } else if (end - run > 1) {
                // The longer of this run and the longest so far waits for the loop.
                KeySlot* now = run;
                KeySlot* nowEnd = end;
                if (end - run > longestEnd - longest) {
                    std::swap(now, longest);
                    std::swap(nowEnd, longestEnd);
                }
                if (nowEnd - now > 1)
                    sort_keys(now, nowEnd, next_bytes(now, nowEnd, depth));
            }
            run = end;
        }
        if (longestEnd - longest <= 1)
            return;
        depth = next_bytes(longest, longestEnd, depth);
        first = longest;
        last = longestEnd;
    }
}

} // namespace

void ListModel::SortByKey(size_t (*keyStart)(const char* text, size_t length))
{
    if (!keyStart)
        return;
    // Each key found once, where a comparison that found it would do so some 2 log n times, and
    // its first sixteen bytes read while its row is at hand. Paths share long starts (a music
    // folder, an artist, an album), so the slots are sorted sixteen bytes at a time, and each
    // run that ties is given its keys' next bytes: a comparison seldom reads a key.
    std::vector<KeySlot> slots;
    slots.reserve(static_cast<size_t>(Count()));
    fTree.ForEachChunk([&](const store::Row* rows, size_t count) {
        for (size_t i = 0; i < count; i++) {
            if (i + 2 * kAhead < count)
                __builtin_prefetch(rows[i + 2 * kAhead].text.get());
            const store::Row& row = rows[i];
            const char* text = row.text ? row.text.data() : "";
            const size_t length = row.text ? row.text.size() : 0;
            const size_t start = std::min(keyStart(text, length), length);
            KeySlot slot{0, 0, text + start, static_cast<int32>(slots.size()), static_cast<uint32>(length - start)};
            slot.Fill(0);
            slots.push_back(slot);
        }
    });
    sort_keys(slots.data(), slots.data() + slots.size(), 0);
    std::vector<int32> order(slots.size());
    for (size_t i = 0; i < slots.size(); i++)
        order[i] = slots[i].row;
    Permute(order);
}

bool ListModel::Reorder(const std::vector<int32>& order)
{
    if (order.size() != static_cast<size_t>(Count()))
        return false;
    std::vector<bool> seen(order.size(), false);
    for (int32 index : order) {
        if (!Contains(index) || seen[static_cast<size_t>(index)])
            return false;
        seen[static_cast<size_t>(index)] = true;
    }
    Permute(order);
    return true;
}

bool ListModel::Retain(const std::vector<int32>& order, bool* selectionChanged, std::vector<BListItem*>* taken)
{
    *selectionChanged = false;
    std::vector<bool> kept(static_cast<size_t>(Count()), false);
    for (int32 index : order) {
        if (!Contains(index) || kept[static_cast<size_t>(index)])
            return false;
        kept[static_cast<size_t>(index)] = true;
    }
    if (order.size() < kept.size()) {
        if (taken != nullptr)
            taken->reserve(taken->size() + kept.size() - order.size());
        *selectionChanged = LetGo([&kept](size_t i) { return !kept[i]; }, taken);
    }
    Permute(order);
    return true;
}

void ListModel::Permute(const std::vector<int32>& order)
{
    // Already in order: no row moves, and the rows stay the version they are.
    bool moved = order.size() != static_cast<size_t>(Count());
    for (size_t i = 0; i < order.size() && !moved; i++)
        moved = order[i] != static_cast<int32>(i);
    if (!moved)
        return;
    const int32 caret = fCaret, anchor = fAnchor;
    fCaret = fAnchor = -1;
    for (size_t i = 0; i < order.size(); i++) {
        if (order[i] == caret)
            fCaret = static_cast<int32>(i);
        if (order[i] == anchor)
            fAnchor = static_cast<int32>(i);
    }
    fTree.Permute(order);
    RowsChanged();
}

bool ListModel::SetRange(int32 from, int32 to, bool selected)
{
    bool changed = false;
    fTree.SetSelected(from, to, selected, [&](const store::Row& row) {
        row.item->SetSelected(selected);
        changed = true;
    });
    return changed;
}

bool ListModel::SelectOnly(int32 index)
{
    if (!Contains(index))
        return false;
    fAnchor = fCaret = index;
    if (CountSelected() == 1 && IsSelected(index))
        return false;
    SetRange(0, Count() - 1, false);
    SetRange(index, index, true);
    Changed();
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
    if (!extend) {
        changed = SetRange(0, from - 1, false);
        changed = SetRange(to + 1, Count() - 1, false) || changed;
    }
    changed = SetRange(from, to, true) || changed;
    if (changed)
        Changed();
    return changed;
}

bool ListModel::Select(int32 index, bool extend)
{
    if (!extend)
        return SelectOnly(index);
    if (!Contains(index))
        return false;
    fAnchor = fCaret = index;
    if (!SetRange(index, index, true))
        return false;
    Changed();
    return true;
}

bool ListModel::Select(int32 from, int32 to, bool extend)
{
    bool changed = SelectRange(from, to, extend);
    if (Contains(from) && Contains(to)) {
        fAnchor = from;
        fCaret = to;
    }
    return changed;
}

bool ListModel::Deselect(int32 index)
{
    if (!Contains(index) || !SetRange(index, index, false))
        return false;
    Changed();
    return true;
}

bool ListModel::DeselectAll()
{
    if (CountSelected() == 0)
        return false;
    SetRange(0, Count() - 1, false);
    Changed();
    return true;
}

bool ListModel::Click(int32 row, bool multiple, bool toggle, bool extend)
{
    if (!Contains(row))
        return DeselectAll();
    if (!multiple)
        return SelectOnly(row);
    if (extend) {
        if (fAnchor < 0)
            fAnchor = row;
        fCaret = row;
        return SelectRange(fAnchor, row, toggle);
    }
    if (toggle) {
        fAnchor = fCaret = row;
        if (IsSelected(row))
            return Deselect(row);
        SetRange(row, row, true);
        Changed();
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
    int32 from = fCaret;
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
    if (fAnchor < 0)
        fAnchor = from >= 0 ? from : to;
    fCaret = to;
    return SelectRange(fAnchor, to, false);
}

ListModel::Kept ListModel::Keep()
{
    return Kept{Snapshot(), fCaret, fAnchor, fRowsVersion};
}

bool ListModel::PutBack(const Kept& kept)
{
    if (!kept.rows)
        return false;
    // Each item keeps its own selected state too: the rows selected now let go of it, those
    // selected in what comes back take it.
    std::shared_ptr<const ListStore> now = Snapshot();
    const std::vector<SelectedRange> before = now->SelectedRanges();
    const std::vector<SelectedRange> after = kept.rows->SelectedRanges();
    for (const SelectedRange& range : before) {
        for (int32 i = range.begin; i < range.end; i++)
            fTree.At(i)->item->SetSelected(false);
    }
    fTree.PutBack(*kept.rows);
    for (const SelectedRange& range : after) {
        for (int32 i = range.begin; i < range.end; i++)
            fTree.At(i)->item->SetSelected(true);
    }
    fCaret = Contains(kept.caret) ? kept.caret : -1;
    fAnchor = Contains(kept.anchor) ? kept.anchor : -1;
    RowsChanged();
    return before != after;
}

std::shared_ptr<const ListStore> ListModel::Snapshot()
{
    if (fSnapshot && fSnapshotVersion == fVersion)
        return fSnapshot;
    fSnapshot = fTree.Publish(fVersion);
    fSnapshotVersion = fVersion;
    const size_t kRecent = 8;
    if (fRecent.size() == kRecent)
        fRecent.erase(fRecent.begin());
    fRecent.push_back(fSnapshot);
    fPublished.erase(std::remove_if(fPublished.begin(), fPublished.end(), [](const auto& held) { return held.expired(); }),
        fPublished.end());
    fPublished.push_back(fSnapshot);
    return fSnapshot;
}

std::shared_ptr<const ListStore> ListModel::Published(uint64 version) const
{
    for (const auto& held : fPublished) {
        std::shared_ptr<const ListStore> store = held.lock();
        if (store && store->Version() == version)
            return store;
    }
    return nullptr;
}

std::vector<int32> ListModel::IndicesOfIds(const std::vector<uint64>& ids) const
{
    std::unordered_set<uint64> wanted(ids.begin(), ids.end());
    std::vector<int32> found;
    int32 index = 0;
    fTree.ForEach([&](const store::Row& row, bool) {
        if (wanted.count(row.id))
            found.push_back(index);
        index++;
    });
    return found;
}

int32 ListModel::IndexOfId(uint64 id, int32 hint) const
{
    const store::Row* at = fTree.At(hint);
    if (at && at->id == id)
        return hint;
    return fTree.IndexOfId(id);
}

int32 ListModel::RowNow(uint64 version, int32 row) const
{
    if (version > fVersion)
        return kRowGone;
    if (version >= fRowsVersion)
        return Contains(row) ? row : kBeyondRows;
    std::shared_ptr<const ListStore> shown = Published(version);
    if (!shown)
        return kRowGone;
    uint64 id = shown->RowId(row);
    if (id == 0)
        return kBeyondRows;
    // Mostly the row has not moved (the selection changed, or rows went below it).
    const store::Row* now = fTree.At(row);
    if (now && now->id == id)
        return row;
    int32 index = fTree.IndexOfId(id);
    return index >= 0 ? index : kRowGone;
}

} // namespace kit

// The chunked rows: a counted tree whose leaves hold a shared chunk of rows and their selected
// ranges. An edit copies the path from the root to the chunk it touches, and only when a
// published version still shares them; between publications it works in place.
#include "ListStore.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace kit {

namespace {
constexpr size_t kChunkMost = 256;     // a chunk splits in two above this
constexpr size_t kChunkBuilt = 128;    // the chunks of a list built anew
constexpr size_t kFanout = 32;         // a branch splits in two above this
} // namespace

namespace store {

struct Chunk {
    uint64 owner = 0;
    std::vector<Row> rows;
};

// A branch's child with its counts beside it, so that finding a row reads one array.
struct Child {
    std::shared_ptr<const Node> node;
    int32 count = 0;
    int32 selected = 0;
};

// Texts held for rows: one count for each row put in while this was the tree's Keep (or for
// each row the tree had when it began), and the Keeps of versions put back since.
struct Keep {
    std::vector<SharedBytes> texts;
    std::vector<std::shared_ptr<const Keep>> earlier;
    size_t held = 0;               // texts here and in the earlier ones
};

struct Node {
    uint64 owner = 0;              // the epoch of the tree that may change it in place
    int32 count = 0;               // rows below
    int32 selected = 0;            // selected rows below
    bool leaf = false;
    std::shared_ptr<const Chunk> chunk;    // a leaf's rows
    std::vector<SelectedRange> spans;      // a leaf's selected rows, its own indices
    std::vector<Child> children;           // a branch's
};

} // namespace store

using store::Child;
using store::Chunk;
using store::Keep;
using store::Node;
using store::Row;

namespace {

using NodeSlot = std::shared_ptr<const Node>;

Node* own(NodeSlot& slot, uint64 epoch)
{
    if (slot->owner != epoch) {
        auto copy = std::make_shared<Node>(*slot);
        copy->owner = epoch;
        slot = std::move(copy);
    }
    return const_cast<Node*>(slot.get());
}

std::vector<Row>& own_rows(Node* leaf, uint64 epoch)
{
    if (leaf->chunk->owner != epoch) {
        auto copy = std::make_shared<Chunk>(*leaf->chunk);
        copy->owner = epoch;
        leaf->chunk = std::move(copy);
    }
    return const_cast<Chunk*>(leaf->chunk.get())->rows;
}

NodeSlot make_leaf(std::vector<Row> rows, std::vector<SelectedRange> spans, uint64 epoch)
{
    auto chunk = std::make_shared<Chunk>();
    chunk->owner = epoch;
    chunk->rows = std::move(rows);
    auto leaf = std::make_shared<Node>();
    leaf->owner = epoch;
    leaf->leaf = true;
    leaf->count = static_cast<int32>(chunk->rows.size());
    for (const SelectedRange& span : spans)
        leaf->selected += span.end - span.begin;
    leaf->spans = std::move(spans);
    leaf->chunk = std::move(chunk);
    return leaf;
}

Child child_of(NodeSlot node)
{
    int32 count = node->count, selected = node->selected;
    return Child{std::move(node), count, selected};
}

NodeSlot make_branch(std::vector<Child> children, uint64 epoch)
{
    auto branch = std::make_shared<Node>();
    branch->owner = epoch;
    for (const Child& child : children) {
        branch->count += child.count;
        branch->selected += child.selected;
    }
    branch->children = std::move(children);
    return branch;
}

// ---- A leaf's selected ranges, in its own indices

// The first range that ends past at.
size_t span_after(const std::vector<SelectedRange>& spans, int32 at)
{
    return static_cast<size_t>(std::upper_bound(spans.begin(), spans.end(), at,
        [](int32 value, const SelectedRange& span) { return value < span.end; }) - spans.begin());
}

bool span_contains(const std::vector<SelectedRange>& spans, int32 at)
{
    size_t k = span_after(spans, at);
    return k < spans.size() && spans[k].begin <= at;
}

// Adds rows begin..end - 1 after the last range, into it when the two touch.
void span_append(std::vector<SelectedRange>& spans, int32 begin, int32 end)
{
    if (!spans.empty() && spans.back().end == begin)
        spans.back().end = end;
    else
        spans.push_back({begin, end});
}

// Joins the ranges at k - 1 and k when they touch.
void join_at(std::vector<SelectedRange>& spans, size_t k)
{
    if (k == 0 || k >= spans.size() || spans[k - 1].end != spans[k].begin)
        return;
    spans[k - 1].end = spans[k].end;
    spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(k));
}

// A row put in at at: the rows from there on move one place down.
void span_insert(std::vector<SelectedRange>& spans, int32 at, bool selected)
{
    size_t k = span_after(spans, at);
    bool inside = k < spans.size() && spans[k].begin < at;
    for (size_t j = k; j < spans.size(); j++) {
        if (j != k || !inside)
            spans[j].begin++;
        spans[j].end++;
    }
    if (inside) {
        if (!selected) {
            SelectedRange tail{at + 1, spans[k].end};
            spans[k].end = at;
            spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(k + 1), tail);
        }
        return;
    }
    if (!selected)
        return;
    spans.insert(spans.begin() + static_cast<std::ptrdiff_t>(k), SelectedRange{at, at + 1});
    join_at(spans, k + 1);
    join_at(spans, k);
}

// The row at at taken out: the rows after it move one place up.
void span_erase(std::vector<SelectedRange>& spans, int32 at)
{
    size_t k = span_after(spans, at);
    bool inside = k < spans.size() && spans[k].begin <= at;
    for (size_t j = k; j < spans.size(); j++) {
        if (j != k || !inside)
            spans[j].begin--;
        spans[j].end--;
    }
    if (inside && spans[k].begin == spans[k].end)
        spans.erase(spans.begin() + static_cast<std::ptrdiff_t>(k));
    join_at(spans, k);
}

// The ranges of rows first..count-1 of a leaf, counted from first.
std::vector<SelectedRange> spans_from(const std::vector<SelectedRange>& spans, int32 first)
{
    std::vector<SelectedRange> tail;
    for (const SelectedRange& span : spans) {
        if (span.end <= first)
            continue;
        tail.push_back({std::max(span.begin, first) - first, span.end - first});
    }
    return tail;
}

void spans_cut(std::vector<SelectedRange>& spans, int32 end)
{
    while (!spans.empty() && spans.back().begin >= end)
        spans.pop_back();
    if (!spans.empty())
        spans.back().end = std::min(spans.back().end, end);
}

// ---- The tree

// The child that holds index (or, inserting, the one to put index into); index becomes the
// child's own.
size_t child_for(const Node& branch, int32* index, bool inserting)
{
    size_t last = branch.children.size() - 1;
    for (size_t c = 0; c < last; c++) {
        int32 count = branch.children[c].count;
        if (*index < count || (inserting && *index == count))
            return c;
        *index -= count;
    }
    return last;
}

// The leaf that holds index, and the row's index in it; null outside.
const Node* leaf_of(const Node* node, int32* index)
{
    if (*index < 0 || *index >= node->count)
        return nullptr;
    while (!node->leaf)
        node = node->children[child_for(*node, index, false)].node.get();
    return node;
}

NodeSlot split_leaf(Node* leaf, uint64 epoch)
{
    std::vector<Row>& rows = own_rows(leaf, epoch);
    int32 half = static_cast<int32>(rows.size() / 2);
    std::vector<Row> tail(std::make_move_iterator(rows.begin() + half), std::make_move_iterator(rows.end()));
    rows.erase(rows.begin() + half, rows.end());
    // A chunk that grew past its limit had its room doubled; the half left would keep that room
    // empty for good, as much again as its rows.
    rows.shrink_to_fit();
    NodeSlot right = make_leaf(std::move(tail), spans_from(leaf->spans, half), epoch);
    spans_cut(leaf->spans, half);
    leaf->count -= right->count;
    leaf->selected -= right->selected;
    return right;
}

NodeSlot split_branch(Node* branch, uint64 epoch)
{
    size_t half = branch->children.size() / 2;
    std::vector<Child> tail(branch->children.begin() + static_cast<std::ptrdiff_t>(half), branch->children.end());
    branch->children.resize(half);
    NodeSlot right = make_branch(std::move(tail), epoch);
    branch->count -= right->count;
    branch->selected -= right->selected;
    return right;
}

// Puts the row in; a node that grew too large splits, and the new right half is returned.
NodeSlot insert_into(Node* node, int32 index, Row&& row, bool selected, uint64 epoch)
{
    node->count++;
    node->selected += selected;
    if (node->leaf) {
        std::vector<Row>& rows = own_rows(node, epoch);
        rows.insert(rows.begin() + index, std::move(row));
        span_insert(node->spans, index, selected);
        return rows.size() > kChunkMost ? split_leaf(node, epoch) : nullptr;
    }
    // A row put at the end (every song a walk finds) goes into the last child at once, where
    // counting through the children before it would cost a pass over them at every level.
    size_t c = node->children.size() - 1;
    if (index == node->count - 1)
        index = node->children[c].count;
    else
        c = child_for(*node, &index, true);
    Child& child = node->children[c];
    Node* below = own(child.node, epoch);
    NodeSlot right = insert_into(below, index, std::move(row), selected, epoch);
    child.count = below->count;
    child.selected = below->selected;
    if (!right)
        return nullptr;
    node->children.insert(node->children.begin() + static_cast<std::ptrdiff_t>(c + 1), child_of(std::move(right)));
    return node->children.size() > kFanout ? split_branch(node, epoch) : nullptr;
}

Row remove_from(Node* node, int32 index, bool* selected, uint64 epoch)
{
    Row row;
    if (node->leaf) {
        std::vector<Row>& rows = own_rows(node, epoch);
        row = std::move(rows[static_cast<size_t>(index)]);
        rows.erase(rows.begin() + index);
        *selected = span_contains(node->spans, index);
        span_erase(node->spans, index);
    } else {
        size_t c = child_for(*node, &index, false);
        Child& child = node->children[c];
        row = remove_from(own(child.node, epoch), index, selected, epoch);
        child.count--;
        child.selected -= *selected;
        if (child.count == 0)
            node->children.erase(node->children.begin() + static_cast<std::ptrdiff_t>(c));
    }
    node->count--;
    node->selected -= *selected;
    return row;
}

// Whether setting rows from..to of a subtree with these counts can change anything.
bool may_change(int32 from, int32 to, int32 count, int32 selectedRows, bool selected)
{
    return to >= 0 && from < count && selectedRows != (selected ? count : 0);
}

// Sets rows from..to (the node's own indices, possibly beyond it) to selected; the change of
// the node's selected count is returned. Nodes with nothing to change are left unshared.

int32 select_in(NodeSlot& slot, int32 from, int32 to, bool selected,
    void (*changed)(void*, const Row&), void* context, uint64 epoch)
{
    Node* node = own(slot, epoch);
    int32 delta = 0;
    if (node->leaf && from <= 0 && to >= node->count - 1) {
        // The whole leaf: only the rows between (or in) its ranges change.
        const std::vector<Row>& rows = node->chunk->rows;
        int32 at = 0;
        for (const SelectedRange& span : node->spans) {
            for (int32 i = selected ? at : span.begin; i < (selected ? span.begin : span.end); i++)
                changed(context, rows[static_cast<size_t>(i)]);
            at = span.end;
        }
        for (int32 i = at; selected && i < node->count; i++)
            changed(context, rows[static_cast<size_t>(i)]);
        delta = selected ? node->count - node->selected : -node->selected;
        node->spans.clear();
        if (selected && node->count > 0)
            node->spans.push_back({0, node->count});
    } else if (node->leaf) {
        std::vector<bool> on(static_cast<size_t>(node->count), false);
        for (const SelectedRange& span : node->spans)
            std::fill(on.begin() + span.begin, on.begin() + span.end, true);
        for (int32 i = std::max(from, 0); i <= std::min(to, node->count - 1); i++) {
            if (on[static_cast<size_t>(i)] == selected)
                continue;
            changed(context, node->chunk->rows[static_cast<size_t>(i)]);
            on[static_cast<size_t>(i)] = selected;
            delta += selected ? 1 : -1;
        }
        node->spans.clear();
        for (int32 i = 0; i < node->count; i++) {
            if (on[static_cast<size_t>(i)])
                span_append(node->spans, i, i + 1);
        }
    } else {
        int32 start = 0;
        for (Child& child : node->children) {
            if (may_change(from - start, to - start, child.count, child.selected, selected)) {
                int32 moved = select_in(child.node, from - start, to - start, selected, changed, context, epoch);
                child.selected += moved;
                delta += moved;
            }
            start += child.count;
        }
    }
    node->selected += delta;
    return delta;
}

template <typename Visit>
bool each_leaf(const Node& node, int32 offset, Visit& visit)
{
    if (node.leaf)
        return visit(node, offset);
    for (const Child& child : node.children) {
        if (!each_leaf(*child.node, offset, visit))
            return false;
        offset += child.count;
    }
    return true;
}

// Calls visit(leaf) for every leaf in order, each leaf's rows asked for from memory a few
// leaves ahead of their turn: a list's chunks lie apart, and a pass over all of them would
// otherwise wait on each chunk's first rows.
template <typename Visit>
void each_leaf_ahead(const Node& root, Visit visit)
{
    std::vector<const Node*> leaves;
    auto collect = [&](const Node& leaf, int32) {
        leaves.push_back(&leaf);
        __builtin_prefetch(leaf.chunk.get());
        return true;
    };
    each_leaf(root, 0, collect);
    constexpr size_t kAhead = 4;
    for (size_t l = 0; l < leaves.size(); l++) {
        if (l + kAhead < leaves.size()) {
            const std::vector<Row>& ahead = leaves[l + kAhead]->chunk->rows;
            const char* bytes = reinterpret_cast<const char*>(ahead.data());
            for (size_t b = 0; b < ahead.size() * sizeof(Row); b += 64)
                __builtin_prefetch(bytes + b);
        }
        visit(*leaves[l]);
    }
}

// The index of the first row that matches, or -1.
template <typename Match>
int32 first_row(const Node& root, Match match)
{
    int32 found = -1;
    auto visit = [&](const Node& leaf, int32 offset) {
        const std::vector<Row>& rows = leaf.chunk->rows;
        for (size_t i = 0; i < rows.size(); i++) {
            if (match(rows[i])) {
                found = offset + static_cast<int32>(i);
                return false;
            }
        }
        return true;
    };
    each_leaf(root, 0, visit);
    return found;
}

NodeSlot empty_root(uint64 epoch)
{
    return make_branch({}, epoch);
}

NodeSlot root_over(std::vector<Child> level, uint64 epoch);

} // namespace

// ---- ListStore

ListStore::ListStore(std::shared_ptr<const store::Node> root, std::shared_ptr<const store::Keep> keep, uint64 version)
    : fRoot(std::move(root)), fKeep(std::move(keep)), fVersion(version)
{
}

int32 ListStore::Count() const
{
    return fRoot ? fRoot->count : 0;
}

int32 ListStore::CountSelected() const
{
    return fRoot ? fRoot->selected : 0;
}

SharedBytes ListStore::Text(int32 row) const
{
    const Node* leaf = fRoot ? leaf_of(fRoot.get(), &row) : nullptr;
    return leaf ? SharedBytes(leaf->chunk->rows[static_cast<size_t>(row)].text) : nullptr;
}

bool ListStore::IsSelected(int32 row) const
{
    const Node* leaf = fRoot ? leaf_of(fRoot.get(), &row) : nullptr;
    return leaf && span_contains(leaf->spans, row);
}

uint64 ListStore::RowId(int32 row) const
{
    const Node* leaf = fRoot ? leaf_of(fRoot.get(), &row) : nullptr;
    return leaf ? leaf->chunk->rows[static_cast<size_t>(row)].id : 0;
}

void ListStore::VisitRows(int32 first, int32 count, RowVisitor visitor, void* context) const
{
    if (!fRoot || count <= 0)
        return;
    int32 begin = std::max(first, 0);
    // Summed wide: a caller may ask for every row from first on.
    int32 end = static_cast<int32>(std::min<int64>(int64(first) + count, fRoot->count));
    auto visit = [&](const Node& leaf, int32 offset) {
        if (offset >= end)
            return false;
        int32 from = std::max(begin - offset, 0);
        int32 to = std::min(end - offset, leaf.count);
        size_t span = span_after(leaf.spans, from);
        for (int32 i = from; i < to; i++) {
            while (span < leaf.spans.size() && leaf.spans[span].end <= i)
                span++;
            bool selected = span < leaf.spans.size() && leaf.spans[span].begin <= i;
            visitor(context, offset + i, ListRow{SharedBytes(leaf.chunk->rows[static_cast<size_t>(i)].text), selected});
        }
        return true;
    };
    // Down to the first leaf that holds begin, then on leaf by leaf.
    std::function<bool(const Node&, int32)> walk = [&](const Node& node, int32 offset) {
        if (node.leaf)
            return visit(node, offset);
        for (const Child& child : node.children) {
            if (offset + child.count > begin && !walk(*child.node, offset))
                return false;
            offset += child.count;
        }
        return true;
    };
    walk(*fRoot, 0);
}

std::vector<SelectedRange> ListStore::SelectedRanges() const
{
    std::vector<SelectedRange> ranges;
    if (!fRoot)
        return ranges;
    std::function<void(const Node&, int32)> walk = [&](const Node& node, int32 offset) {
        if (node.selected == 0)
            return;
        if (node.leaf) {
            for (const SelectedRange& span : node.spans)
                span_append(ranges, offset + span.begin, offset + span.end);
            return;
        }
        for (const Child& child : node.children) {
            if (child.selected > 0)
                walk(*child.node, offset);
            offset += child.count;
        }
    };
    walk(*fRoot, 0);
    return ranges;
}

std::shared_ptr<const ListStore> ListStore::Make(const std::vector<ListRow>& rows)
{
    RowTree tree;
    tree.fKeep->texts.reserve(rows.size());
    for (const ListRow& row : rows)
        tree.fKeep->texts.push_back(row.text);
    tree.fKeep->held = rows.size();
    tree.Build(rows.size(), [&](size_t i, bool* on) {
        *on = rows[i].selected;
        return Row{nullptr, rows[i].text.Borrow(), i + 1};
    });
    return tree.Publish(1);
}

// ---- RowTree

RowTree::RowTree() : fRoot(empty_root(fEpoch)), fKeep(std::make_shared<Keep>())
{
}

RowTree::~RowTree() = default;

int32 RowTree::Count() const
{
    return fRoot->count;
}

int32 RowTree::CountSelected() const
{
    return fRoot->selected;
}

const Row* RowTree::At(int32 index) const
{
    const Node* leaf = leaf_of(fRoot.get(), &index);
    return leaf ? &leaf->chunk->rows[static_cast<size_t>(index)] : nullptr;
}

bool RowTree::IsSelected(int32 index) const
{
    const Node* leaf = leaf_of(fRoot.get(), &index);
    return leaf && span_contains(leaf->spans, index);
}

int32 RowTree::NthSelected(int32 i) const
{
    if (i < 0 || i >= fRoot->selected)
        return -1;
    const Node* node = fRoot.get();
    int32 offset = 0;
    while (!node->leaf) {
        for (const Child& child : node->children) {
            if (i < child.selected) {
                node = child.node.get();
                break;
            }
            i -= child.selected;
            offset += child.count;
        }
    }
    for (const SelectedRange& span : node->spans) {
        if (i < span.end - span.begin)
            return offset + span.begin + i;
        i -= span.end - span.begin;
    }
    return -1;
}

int32 RowTree::IndexOf(const BListItem* item) const
{
    return item ? first_row(*fRoot, [item](const Row& row) { return row.item == item; }) : -1;
}

int32 RowTree::IndexOfId(uint64 id) const
{
    return id ? first_row(*fRoot, [id](const Row& row) { return row.id == id; }) : -1;
}

void RowTree::Insert(int32 index, BListItem* item, SharedBytes text, uint64 id, bool selected)
{
    const BorrowedBytes borrowed = text.Borrow();
    fKeep->texts.push_back(std::move(text));
    fKeep->held++;
    Put(index, Row{item, borrowed, id}, selected);
}

void RowTree::Put(int32 index, Row row, bool selected)
{
    Node* root = own(fRoot, fEpoch);
    if (root->children.empty())
        root->children.push_back(child_of(make_leaf({}, {}, fEpoch)));
    NodeSlot right = insert_into(root, index, std::move(row), selected, fEpoch);
    if (right)
        fRoot = make_branch({child_of(fRoot), child_of(std::move(right))}, fEpoch);
}

Row RowTree::Remove(int32 index, bool* selected)
{
    Row row = Take(index, selected);
    Trim();
    return row;
}

Row RowTree::Take(int32 index, bool* selected)
{
    *selected = false;
    Row row = remove_from(own(fRoot, fEpoch), index, selected, fEpoch);
    // A root left with one branch below it gives way to it.
    while (fRoot->children.size() == 1 && !fRoot->children.front().node->leaf)
        fRoot = NodeSlot(fRoot->children.front().node);
    return row;
}

void RowTree::Move(int32 from, int32 to)
{
    if (from == to || MoveInChunk(from, to))
        return;
    bool selected = false;
    Row row = Take(from, &selected);
    Put(to, row, selected);
}

// Neighbours mostly share a chunk: the rows between turn round in it, and no count above it
// changes.
bool RowTree::MoveInChunk(int32 from, int32 to)
{
    int32 local = from;
    const Node* leaf = leaf_of(fRoot.get(), &local);
    int32 start = from - local;
    if (!leaf || to < start || to >= start + leaf->count)
        return false;
    Node* node = own(fRoot, fEpoch);
    int32 index = from;
    while (!node->leaf)
        node = own(node->children[child_for(*node, &index, false)].node, fEpoch);
    std::vector<Row>& rows = own_rows(node, fEpoch);
    int32 target = to - start;
    if (index < target)
        std::rotate(rows.begin() + index, rows.begin() + index + 1, rows.begin() + target + 1);
    else
        std::rotate(rows.begin() + target, rows.begin() + index, rows.begin() + index + 1);
    bool selected = span_contains(node->spans, index);
    span_erase(node->spans, index);
    span_insert(node->spans, target, selected);
    return true;
}

void RowTree::Select(int32 from, int32 to, bool selected, RowChanged changed, void* context)
{
    if (may_change(from, to, fRoot->count, fRoot->selected, selected))
        select_in(fRoot, from, to, selected, changed, context, fEpoch);
}

template <typename RowAt>
void RowTree::Build(size_t count, RowAt&& row)
{
    std::vector<Child> level;
    level.reserve((count + kChunkBuilt - 1) / kChunkBuilt);
    for (size_t first = 0; first < count; first += kChunkBuilt) {
        size_t last = std::min(first + kChunkBuilt, count);
        std::vector<SelectedRange> spans;
        std::vector<Row> chunk;
        chunk.reserve(last - first);
        for (size_t i = first; i < last; i++) {
            bool selected = false;
            chunk.push_back(row(i, &selected));
            if (selected)
                span_append(spans, static_cast<int32>(i - first), static_cast<int32>(i - first) + 1);
        }
        level.push_back(child_of(make_leaf(std::move(chunk), std::move(spans), fEpoch)));
    }
    fRoot = root_over(std::move(level), fEpoch);
}

namespace {

// The branches over a list's leaves, in order.
NodeSlot root_over(std::vector<Child> level, uint64 epoch)
{
    // The root is always a branch, even over one leaf or none.
    do {
        std::vector<Child> above;
        for (size_t first = 0; first < level.size(); first += kFanout) {
            size_t last = std::min(first + kFanout, level.size());
            above.push_back(child_of(make_branch(std::vector<Child>(level.begin() + static_cast<std::ptrdiff_t>(first),
                level.begin() + static_cast<std::ptrdiff_t>(last)), epoch)));
        }
        level.swap(above);
    } while (level.size() > 1);
    return level.empty() ? empty_root(epoch) : level.front().node;
}

} // namespace

void RowTree::Clear()
{
    fRoot = empty_root(fEpoch);
    Trim();
}

void RowTree::Permute(const std::vector<int32>& order)
{
    // Every row taken out: none is reached.
    if (order.empty())
        return Clear();
    // Where each row goes (-1 for one taken out), then each row copied once, straight into its
    // new chunk, the leaves read in order: the new order writes at random, where reading at
    // random would need every row gathered first, into as much fresh memory again.
    const size_t count = static_cast<size_t>(Count());
    std::vector<int32> goesTo(count, -1);
    for (size_t i = 0; i < order.size(); i++)
        goesTo[static_cast<size_t>(order[i])] = static_cast<int32>(i);
    std::vector<std::vector<Row>> chunks((order.size() + kChunkBuilt - 1) / kChunkBuilt);
    for (size_t c = 0; c < chunks.size(); c++)
        chunks[c].resize(std::min(kChunkBuilt, order.size() - c * kChunkBuilt));
    std::vector<uint8_t> selected(order.size(), 0);
    size_t first = 0;
    each_leaf_ahead(*fRoot, [&](const Node& leaf) {
        const std::vector<Row>& rows = leaf.chunk->rows;
        const int32* to = goesTo.data() + first;
        for (size_t k = 0; k < rows.size(); k++) {
            if (to[k] >= 0)
                chunks[static_cast<size_t>(to[k]) / kChunkBuilt][static_cast<size_t>(to[k]) % kChunkBuilt] = rows[k];
        }
        for (const SelectedRange& span : leaf.spans) {
            for (int32 k = span.begin; k < span.end; k++) {
                if (to[k] >= 0)
                    selected[static_cast<size_t>(to[k])] = 1;
            }
        }
        first += rows.size();
    });
    std::vector<Child> level;
    level.reserve(chunks.size());
    for (size_t c = 0; c < chunks.size(); c++) {
        std::vector<SelectedRange> spans;
        const uint8_t* on = selected.data() + c * kChunkBuilt;
        for (size_t k = 0; k < chunks[c].size(); k++) {
            if (on[k] != 0)
                span_append(spans, static_cast<int32>(k), static_cast<int32>(k) + 1);
        }
        level.push_back(child_of(make_leaf(std::move(chunks[c]), std::move(spans), fEpoch)));
    }
    fRoot = root_over(std::move(level), fEpoch);
    if (order.size() < count)
        Trim();
}

void RowTree::TakeSelected(std::vector<BListItem*>* items)
{
    const size_t taking = static_cast<size_t>(CountSelected());
    if (taking == 0)
        return;
    items->reserve(items->size() + taking);
    size_t left = static_cast<size_t>(Count()) - taking;
    // The rows that stay copied as they stand into chunks of kChunkBuilt, whole runs at a time.
    std::vector<Child> level;
    level.reserve((left + kChunkBuilt - 1) / kChunkBuilt);
    std::vector<Row> chunk;
    size_t room = std::min(kChunkBuilt, left);    // the rows the chunk being filled takes
    chunk.reserve(room);
    auto stay = [&](const Row* from, const Row* to) {
        while (from != to) {
            const size_t take = std::min(static_cast<size_t>(to - from), room - chunk.size());
            chunk.insert(chunk.end(), from, from + take);
            from += take;
            if (chunk.size() < room)
                continue;
            left -= room;
            level.push_back(child_of(make_leaf(std::move(chunk), {}, fEpoch)));
            room = std::min(kChunkBuilt, left);
            chunk = std::vector<Row>();
            chunk.reserve(room);
        }
    };
    each_leaf_ahead(*fRoot, [&](const Node& leaf) {
        const Row* rows = leaf.chunk->rows.data();
        int32 at = 0;
        for (const SelectedRange& span : leaf.spans) {
            stay(rows + at, rows + span.begin);
            for (int32 k = span.begin; k < span.end; k++)
                items->push_back(rows[k].item);
            at = span.end;
        }
        stay(rows + at, rows + leaf.chunk->rows.size());
    });
    fRoot = root_over(std::move(level), fEpoch);
    Trim();
}

void RowTree::MoveSelected(bool up, std::initializer_list<int32*> carried)
{
    const int32 count = Count();
    // The rows copied as they stand into chunks of kChunkBuilt, whole runs at a time, then
    // turned round in them as Move Up and Move Down turn them: the row at i is
    // chunks[i / kChunkBuilt][i % kChunkBuilt].
    static_assert((kChunkBuilt & (kChunkBuilt - 1)) == 0, "a chunk's rows found by shifts");
    constexpr int kShift = __builtin_ctz(kChunkBuilt);
    std::vector<std::vector<Row>> chunks((static_cast<size_t>(count) + kChunkBuilt - 1) / kChunkBuilt);
    for (size_t c = 0; c < chunks.size(); c++)
        chunks[c].reserve(std::min(kChunkBuilt, static_cast<size_t>(count) - c * kChunkBuilt));
    // The selection's ranges gathered on the way.
    std::vector<SelectedRange> ranges;
    size_t into = 0;
    int32 offset = 0;
    each_leaf_ahead(*fRoot, [&](const Node& leaf) {
        for (const SelectedRange& span : leaf.spans)
            span_append(ranges, offset + span.begin, offset + span.end);
        offset += leaf.count;
        const std::vector<Row>& rows = leaf.chunk->rows;
        for (size_t from = 0; from < rows.size();) {
            std::vector<Row>& chunk = chunks[into];
            const size_t take = std::min(rows.size() - from, chunk.capacity() - chunk.size());
            chunk.insert(chunk.end(), rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(from + take));
            from += take;
            if (chunk.size() == chunk.capacity())
                into++;
        }
    });
    auto at = [&](int32 i) -> Row& { return chunks[static_cast<size_t>(i) >> kShift][static_cast<size_t>(i) & (kChunkBuilt - 1)]; };

    std::vector<int32> from;
    for (const int32* place : carried)
        from.push_back(*place);
    auto carry = [&](int32 was, int32 now) {
        size_t c = 0;
        for (int32* place : carried) {
            if (from[c++] == was)
                *place = now;
        }
    };
    for (SelectedRange& range : ranges) {
        // The row before (after) the run goes after (before) it.
        if (up ? range.begin == 0 : range.end == count)
            continue;
        const int32 other = up ? range.begin - 1 : range.end;
        const Row moved = at(other);
        if (up) {
            for (int32 i = range.begin; i < range.end; i++)
                at(i - 1) = at(i);
            at(range.end - 1) = moved;
            carry(other, range.end - 1);
        } else {
            for (int32 i = range.end - 1; i >= range.begin; i--)
                at(i + 1) = at(i);
            at(range.begin) = moved;
            carry(other, range.begin);
        }
        const int32 step = up ? -1 : 1;
        for (size_t c = 0; c < from.size(); c++) {
            if (from[c] >= range.begin && from[c] < range.end)
                carry(from[c], from[c] + step);
        }
        range.begin += step;
        range.end += step;
    }

    // The new ranges cut at the chunks' ends.
    std::vector<Child> level;
    level.reserve(chunks.size());
    size_t range = 0;
    for (size_t c = 0; c < chunks.size(); c++) {
        const int32 first = static_cast<int32>(c * kChunkBuilt), last = first + static_cast<int32>(chunks[c].size());
        std::vector<SelectedRange> spans;
        while (range < ranges.size() && ranges[range].begin < last) {
            span_append(spans, std::max(ranges[range].begin, first) - first, std::min(ranges[range].end, last) - first);
            if (ranges[range].end > last)
                break;
            range++;
        }
        level.push_back(child_of(make_leaf(std::move(chunks[c]), std::move(spans), fEpoch)));
    }
    fRoot = root_over(std::move(level), fEpoch);
}

void RowTree::Trim()
{
    const size_t rows = static_cast<size_t>(Count());
    constexpr size_t kSlack = 4096;
    if (fKeep->held <= 2 * rows + kSlack)
        return;
    auto keep = std::make_shared<Keep>();
    keep->texts.reserve(rows);
    ForEach([&keep](const Row& row, bool) { keep->texts.emplace_back(row.text); });
    keep->held = rows;
    fKeep = std::move(keep);
}

void RowTree::VisitChunks(ChunkVisitor visitor, void* context) const
{
    each_leaf_ahead(*fRoot, [&](const Node& leaf) {
        visitor(context, leaf.chunk->rows.data(), leaf.chunk->rows.size(), leaf.spans.data(), leaf.spans.size());
    });
}

std::shared_ptr<const ListStore> RowTree::Publish(uint64 version)
{
    auto published = std::make_shared<ListStore>(fRoot, fKeep, version);
    published->fEpoch = fEpoch;
    // From now on every node is shared with the version: the next edit copies what it touches.
    fEpoch++;
    return published;
}

void RowTree::PutBack(const ListStore& version)
{
    // Its nodes were made in earlier epochs, so no edit from now on changes them in place.
    fRoot = version.fRoot ? version.fRoot : empty_root(fEpoch);
    // Its rows' texts are held by its Keep, which may be one this tree has let go of.
    const auto& earlier = fKeep->earlier;
    if (version.fKeep && version.fKeep != fKeep && std::find(earlier.begin(), earlier.end(), version.fKeep) == earlier.end()) {
        fKeep->earlier.push_back(version.fKeep);
        fKeep->held += version.fKeep->held;
    }
    Trim();
}

namespace {

size_t node_bytes(const Node& node)
{
    return sizeof(Node) + node.spans.capacity() * sizeof(SelectedRange) + node.children.capacity() * sizeof(Child);
}

// A chunk by its rows, not its room: its header lies apart from the node that holds it, and a
// step of the history over a whole list would wait on every one.
size_t chunk_bytes(const Node& leaf)
{
    return sizeof(Chunk) + static_cast<size_t>(leaf.count) * sizeof(Row);
}

} // namespace

ListStore::Unshared ListStore::UnsharedWith(const ListStore& later) const
{
    Unshared bytes;
    // What later made since this version: nodes and chunks of a later epoch. What they point
    // to from before is shared with this version, whole.
    std::unordered_set<const Node*> sharedNodes;
    std::unordered_set<const Chunk*> sharedChunks;
    std::vector<const Node*> stack;
    if (later.fRoot)
        stack.push_back(later.fRoot.get());
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (node->owner <= fEpoch) {
            sharedNodes.insert(node);
            continue;
        }
        bytes.onlyLater += node_bytes(*node);
        if (node->leaf) {
            if (node->chunk->owner <= fEpoch)
                sharedChunks.insert(node->chunk.get());
            else
                bytes.onlyLater += chunk_bytes(*node);
            continue;
        }
        for (const Child& child : node->children)
            stack.push_back(child.node.get());
    }
    if (fRoot)
        stack.push_back(fRoot.get());
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (!sharedNodes.empty() && sharedNodes.count(node))
            continue;
        bytes.onlyHere += node_bytes(*node);
        if (node->leaf) {
            if (sharedChunks.empty() || !sharedChunks.count(node->chunk.get()))
                bytes.onlyHere += chunk_bytes(*node);
            continue;
        }
        for (const Child& child : node->children)
            stack.push_back(child.node.get());
    }
    return bytes;
}

} // namespace kit

// The chunked rows against a plain vector: every edit, selection and publication on a list long
// enough to split chunks and branches, and published versions that never change afterwards.
#include "ListStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using kit::ListStore;
using kit::RowTree;
using kit::SelectedRange;
using kit::store::Row;

struct Plain {
    uint64 id;
    bool selected;
};

kit::SharedBytes text_of(uint64 id)
{
    return kit::SharedBytes(std::to_string(id));
}

std::vector<SelectedRange> ranges_of(const std::vector<Plain>& rows)
{
    std::vector<SelectedRange> ranges;
    for (int32 i = 0; i < static_cast<int32>(rows.size()); i++) {
        if (!rows[i].selected)
            continue;
        if (!ranges.empty() && ranges.back().end == i)
            ranges.back().end++;
        else
            ranges.push_back({i, i + 1});
    }
    return ranges;
}

void expect_same(const ListStore& store, const std::vector<Plain>& rows, const char* when)
{
    ASSERT_EQ(store.Count(), static_cast<int32>(rows.size())) << when;
    int32 selected = 0;
    store.ForEachRow(0, store.Count(), [&](int32 i, const kit::ListRow& row) {
        ASSERT_EQ(*row.text, std::to_string(rows[i].id)) << when << " row " << i;
        ASSERT_EQ(row.selected, rows[i].selected) << when << " row " << i;
        selected += row.selected;
    });
    EXPECT_EQ(store.CountSelected(), selected) << when;
    EXPECT_EQ(store.SelectedRanges(), ranges_of(rows)) << when;
}

TEST(RowTree, AgreesWithAPlainListThroughEditsSelectionsAndVersions)
{
    std::mt19937 random(7);
    RowTree tree;
    std::vector<Plain> plain;
    uint64 next = 1;
    std::vector<std::pair<std::shared_ptr<const ListStore>, std::vector<Plain>>> versions;
    auto pick = [&](int32 size) { return static_cast<int32>(random() % static_cast<uint32>(size)); };

    for (int step = 0; step < 40000; step++) {
        int32 count = static_cast<int32>(plain.size());
        // Grow to sixteen thousand rows first (chunks and branches split), then wander.
        int op = step < 16000 ? 0 : static_cast<int>(random() % 6);
        if (count == 0)
            op = 0;
        switch (op) {
        case 0: {
            int32 at = pick(count + 1);
            bool on = random() % 3 == 0;
            tree.Insert(at, nullptr, text_of(next), next, on);
            plain.insert(plain.begin() + at, Plain{next++, on});
            break;
        }
        case 1: {
            int32 at = pick(count);
            bool selected = false;
            Row row = tree.Remove(at, &selected);
            ASSERT_EQ(row.id, plain[at].id);
            ASSERT_EQ(selected, plain[at].selected);
            plain.erase(plain.begin() + at);
            break;
        }
        case 2: {
            // Near moves stay in their chunk, far ones leave it.
            int32 from = pick(count);
            int32 to = random() % 2 ? pick(count) : std::clamp(from + pick(5) - 2, 0, count - 1);
            tree.Move(from, to);
            Plain moved = plain[from];
            plain.erase(plain.begin() + from);
            plain.insert(plain.begin() + to, moved);
            break;
        }
        default: {
            int32 from = pick(count);
            int32 to = std::min(count - 1, from + pick(op == 5 ? 2000 : 3));
            bool on = op != 3;
            int32 changes = 0;
            tree.SetSelected(from, to, on, [&](const Row&) { changes++; });
            int32 expected = 0;
            for (int32 i = from; i <= to; i++) {
                expected += plain[i].selected != on;
                plain[i].selected = on;
            }
            ASSERT_EQ(changes, expected);
            break;
        }
        }
        if (step % 4000 == 3999) {
            versions.emplace_back(tree.Publish(static_cast<uint64>(step)), plain);
            expect_same(*versions.back().first, plain, "published");
            int32 n = static_cast<int32>(plain.size());
            for (int32 i = 0, selected = 0; i < n; i++) {
                if (!plain[i].selected)
                    continue;
                ASSERT_EQ(tree.NthSelected(selected++), i);
            }
            if (n > 0) {
                int32 at = pick(n);
                ASSERT_EQ(tree.At(at)->id, plain[at].id);
                ASSERT_EQ(tree.IndexOfId(plain[at].id), at);
            }
        }
    }
    for (const auto& [store, rows] : versions)
        expect_same(*store, rows, "an older version");
}

// Rows put at the end, as a walk puts its songs, take the way past the other children; now and
// then one goes elsewhere, or is selected, so that the end lies in chunks and branches of every
// shape, a published version among them.
TEST(RowTree, RowsPutAtTheEndKeepTheirOrderAmongInsertsElsewhere)
{
    std::mt19937 random(11);
    RowTree tree;
    std::vector<Plain> plain;
    std::shared_ptr<const ListStore> published;
    std::vector<Plain> publishedRows;
    for (uint64 next = 1; next <= 20000; next++) {
        const int32 count = static_cast<int32>(plain.size());
        const int32 at = random() % 50 == 0 ? static_cast<int32>(random() % static_cast<uint32>(count + 1)) : count;
        const bool on = random() % 7 == 0;
        tree.Insert(at, nullptr, text_of(next), next, on);
        plain.insert(plain.begin() + at, Plain{next, on});
        if (next == 9000) {
            published = tree.Publish(next);
            publishedRows = plain;
        }
    }
    expect_same(*tree.Publish(1), plain, "after the appends");
    expect_same(*published, publishedRows, "a version published part way");
}

// The selected rows taken out in one pass, from chunks of every shape (rows put in anywhere,
// runs of selected rows across chunk ends, a chunk selected whole): the others stay in order,
// none selected, the items taken come in order, and a version published before keeps its rows.
TEST(RowTree, TakingTheSelectedKeepsTheOthersInOrder)
{
    auto item_of = [](uint64 id) { return reinterpret_cast<BListItem*>(static_cast<uintptr_t>(id) * 16); };
    for (const int32 kind : {0, 1, 2}) {
        std::mt19937 random(static_cast<unsigned>(21 + kind));
        RowTree tree;
        std::vector<Plain> plain;
        for (uint64 id = 1; id <= 5000; id++) {
            const int32 at = static_cast<int32>(random() % (plain.size() + 1));
            tree.Insert(at, item_of(id), text_of(id), id, false);
            plain.insert(plain.begin() + at, Plain{id, false});
        }
        // 0: runs of a few rows; 1: every row; 2: one long run over many chunks.
        for (int32 i = 0; i < static_cast<int32>(plain.size()); i++) {
            const bool on = kind == 1 || (kind == 0 ? (i / 3) % 4 == 1 || random() % 9 == 0 : i >= 700 && i < 4100);
            tree.SetSelected(i, i, on, [](const Row&) {});
            plain[static_cast<size_t>(i)].selected = on;
        }
        const std::shared_ptr<const ListStore> before = tree.Publish(1);
        const std::vector<Plain> beforeRows = plain;
        std::vector<BListItem*> items;
        tree.TakeSelected(&items);
        std::vector<BListItem*> expected;
        std::vector<Plain> kept;
        for (const Plain& row : plain) {
            if (row.selected)
                expected.push_back(item_of(row.id));
            else
                kept.push_back(row);
        }
        EXPECT_EQ(items, expected) << kind;
        expect_same(*tree.Publish(2), kept, "after the selected went");
        expect_same(*before, beforeRows, "a version published before");
        tree.Insert(tree.Count(), item_of(9999), text_of(9999), 9999, true);
        kept.push_back(Plain{9999, true});
        expect_same(*tree.Publish(3), kept, "a row put in after");
    }
}

TEST(ListStore, VisitsOnlyTheRowsAskedForAndMakesRowsOfItsOwn)
{
    std::vector<kit::ListRow> rows;
    for (int i = 0; i < 1000; i++)
        rows.push_back({std::make_shared<const std::string>("r" + std::to_string(i)), i >= 500 && i < 510});
    auto store = ListStore::Make(rows);
    // first, count: the rows visited, as first..last (none: last < first). Asking past either
    // end of the list, or for every row there may be, visits the rows that exist.
    const struct {
        int32 first, count, firstSeen, lastSeen;
    } cases[] = {
        {498, 4, 498, 501},
        {995, 100, 995, 999},
        {-3, 5, 0, 1},
        {5, INT32_MAX, 5, 999},
        {INT32_MIN, INT32_MAX, -1, -2},
        {1000, 1, -1, -2},
        {0, 0, -1, -2},
    };
    for (const auto& c : cases) {
        std::vector<int32> seen, expected;
        store->ForEachRow(c.first, c.count, [&](int32 i, const kit::ListRow&) { seen.push_back(i); });
        for (int32 i = c.firstSeen; i <= c.lastSeen; i++)
            expected.push_back(i);
        EXPECT_EQ(seen, expected) << "from " << c.first << ", " << c.count << " rows";
    }
    EXPECT_EQ(store->SelectedRanges(), (std::vector<SelectedRange>{{500, 510}}));
    EXPECT_EQ(*store->Text(999), "r999");
    EXPECT_EQ(store->Text(1000), nullptr);
    EXPECT_EQ(store->RowId(-1), 0u);
}

// A new order over many chunks, whole or naming some rows only: each row lands where the order
// puts it with its state, the rows it does not name go, and the version before stays as it was.
TEST(RowTree, PermuteCarriesEachRowAndItsStateToItsPlaceAndTakesOutTheRowsNotNamed)
{
    constexpr int32 kRows = 1000;
    std::mt19937 random(11);
    std::vector<int32> shuffled(kRows), reversed(kRows);
    for (int32 i = 0; i < kRows; i++)
        shuffled[static_cast<size_t>(i)] = reversed[static_cast<size_t>(kRows - 1 - i)] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::vector<int32> some(shuffled.begin(), shuffled.begin() + kRows / 3);
    for (const std::vector<int32>* order : std::initializer_list<const std::vector<int32>*>{&shuffled, &reversed, &some}) {
        RowTree tree;
        std::vector<Plain> plain;
        for (int32 i = 0; i < kRows; i++) {
            // Single rows and a run across a chunk's end selected.
            const bool selected = i % 3 == 0 || (i >= 120 && i < 140);
            tree.Insert(i, nullptr, text_of(static_cast<uint64>(i + 1)), static_cast<uint64>(i + 1), selected);
            plain.push_back(Plain{static_cast<uint64>(i + 1), selected});
        }
        auto before = tree.Publish(1);
        std::vector<Plain> after;
        for (int32 from : *order)
            after.push_back(plain[static_cast<size_t>(from)]);
        tree.Permute(*order);
        expect_same(*tree.Publish(2), after, "the new order");
        expect_same(*before, plain, "the version before");
    }
}

// The tree alone holds the texts here, as it does once their items are deleted: a version
// keeps every text it shows while the tree takes rows out, clears itself, starts keeps of its
// own rows and puts versions back, and the tree's rows keep theirs after the versions go.
TEST(RowTree, VersionsAndTheTreeKeepTheirTextsThroughRemovalsClearsAndPutBacks)
{
    constexpr int32 kRows = 12000;
    RowTree tree;
    std::vector<Plain> plain;
    for (int32 i = 0; i < kRows; i++) {
        tree.Insert(i, nullptr, text_of(static_cast<uint64>(i + 1)), static_cast<uint64>(i + 1), i % 3 == 0);
        plain.push_back(Plain{static_cast<uint64>(i + 1), i % 3 == 0});
    }
    auto full = tree.Publish(1);
    // Most rows out, one by one and then in one pass: the texts held pass twice the rows, and
    // the tree begins a keep of the rows left.
    bool selected = false;
    for (int32 i = 0; i < kRows / 2; i++)
        tree.Remove(0, &selected);
    std::vector<int32> every_fourth;
    std::vector<Plain> left;
    for (int32 i = 0; i < kRows / 2; i += 4) {
        every_fourth.push_back(i);
        left.push_back(plain[static_cast<size_t>(kRows / 2 + i)]);
    }
    tree.Permute(every_fourth);
    auto fewer = tree.Publish(2);
    expect_same(*full, plain, "the full version after its rows went");
    expect_same(*fewer, left, "the fewer rows");

    tree.Clear();
    auto empty = tree.Publish(3);
    expect_same(*empty, {}, "cleared");
    tree.PutBack(*full);
    full.reset();
    fewer.reset();
    empty.reset();
    expect_same(*tree.Publish(4), plain, "the full version put back, every version let go of");

    tree.Clear();
    tree.PutBack(*tree.Publish(5));
    for (int32 i = 0; i < 100; i++)
        tree.Insert(0, nullptr, text_of(static_cast<uint64>(kRows + 1 + i)), static_cast<uint64>(kRows + 1 + i), false);
    EXPECT_EQ(tree.Count(), 100);
    EXPECT_EQ(*tree.Publish(6)->Text(99), std::to_string(kRows + 1));
}

} // namespace

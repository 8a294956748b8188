// The list engine on its own: its cache of selected rows under any run of edits, the
// selection rules for clicks and keys, and the display's snapshot of the rows.
#include "ListModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>

#include "StringItem.h"

namespace {

using kit::ListModel;
using Step = ListModel::Step;

// A list built from "P Q* R": one row a word, '*' marking the selected ones. It owns every item
// it made, in the list or taken out.
struct Rows {
    explicit Rows(const std::string& layout)
    {
        std::istringstream words(layout);
        for (std::string word; words >> word;) {
            bool selected = word.back() == '*';
            if (selected)
                word.pop_back();
            Add(word);
            if (selected)
                model.Select(model.Count() - 1, true);
        }
    }
    BStringItem* Make(const std::string& text)
    {
        items.push_back(std::make_unique<BStringItem>(text.c_str()));
        return items.back().get();
    }
    void Add(const std::string& text) { model.Insert(model.Count(), Make(text)); }
    std::string Show() const
    {
        std::string shown;
        for (int32 i = 0; i < model.Count(); i++) {
            auto* item = static_cast<BStringItem*>(model.At(i));
            shown += (i ? " " : "") + std::string(item->Text()) + (item->IsSelected() ? "*" : "");
        }
        return shown;
    }
    std::vector<int32> Selection() const
    {
        std::vector<int32> selection;
        for (int32 i = 0, index; (index = model.CurrentSelection(i)) >= 0; i++)
            selection.push_back(index);
        return selection;
    }

    std::vector<std::unique_ptr<BStringItem>> items;
    ListModel model;
};

TEST(ListModel, RangeSelectionReplacesOrExtends)
{
    Rows rows("P* Q R S T");
    EXPECT_TRUE(rows.model.Select(3, 1, false));
    EXPECT_EQ(rows.Show(), "P Q* R* S* T");
    EXPECT_TRUE(rows.model.Select(4, 10, true));   // clipped to the list
    EXPECT_EQ(rows.Show(), "P Q* R* S* T*");
    EXPECT_FALSE(rows.model.Select(2, 3, true));
    EXPECT_FALSE(rows.model.Select(7, 9, false));
    EXPECT_EQ(rows.Show(), "P Q* R* S* T*");
    EXPECT_TRUE(rows.model.Deselect(2));
    EXPECT_FALSE(rows.model.Deselect(2));
    EXPECT_TRUE(rows.model.DeselectAll());
    EXPECT_FALSE(rows.model.DeselectAll());
    EXPECT_EQ(rows.Show(), "P Q R S T");
}

// The cache of selected rows against a plain copy of the states, over a long run of random edits.
TEST(ListModel, SelectionCacheAgreesWithTheRowsAfterEveryEdit)
{
    Rows rows("");
    std::mt19937 random(7);
    auto pick = [&](int32 bound) { return static_cast<int32>(random() % static_cast<uint32>(bound)); };
    for (int step = 0; step < 20000; step++) {
        int32 count = rows.model.Count();
        switch (pick(9)) {
        case 0:
        case 1: rows.model.Insert(pick(count + 1), rows.Make("x")); break;
        case 2: {
            bool changed;
            if (count)
                rows.model.Remove(pick(count), &changed);
            break;
        }
        case 3: if (count) rows.model.Move(pick(count), pick(count)); break;
        case 4: if (count) rows.model.Swap(pick(count), pick(count)); break;
        case 5: rows.model.Select(pick(count + 2) - 1, pick(2)); break;
        case 6: rows.model.Deselect(pick(count + 1)); break;
        case 7: rows.model.Select(pick(count + 1), pick(count + 1), pick(2)); break;
        case 8: if (pick(50) == 0) rows.model.DeselectAll(); break;
        }
        std::vector<int32> expected;
        for (int32 i = 0; i < rows.model.Count(); i++) {
            if (rows.model.At(i)->IsSelected())
                expected.push_back(i);
        }
        // Query a prefix only now and then, so that partly filled caches meet later edits.
        size_t queried = pick(3) == 0 ? expected.size() : std::min<size_t>(expected.size(), pick(3));
        for (size_t i = 0; i < queried; i++)
            ASSERT_EQ(rows.model.CurrentSelection(static_cast<int32>(i)), expected[i]) << "step " << step;
        ASSERT_EQ(rows.model.CountSelected(), static_cast<int32>(expected.size()));
        if (queried == expected.size()) {
            ASSERT_LT(rows.model.CurrentSelection(static_cast<int32>(queried)), 0);
        }
    }
}

TEST(ListModel, EmptiedRowByRowAndFilledAgain)
{
    Rows rows("P Q* R");
    bool changed;
    while (rows.model.Count())
        rows.model.Remove(0, &changed);
    EXPECT_LT(rows.model.CurrentSelection(0), 0);
    rows.Add("S");
    EXPECT_EQ(rows.Show(), "S");
    EXPECT_TRUE(rows.model.Clear() == false);
    EXPECT_EQ(rows.model.Count(), 0);
}

enum Action { Click, Key };
struct InputCase {
    const char* name;
    const char* before;
    Action action;
    int32 row;          // Click: the row; Key: -1
    Step step;
    bool toggle, extend;
    const char* after;
    bool changed;
};

// Each case starts from the list as built, then plays one or two inputs: the first sets the
// anchor and caret by a plain click on row 1 when the case says so in its name.
TEST(ListModel, ClicksAndKeysSelectLikeAList)
{
    const InputCase cases[] = {
        {"click selects one", "P* Q R* S", Click, 2, Step::Up, false, false, "P Q R* S", true},
        {"click below the rows deselects all", "P* Q R* S", Click, 4, Step::Up, false, false, "P Q R S", true},
        {"click above the rows deselects all", "P* Q", Click, -1, Step::Up, false, false, "P Q", true},
        {"ctrl+click adds", "P* Q R S", Click, 2, Step::Up, true, false, "P* Q R* S", true},
        {"ctrl+click removes", "P* Q R* S", Click, 2, Step::Up, true, false, "P* Q R S", true},
        {"shift+click without anchor selects the row", "P Q R S", Click, 2, Step::Up, false, true, "P Q R* S", true},
        {"down without caret selects the first", "P Q R", Key, -1, Step::Down, false, false, "P* Q R", true},
        {"end selects the last", "P* Q R", Key, -1, Step::End, false, false, "P Q R*", true},
        {"home on an empty list", "", Key, -1, Step::Home, false, false, "", false},
    };
    for (const auto& c : cases) {
        Rows rows(c.before);
        int32 caret;
        bool changed = c.action == Click ? rows.model.Click(c.row, true, c.toggle, c.extend)
                                         : rows.model.Key(c.step, 3, true, c.extend, &caret);
        EXPECT_EQ(rows.Show(), c.after) << c.name;
        EXPECT_EQ(changed, c.changed) << c.name;
    }
}

TEST(ListModel, AnchorAndCaretDriveShiftAndArrows)
{
    Rows rows("A B C D E F G H I J");
    int32 caret;
    rows.model.Click(2, true, false, false);
    rows.model.Click(5, true, false, true);                 // shift+click: range from the anchor
    EXPECT_EQ(rows.Show(), "A B C* D* E* F* G H I J");
    rows.model.Click(0, true, false, true);                 // the anchor stays at C
    EXPECT_EQ(rows.Show(), "A* B* C* D E F G H I J");
    rows.model.Click(8, true, true, true);                  // ctrl+shift adds the range
    EXPECT_EQ(rows.Show(), "A* B* C* D* E* F* G* H* I* J");

    rows.model.Click(4, true, false, false);
    rows.model.Key(Step::Down, 3, true, true, &caret);      // shift+down extends
    rows.model.Key(Step::Down, 3, true, true, &caret);
    EXPECT_EQ(rows.Show(), "A B C D E* F* G* H I J");
    EXPECT_EQ(caret, 6);
    rows.model.Key(Step::Up, 3, true, true, &caret);        // and shrinks back towards the anchor
    EXPECT_EQ(rows.Show(), "A B C D E* F* G H I J");
    rows.model.Key(Step::PageDown, 3, true, false, &caret);   // a page from the caret, F
    EXPECT_EQ(rows.Show(), "A B C D E F G H I* J");
    rows.model.Key(Step::PageDown, 3, true, false, &caret);   // clamped at the end
    EXPECT_EQ(rows.Show(), "A B C D E F G H I J*");
    EXPECT_FALSE(rows.model.Key(Step::Down, 3, true, false, &caret));
    rows.model.Key(Step::PageUp, 3, true, false, &caret);
    EXPECT_EQ(rows.Show(), "A B C D E F G* H I J");
    rows.model.Key(Step::Home, 3, true, true, &caret);      // shift+home: from the anchor (G) up
    EXPECT_EQ(rows.Show(), "A* B* C* D* E* F* G* H I J");

    // The caret travels with its item: after G moves to the top, Down goes to what follows it.
    rows.model.Click(6, true, false, false);
    rows.model.Move(6, 0);
    rows.model.Key(Step::Down, 3, true, false, &caret);
    EXPECT_EQ(caret, 1);
    EXPECT_EQ(rows.Show(), "G A* B C D E F H I J");
}

// The selected rows taken out in one pass: the caret and anchor stay with rows that stay, and
// go with rows that go.
TEST(ListModel, TakingTheSelectedOutLeavesTheCaretWithItsRow)
{
    Rows rows("A B C D E F G");
    int32 caret;
    rows.model.Click(5, true, false, false);                // the anchor and caret on F
    rows.model.Click(1, true, true, false);                 // ctrl+click adds B, the caret on B
    rows.model.Click(3, true, true, false);                 // and D
    rows.model.Click(5, true, true, false);                 // F out again: the caret on F
    std::vector<BListItem*> taken;
    ASSERT_TRUE(rows.model.TakeSelected(&taken));
    EXPECT_EQ(rows.Show(), "A C E F G");
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_FALSE(taken[0]->IsSelected() || taken[1]->IsSelected());
    EXPECT_EQ(rows.model.Caret(), 3) << "F stood at 5, with B and D above it";
    rows.model.Key(Step::Down, 3, true, false, &caret);
    EXPECT_EQ(rows.Show(), "A C E F G*");

    rows.model.Click(1, true, false, false);                // C alone, the caret on it: it goes
    ASSERT_TRUE(rows.model.TakeSelected(&taken));
    EXPECT_EQ(rows.Show(), "A E F G");
    EXPECT_EQ(rows.model.Caret(), -1);
    EXPECT_FALSE(rows.model.TakeSelected(&taken)) << "none selected";
    EXPECT_EQ(taken.size(), 3u);
}

// Each run of selected rows moved in one pass ends as one move a row leaves it: order,
// selection, and the caret and anchor with their rows (a Shift+Down extends from the anchor to
// a row past the caret).
TEST(ListModel, SelectedRunsMovedInOnePassAreOneMoveARow)
{
    std::string layout;
    for (int i = 0; i < 700; i++)
        layout += "r" + std::to_string(i) + (i % 5 == 1 || i % 5 == 2 || i % 97 == 0 || i > 696 ? "* " : " ");
    const struct {
        const char* name;
        bool up;
        int32 anchor, caret;   // clicked, then Shift-clicked: both selected, in a run
    } cases[] = {
        {"up", true, 1, 2}, {"down", false, 257, 256}, {"up, caret on a row that moves down", true, 3, 1},
        {"down, at the end", false, 699, 698},
    };
    for (const auto& c : cases) {
        std::string shown[2];
        std::vector<int32> after[2];
        for (int pass = 0; pass < 2; pass++) {
            Rows rows(layout);
            ListModel& model = rows.model;
            model.Click(c.anchor, true, true, false);
            model.Click(c.anchor, true, true, false);
            model.Click(c.caret, true, true, true);
            if (pass == 0) {
                ASSERT_TRUE(model.MoveSelected(c.up)) << c.name;
            } else if (c.up) {
                for (int32 i = 0, at; (at = model.CurrentSelection(i)) >= 0; i++) {
                    if (at > 0 && !model.IsSelected(at - 1))
                        for (int32 end = at; end < model.Count() && model.IsSelected(end); end++)
                            model.Move(end, end - 1);
                    while (model.CurrentSelection(i + 1) >= 0 && model.CurrentSelection(i + 1) <= model.CurrentSelection(i) + 1)
                        i++;
                }
            } else {
                for (int32 at = model.Count() - 1; at >= 0; at--) {
                    if (model.IsSelected(at) && at + 1 < model.Count() && !model.IsSelected(at + 1)) {
                        int32 first = at;
                        while (first > 0 && model.IsSelected(first - 1))
                            first--;
                        for (int32 k = at; k >= first; k--)
                            model.Move(k, k + 1);
                        at = first;
                    }
                }
            }
            int32 caret = -1;
            model.Key(Step::Down, 10, true, true, &caret);
            shown[pass] = rows.Show();
            after[pass] = {caret, model.Caret()};
        }
        EXPECT_EQ(shown[0], shown[1]) << c.name;
        EXPECT_EQ(after[0], after[1]) << c.name;
    }
}

TEST(ListModel, SingleSelectionListKeepsOneRow)
{
    Rows rows("P Q R S");
    int32 caret;
    rows.model.Click(1, false, false, false);
    rows.model.Click(3, false, true, true);
    EXPECT_EQ(rows.Show(), "P Q R S*");
    rows.model.Key(Step::Up, 3, false, true, &caret);
    EXPECT_EQ(rows.Show(), "P Q R* S");
}

TEST(ListModel, SnapshotIsSharedUntilRowsOrSelectionChange)
{
    Rows rows("P Q* R");
    auto first = rows.model.Snapshot();
    ASSERT_EQ(first->Count(), 3);
    EXPECT_EQ(*first->Text(1), "Q");
    EXPECT_TRUE(first->IsSelected(1));
    EXPECT_EQ(first->Text(1).get(), rows.items[1]->DisplayText().get());   // the bytes are shared
    EXPECT_EQ(rows.model.Snapshot(), first);
    rows.model.Select(1, false);            // no change of the set
    EXPECT_EQ(rows.model.Snapshot(), first);
    rows.model.Select(2, true);
    auto second = rows.model.Snapshot();
    EXPECT_NE(second, first);
    EXPECT_TRUE(second->IsSelected(2));
    EXPECT_FALSE(first->IsSelected(2));     // an old snapshot stays as it was
}

} // namespace

namespace {

// A row named by the version a display showed is found where it is now, whatever happened
// since; a row gone since, or a version never published, names nothing.
TEST(ListModel, ARowShownInAnOlderVersionIsFoundWhereItIsNow)
{
    Rows rows("P Q R S T");
    uint64 shown = rows.model.Snapshot()->Version();
    rows.model.Select(4, false);
    rows.model.Snapshot();
    EXPECT_EQ(rows.model.RowNow(shown, 3), 3) << "only the selection changed";
    EXPECT_EQ(rows.model.RowNow(shown, 5), ListModel::kBeyondRows);

    rows.model.Insert(0, rows.Make("N"));
    rows.model.Move(3, 1);   // R moves up: N R P Q S T
    bool selected = false;
    rows.model.Remove(3, &selected);   // Q goes: N R P S T
    for (int i = 0; i < 20; i++) {
        rows.model.Select(i % 5, false);   // later versions push the shown one out of the recent ones
        rows.model.Snapshot();
    }
    EXPECT_EQ(rows.Show(), "N R P S T*");
    EXPECT_EQ(rows.model.RowNow(shown, 0), ListModel::kRowGone) << "a version nobody holds any more names nothing";

    Rows again("P Q R S T");
    auto first = again.model.Snapshot();   // a display showing it holds it
    again.model.Insert(0, again.Make("N"));
    again.model.Move(3, 1);
    again.model.Remove(3, &selected);
    for (int i = 0; i < 20; i++) {
        again.model.Select(i % 5, false);
        again.model.Snapshot();
    }
    EXPECT_EQ(again.model.RowNow(first->Version(), 0), 2) << "P";
    EXPECT_EQ(again.model.RowNow(first->Version(), 2), 1) << "R";
    EXPECT_EQ(again.model.RowNow(first->Version(), 1), ListModel::kRowGone) << "Q is gone";
    EXPECT_EQ(again.model.RowNow(first->Version(), 5), ListModel::kBeyondRows);
    EXPECT_EQ(again.model.RowNow(first->Version() + 1000, 0), ListModel::kRowGone) << "never published";
}

} // namespace

namespace {

// Kept rows put back as they were, with each item's own selected state, the caret and the
// anchor; edits after a put-back leave the kept version as it is.
TEST(ListModel, KeptRowsComeBackWithTheirSelection)
{
    Rows rows("P Q* R S*");
    ListModel::Kept kept = rows.model.Keep();
    const std::string before = rows.Show();
    bool changed = false;
    rows.model.Remove(1, &changed);
    rows.model.Move(0, 2);
    rows.model.Select(0, false);
    rows.Add("T");
    EXPECT_NE(rows.Show(), before);
    EXPECT_TRUE(rows.model.PutBack(kept));
    EXPECT_EQ(rows.Show(), before) << "items' own states follow";
    EXPECT_EQ(rows.Selection(), (std::vector<int32>{1, 3}));
    // Shift+Up goes from the caret and anchor that were kept (S, the last one selected).
    int32 caret = -1;
    rows.model.Key(Step::Up, 1, true, true, &caret);
    EXPECT_EQ(caret, 2);
    EXPECT_EQ(rows.Show(), "P Q R* S*");
    EXPECT_EQ(kept.rows->Count(), 4) << "the kept version is untouched by later edits";
    EXPECT_FALSE(kept.rows->IsSelected(2));
    EXPECT_FALSE(rows.model.PutBack(ListModel::Kept{})) << "nothing kept, nothing put back";
}

// What two versions do not share costs what the edit between them touched: a chunk or so for
// one move, nothing of the rows for a change of the selection, every row for a clear.
TEST(ListModel, VersionsShareWhatAnEditDidNotTouch)
{
    Rows rows("");
    for (int i = 0; i < 20000; i++)
        rows.Add("/music/song" + std::to_string(i));
    const size_t rowBytes = sizeof(void*) * 3;
    struct Case {
        const char* name;
        std::function<void(ListModel&)> edit;
        size_t mostHere, mostLater;
    } cases[] = {
        {"one move", [](ListModel& m) { m.Move(10000, 9999); }, 3000 * rowBytes, 3000 * rowBytes},
        {"one selected", [](ListModel& m) { m.Select(5000, false); }, 8000, 8000},
        {"nothing", [](ListModel&) {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::shared_ptr<const kit::ListStore> before = rows.model.Snapshot();
        c.edit(rows.model);
        std::shared_ptr<const kit::ListStore> after = rows.model.Snapshot();
        kit::ListStore::Unshared unshared = before->UnsharedWith(*after);
        EXPECT_LE(unshared.onlyHere, c.mostHere) << c.name;
        EXPECT_LE(unshared.onlyLater, c.mostLater) << c.name;
        EXPECT_GE(unshared.onlyHere, c.mostHere > 0 ? 1u : 0u) << c.name;
    }
    std::shared_ptr<const kit::ListStore> full = rows.model.Snapshot();
    rows.model.Clear();
    kit::ListStore::Unshared cleared = full->UnsharedWith(*rows.model.Snapshot());
    EXPECT_GE(cleared.onlyHere, 20000 * rowBytes);
    EXPECT_LE(cleared.onlyLater, 1000u);
}

} // namespace

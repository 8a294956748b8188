// BListView and BScrollView as the application uses them: the list's operations and its hook,
// then selection by mouse and keys through a real window on the headless display.
#include "ListView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "HeadlessTestSupport.h"
#include "ScrollView.h"
#include "StringItem.h"
#include "Window.h"

namespace {

// A list that counts its hook's calls and records what its MouseDown saw on entry.
class CountingList : public BListView {
public:
    explicit CountingList(BRect frame = BRect(10, 10, 426, 182))
        : BListView(frame, "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS)
    {
    }
    void SelectionChanged() override { changes++; }

    std::vector<int32> Selection() const
    {
        std::vector<int32> selection;
        for (int32 i = 0, index; (index = CurrentSelection(i)) >= 0; i++)
            selection.push_back(index);
        return selection;
    }

    // The secondary button alone is this subclass's own (a context menu would open here); the
    // base class sees every other press.
    void MouseDown(BPoint where) override
    {
        BPoint point;
        uint32 buttons = 0;
        GetMouse(&point, &buttons, true);
        presses.push_back(Press{buttons, Selection()});
        if (buttons == B_SECONDARY_MOUSE_BUTTON)
            return;
        BListView::MouseDown(where);
    }

    struct Press {
        uint32 buttons;
        std::vector<int32> selectionOnEntry;
    };
    int changes = 0;
    std::vector<Press> presses;
};

// Items for a list from "P Q* R": one word a row, '*' for selected. Owned here, since a list
// never deletes its items.
struct Items {
    BStringItem* Make(const std::string& text)
    {
        items.push_back(std::make_unique<BStringItem>(text.c_str()));
        return items.back().get();
    }
    void Fill(BListView& list, const std::string& layout)
    {
        std::istringstream words(layout);
        for (std::string word; words >> word;) {
            bool selected = word.back() == '*';
            if (selected)
                word.pop_back();
            list.AddItem(Make(word));
            if (selected)
                list.Select(list.CountItems() - 1, true);
        }
    }
    static std::string Show(const BListView& list)
    {
        std::string shown;
        for (int32 i = 0; i < list.CountItems(); i++) {
            auto* item = static_cast<BStringItem*>(list.ItemAt(i));
            shown += (i ? " " : "") + std::string(item->Text()) + (item->IsSelected() ? "*" : "");
        }
        return shown;
    }
    std::vector<std::unique_ptr<BStringItem>> items;
};

struct OperationCase {
    const char* name;
    const char* before;
    std::function<void(BListView&, Items&)> operation;
    const char* after;
    int changes;        // calls of SelectionChanged
};

TEST(ListView, OperationsAndTheSelectionHook)
{
    using L = BListView;
    using I = Items;
    const OperationCase cases[] = {
        {"move to a neighbour below", "P Q* R S", [](L& l, I&) { l.MoveItem(1, 2); }, "P R Q* S", 0},
        {"move to a neighbour above", "P Q R* S", [](L& l, I&) { l.MoveItem(2, 1); }, "P R* Q S", 0},
        {"move far down", "P* Q R S T*", [](L& l, I&) { l.MoveItem(0, 4); }, "Q R S T* P*", 0},
        {"move far up", "P Q R* S T", [](L& l, I&) { l.MoveItem(4, 1); }, "P T Q R* S", 0},
        {"move to the same index", "P Q* R", [](L& l, I&) { EXPECT_TRUE(l.MoveItem(1, 1)); }, "P Q* R", 0},
        {"move outside", "P Q* R", [](L& l, I&) { EXPECT_FALSE(l.MoveItem(0, 3)); }, "P Q* R", 0},
        {"swap", "P Q* R", [](L& l, I&) { l.SwapItems(0, 1); }, "Q* P R", 0},
        {"select one", "P* Q R*", [](L& l, I&) { l.Select(1); }, "P Q* R", 1},
        {"select the only selected one", "P Q* R", [](L& l, I&) { l.Select(1); }, "P Q* R", 0},
        {"select outside the list", "P Q* R", [](L& l, I&) { l.Select(3); l.Select(-1, true); }, "P Q* R", 0},
        {"extend", "P Q* R", [](L& l, I&) { l.Select(2, true); }, "P Q* R*", 1},
        {"extend by a selected one", "P Q* R", [](L& l, I&) { l.Select(1, true); }, "P Q* R", 0},
        {"select a range", "P* Q R S", [](L& l, I&) { l.Select(1, 2); }, "P Q* R* S", 1},
        {"deselect", "P Q* R", [](L& l, I&) { EXPECT_TRUE(l.Deselect(1)); }, "P Q R", 1},
        {"deselect an unselected one", "P Q* R", [](L& l, I&) { EXPECT_FALSE(l.Deselect(0)); }, "P Q* R", 0},
        {"deselect all", "P* Q R*", [](L& l, I&) { l.DeselectAll(); }, "P Q R", 1},
        {"deselect all with none", "P Q R", [](L& l, I&) { l.DeselectAll(); }, "P Q R", 0},
        {"remove a selected one", "P Q* R", [](L& l, I& i) {
             BListItem* q = l.RemoveItem(1);
             EXPECT_EQ(q, i.items[1].get());
             EXPECT_FALSE(q->IsSelected());
         }, "P R", 1},
        {"remove an unselected one", "P Q* R", [](L& l, I& i) { EXPECT_TRUE(l.RemoveItem(i.items[2].get())); }, "P Q*", 0},
        {"remove a selected one by pointer", "P Q* R", [](L& l, I& i) { EXPECT_TRUE(l.RemoveItem(i.items[1].get())); }, "P R", 1},
        {"remove outside the list", "P Q* R", [](L& l, I& i) {
             EXPECT_EQ(l.RemoveItem(3), nullptr);
             EXPECT_FALSE(l.RemoveItem(i.Make("x")));
         }, "P Q* R", 0},
        {"add", "P Q*", [](L& l, I& i) { l.AddItem(i.Make("R")); l.AddItem(i.Make("O"), 0); }, "O P Q* R", 0},
        {"add outside", "P", [](L& l, I& i) { EXPECT_FALSE(l.AddItem(i.Make("x"), 2)); }, "P", 0},
        {"empty with a selection", "P Q* R", [](L& l, I&) { l.MakeEmpty(); }, "", 1},
        {"empty with none", "P Q R", [](L& l, I&) { l.MakeEmpty(); }, "", 0},
    };
    for (const auto& c : cases) {
        Items items;
        CountingList list;
        items.Fill(list, c.before);
        list.changes = 0;
        c.operation(list, items);
        EXPECT_EQ(Items::Show(list), c.after) << c.name;
        EXPECT_EQ(list.changes, c.changes) << c.name;
    }
}

int by_text(const void* a, const void* b)
{
    return std::strcmp((*static_cast<BStringItem* const*>(a))->Text(), (*static_cast<BStringItem* const*>(b))->Text());
}

TEST(ListView, CurrentSelectionCountsInListOrderAndSortKeepsTheSelection)
{
    Items items;
    CountingList list;
    items.Fill(list, "d b e a c");
    list.Select(4, true);
    list.Select(1, true);
    list.Select(3, true);
    EXPECT_EQ(list.Selection(), (std::vector<int32>{1, 3, 4}));
    EXPECT_LT(list.CurrentSelection(3), 0);
    EXPECT_LT(list.CurrentSelection(-1), 0);

    list.changes = 0;
    list.SortItems(by_text);
    EXPECT_EQ(Items::Show(list), "a* b* c* d e");
    EXPECT_EQ(list.changes, 0);
}

int by_first_byte(const void* a, const void* b)
{
    return static_cast<unsigned char>((*static_cast<BStringItem* const*>(a))->Text()[0]) -
        static_cast<unsigned char>((*static_cast<BStringItem* const*>(b))->Text()[0]);
}

// A comparison that finds many rows equal, on lists as long as a run sorted whole, one row either
// side of it and of twice it, and many runs merged: the order std::stable_sort gives.
TEST(ListView, SortItemsIsStableOnListsOfAnyLength)
{
    std::mt19937 random(3);
    for (int32 count : {0, 1, 2, 15, 16, 17, 31, 32, 33, 1000, 3001}) {
        std::vector<std::unique_ptr<BStringItem>> items;
        BListView list(BRect(0, 0, 100, 100), "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL);
        std::vector<BStringItem*> expected;
        for (int32 i = 0; i < count; i++) {
            const std::string text = std::string(1, "abc\xff"[random() % 4]) + std::to_string(i);
            items.push_back(std::make_unique<BStringItem>(text.c_str()));
            list.AddItem(items.back().get());
            expected.push_back(items.back().get());
        }
        std::stable_sort(expected.begin(), expected.end(),
            [](const BStringItem* a, const BStringItem* b) { return by_first_byte(&a, &b) < 0; });
        list.SortItems(by_first_byte);
        ASSERT_EQ(list.CountItems(), count);
        for (int32 i = 0; i < count; i++)
            ASSERT_EQ(list.ItemAt(i), expected[static_cast<size_t>(i)]) << count << " rows, at " << i;
    }
}

// A new order for every row at once takes the selection and the caret with their rows; a list
// that is not an order of the rows leaves them as they were.
TEST(ListView, ReorderItemsMovesEveryRowWithItsStateOrNothing)
{
    Items items;
    CountingList list;
    items.Fill(list, "a b c d e");
    list.Select(1);
    list.Select(3, true);
    EXPECT_TRUE(list.ReorderItems({4, 3, 2, 1, 0}));
    EXPECT_EQ(Items::Show(list), "e d* c b* a");
    EXPECT_EQ(list.Selection(), (std::vector<int32>{1, 3}));

    const std::vector<int32> wrong[] = {{0, 1, 2, 3}, {0, 1, 2, 3, 3}, {0, 1, 2, 3, 5}, {-1, 1, 2, 3, 4}, {}};
    for (const std::vector<int32>& order : wrong) {
        EXPECT_FALSE(list.ReorderItems(order)) << order.size();
        EXPECT_EQ(Items::Show(list), "e d* c b* a") << order.size();
    }
}

// Keeping some items takes the others out, deselected, in one step; the kept ones keep their
// states in their new places.
TEST(ListView, KeepItemsTakesTheOthersOutDeselected)
{
    Items items;
    CountingList list;
    items.Fill(list, "a b* c d* e");
    BListItem* b = list.ItemAt(1);
    list.changes = 0;
    EXPECT_TRUE(list.KeepItems({4, 3, 0}));
    EXPECT_EQ(Items::Show(list), "e d* a");
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(list.Selection(), (std::vector<int32>{1}));
    EXPECT_EQ(list.changes, 1) << "a selected item went";

    EXPECT_FALSE(list.KeepItems({0, 0}));
    EXPECT_FALSE(list.KeepItems({3}));
    EXPECT_EQ(Items::Show(list), "e d* a");
    EXPECT_TRUE(list.KeepItems({}));
    EXPECT_EQ(Items::Show(list), "");
}

// The items taken out come back in list order, deselected, whether all, none or some of them
// were selected, and whatever was selected first.
TEST(ListView, ItemsTakenOutComeBackInOrderDeselected)
{
    struct Case {
        const char* name;
        const char* before;
        std::function<std::vector<BListItem*>(BListView&)> take;
        const char* left;
        const char* taken;
        int changes;
    };
    auto keep = [](std::vector<int32> order) {
        return [order](BListView& list) {
            std::vector<BListItem*> taken;
            EXPECT_TRUE(list.KeepItems(order, &taken));
            return taken;
        };
    };
    auto takeAll = [](BListView& list) { return list.TakeAllItems(); };
    const Case cases[] = {
        {"keep some", "a b* c d* e", keep({4, 0}), "e a", "b c d", 1},
        {"keep none of the selected", "a* b* c", keep({2}), "c", "a b", 1},
        {"selected, then not, then selected", "a* b c* d", keep({3}), "d", "a b c", 1},
        {"none selected taken", "a b c*", keep({2}), "c*", "a b", 0},
        {"keep all", "a b*", keep({0, 1}), "a b*", "", 0},
        {"take all", "a b* c", takeAll, "", "a b c", 1},
        {"take all, none selected", "a b", takeAll, "", "a b", 0},
        {"take all of none", "", takeAll, "", "", 0},
    };
    for (const Case& c : cases) {
        Items items;
        CountingList list;
        items.Fill(list, c.before);
        list.changes = 0;
        std::string taken;
        for (BListItem* item : c.take(list))
            taken += (taken.empty() ? "" : " ") + std::string(static_cast<BStringItem*>(item)->Text()) + (item->IsSelected() ? "*" : "");
        EXPECT_EQ(Items::Show(list), c.left) << c.name;
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(list.changes, c.changes) << c.name;
    }
}

size_t from_dot(const char* text, size_t length)
{
    const void* dot = std::memchr(text, '.', length);
    return dot != nullptr ? static_cast<size_t>(static_cast<const char*>(dot) - text) : 0;
}

TEST(ListView, SortItemsByKeyIsStableAndKeepsTheSelection)
{
    Items items;
    CountingList list;
    items.Fill(list, "b.z a.y c.z d.a x");
    list.Select(2, true);
    list.SortItemsByKey(from_dot);
    EXPECT_EQ(Items::Show(list), "d.a a.y b.z c.z* x");
}

size_t whole_text(const char*, size_t)
{
    return 0;
}

// Keys that share a long start and then differ, or end, on either side of the bytes a sort
// compares as numbers, and many drawn at random from three bytes: the order strcmp gives, equal
// keys in the order they were in.
TEST(ListView, SortItemsByKeyOrdersAsStrcmpDoes)
{
    std::vector<std::string> keys = {"", "a", "abcdefg", "abcdefgh", "abcdefgh\x80", "abcdefghi", "abcdefghijklmno",
        "abcdefghijklmnop", "abcdefghijklmnopq", "abcdefghijklmnopr", "abcdefghijklmnop\xff", "abcdefghijklmnopqrstuvwxyz1",
        "abcdefghijklmnopqrstuvwxyz0", "abcdefghijklmnopq", "b", "abcdefgh"};
    std::mt19937 random(7);
    for (int i = 0; i < 3000; i++) {
        std::string key;
        for (size_t length = random() % 40; key.size() < length;)
            key += "ab\xff"[random() % 3];
        keys.push_back(key);
    }
    std::vector<std::unique_ptr<BStringItem>> items;
    BListView list(BRect(0, 0, 100, 100), "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL);
    for (const std::string& key : keys) {
        items.push_back(std::make_unique<BStringItem>(("/music/library/" + key).c_str()));
        list.AddItem(items.back().get());
    }
    std::vector<BStringItem*> expected;
    for (const auto& item : items)
        expected.push_back(item.get());
    std::stable_sort(expected.begin(), expected.end(), [](const BStringItem* a, const BStringItem* b) { return std::strcmp(a->Text(), b->Text()) < 0; });
    list.SortItemsByKey(whole_text);
    for (int32 i = 0; i < list.CountItems(); i++)
        ASSERT_EQ(list.ItemAt(i), expected[static_cast<size_t>(i)]) << i << ": " << expected[static_cast<size_t>(i)]->Text();
}

size_t from_last_slash(const char* text, size_t length)
{
    const void* slash = memrchr(text, '/', length);
    return slash != nullptr ? static_cast<size_t>(static_cast<const char*>(slash) - text) : 0;
}

// Keys grouped as a library's paths are: runs that share far more than sixteen bytes past starts
// that differ early (a copy of the library below a folder of its own), runs longer and shorter
// than sixteen rows, keys that end at, just before and just after the sixteenth byte past what
// their run shares, bytes above 0x7f, and many equal keys: the order strcmp gives, equal keys in
// the order they were in, for the whole paths and then for their file names.
TEST(ListView, SortItemsByKeyOrdersRunsWithLongSharedStartsAsStrcmpDoes)
{
    const std::vector<std::string> tops = {"/music/", "/copy1/music/", "/music/library/with/a/long/shared/start/"};
    const std::vector<std::string> folders = {"Artist 0103 Rain/", "Artist 0103 Rain/1981 - Wild Heart/", "Artist 0104/", "A/",
        "Artist 0103 Rain/1981 - Wild Heart\xc3\xa9/"};
    const std::vector<std::string> names = {"", "0", "07 Light Home", "02 Sea Days", "0123456789abcde", "0123456789abcdef",
        "0123456789abcdefg", "0123456789abcdef0123456789abcdef", "\xff", "07 Light Home\x80"};
    std::mt19937 random(11);
    std::vector<std::string> keys;
    for (int i = 0; i < 4000; i++) {
        std::string key = tops[random() % tops.size()] + folders[random() % folders.size()] + names[random() % names.size()];
        if (random() % 4 == 0)
            key += "ab\xff"[random() % 3];
        keys.push_back(key);
    }
    std::vector<std::unique_ptr<BStringItem>> items;
    BListView list(BRect(0, 0, 100, 100), "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL);
    for (const std::string& key : keys) {
        items.push_back(std::make_unique<BStringItem>(key.c_str()));
        list.AddItem(items.back().get());
    }
    for (auto keyStart : {whole_text, from_last_slash}) {
        std::vector<BStringItem*> expected;
        for (int32 i = 0; i < list.CountItems(); i++)
            expected.push_back(static_cast<BStringItem*>(list.ItemAt(i)));
        std::stable_sort(expected.begin(), expected.end(), [keyStart](const BStringItem* a, const BStringItem* b) {
            return std::strcmp(a->Text() + keyStart(a->Text(), a->TextLength()), b->Text() + keyStart(b->Text(), b->TextLength())) < 0;
        });
        list.SortItemsByKey(keyStart);
        for (int32 i = 0; i < list.CountItems(); i++)
            ASSERT_EQ(list.ItemAt(i), expected[static_cast<size_t>(i)]) << i << ": " << expected[static_cast<size_t>(i)]->Text();
    }
}

TEST(ScrollView, FrameAroundItsTargetWhichFollowsAllSides)
{
    struct Case {
        bool horizontal, vertical;
        border_style border;
        BRect frame;
        BPoint targetAt;
    };
    const Case cases[] = {
        {false, true, B_FANCY_BORDER, BRect(8, 8, 442, 184), BPoint(2, 2)},
        {true, true, B_FANCY_BORDER, BRect(8, 8, 442, 198), BPoint(2, 2)},
        {false, false, B_PLAIN_BORDER, BRect(9, 9, 427, 183), BPoint(1, 1)},
        {false, true, B_NO_BORDER, BRect(10, 10, 440, 182), BPoint(0, 0)},
    };
    for (const auto& c : cases) {
        auto* list = new BListView(BRect(10, 10, 426, 182), "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_NONE);
        BView background(BRect(0, 0, 449, 249), "background", B_FOLLOW_ALL, 0);
        auto* scroll = new BScrollView("ScrollBoy", list, B_FOLLOW_ALL, 0, c.horizontal, c.vertical, c.border);
        background.AddChild(scroll);
        EXPECT_EQ(scroll->Frame(), c.frame) << c.border;
        EXPECT_EQ(list->Frame().LeftTop(), c.targetAt) << c.border;
        EXPECT_EQ(list->Frame().Width(), 416) << c.border;
        EXPECT_EQ(list->Parent(), scroll);

        background.ResizeBy(100, 50);
        EXPECT_EQ(scroll->Frame(), BRect(c.frame.left, c.frame.top, c.frame.right + 100, c.frame.bottom + 50)) << c.border;
        EXPECT_EQ(list->Frame(), BRect(c.targetAt.x, c.targetAt.y, c.targetAt.x + 516, c.targetAt.y + 222)) << c.border;
    }
}

// A window with a list of 30 rows in a scroll view, on a headless display whose rows are 20
// high, so that the list's 173 pixels hold a page of 8 rows.
class ListWindowTest : public ts_test::HeadlessTest {
protected:
    void SetUp() override
    {
        kit::Metrics metrics;
        metrics.listRowHeight = 20;
        fDisplay.SetMetrics(metrics);
        fWindow = new BWindow(BRect(100, 100, 549, 349), "Lists", B_TITLED_WINDOW, 0);
        fList = new CountingList();
        fWindow->AddChild(new BScrollView("scroll", fList, B_FOLLOW_ALL, 0, false, true));
        fList->MakeFocus(true);
        std::string rows;
        for (int i = 0; i < 30; i++)
            rows += "r" + std::to_string(i) + " ";
        fItems.Fill(*fList, rows);
        fWindow->Show();
        fWindowToken = fDisplay.FindWindow("Lists");
        ASSERT_NE(fWindowToken, 0);
        fListToken = fDisplay.FindView(fWindowToken, kit::ViewKind::ListView);
        ASSERT_NE(fListToken, 0);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindowToken));
    }
    void TearDown() override { QuitAndWait(fWindow); }

    // Reads the list on the test's thread, with the window locked as the kit requires.
    template <typename Read>
    auto Locked(Read read)
    {
        fWindow->Lock();
        auto value = read();
        fWindow->Unlock();
        return value;
    }
    void Idle() { ASSERT_TRUE(fDisplay.WaitIdle(fWindowToken)); }
    kit::ViewState ListView() { return fDisplay.View(fWindowToken, fListToken).value_or(kit::ViewState()); }

    BWindow* fWindow = nullptr;
    CountingList* fList = nullptr;
    Items fItems;
    int32 fWindowToken = 0;
    int32 fListToken = 0;
};

std::vector<int32> span(int32 from, int32 to)
{
    std::vector<int32> rows;
    for (int32 i = from; i <= to; i++)
        rows.push_back(i);
    return rows;
}

TEST_F(ListWindowTest, MouseAndKeysSelectAsInAnyList)
{
    struct Step {
        const char* name;
        int32 row;          // a click on this row; -1: a key
        std::string key;
        uint32 modifiers;
        std::vector<int32> selection;
        bool changed;
    };
    const std::string down(1, B_DOWN_ARROW), up(1, B_UP_ARROW);
    const Step steps[] = {
        {"click", 2, "", 0, {2}, true},
        {"ctrl+click adds", 5, "", B_COMMAND_KEY, {2, 5}, true},
        {"ctrl+click takes away", 2, "", B_COMMAND_KEY, {5}, true},
        {"shift+click: from the anchor", 8, "", B_SHIFT_KEY, span(2, 8), true},
        {"down from the caret", -1, down, 0, {9}, true},
        {"shift+down", -1, down, B_SHIFT_KEY, {9, 10}, true},
        {"shift+down again", -1, down, B_SHIFT_KEY, {9, 10, 11}, true},
        {"shift+up", -1, up, B_SHIFT_KEY, {9, 10}, true},
        {"page down: 8 rows", -1, std::string(1, B_PAGE_DOWN), 0, {18}, true},
        {"shift+page up", -1, std::string(1, B_PAGE_UP), B_SHIFT_KEY, span(10, 18), true},
        {"end", -1, std::string(1, B_END), 0, {29}, true},
        {"page up", -1, std::string(1, B_PAGE_UP), 0, {21}, true},
        {"home", -1, std::string(1, B_HOME), 0, {0}, true},
        {"up at the top", -1, up, 0, {0}, false},
        {"click below the last row", 30, "", 0, {}, true},
        {"and again", 31, "", 0, {}, false},
    };
    for (const auto& step : steps) {
        int before = Locked([&] { return fList->changes; });
        if (step.row >= 0) {
            BPoint where(40, step.row * 20.0f + 10);
            ASSERT_EQ(fDisplay.MouseDown(fWindowToken, fListToken, where, B_PRIMARY_MOUSE_BUTTON, step.modifiers), B_OK);
        } else {
            ASSERT_EQ(fDisplay.KeyDown(fWindowToken, step.key, step.modifiers), B_OK);
        }
        Idle();
        EXPECT_EQ(Locked([&] { return fList->Selection(); }), step.selection) << step.name;
        EXPECT_EQ(fDisplay.ListSelection(fWindowToken, fListToken), step.selection) << step.name;
        EXPECT_EQ(Locked([&] { return fList->changes; }) - before, step.changed ? 1 : 0) << step.name;
    }
    // The keys asked the display to keep the caret in view: Home's row last.
    EXPECT_EQ(ListView().list.scrollToRow, 0);
}

TEST_F(ListWindowTest, SecondaryPressReachesTheSubclassBeforeAnySelectionChange)
{
    ASSERT_EQ(fDisplay.ClickRow(fWindowToken, fListToken, 1), B_OK);
    ASSERT_EQ(fDisplay.ClickRow(fWindowToken, fListToken, 3, B_SECONDARY_MOUSE_BUTTON), B_OK);
    Idle();
    EXPECT_EQ(fDisplay.ListSelection(fWindowToken, fListToken), std::vector<int32>{1});
    ASSERT_EQ(fDisplay.ClickRow(fWindowToken, fListToken, 3, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON), B_OK);
    Idle();
    EXPECT_EQ(fDisplay.ListSelection(fWindowToken, fListToken), std::vector<int32>{3});

    auto presses = Locked([&] { return fList->presses; });
    ASSERT_EQ(presses.size(), 3u);
    EXPECT_EQ(presses[1].buttons, static_cast<uint32>(B_SECONDARY_MOUSE_BUTTON));
    EXPECT_EQ(presses[1].selectionOnEntry, std::vector<int32>{1});
    EXPECT_EQ(presses[2].buttons, static_cast<uint32>(B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON));
    EXPECT_EQ(presses[2].selectionOnEntry, std::vector<int32>{1});
    EXPECT_EQ(Locked([&] { return fList->changes; }), 2);
}

// The list changes between what the display showed and the press arriving: the press acts on
// the row the person saw, and a press on a row removed since does nothing.
TEST_F(ListWindowTest, APressActsOnTheRowThePersonSawEvenAfterTheListChanged)
{
    fDisplay.HoldDrawing(true);   // the screen goes on showing r0 .. r29
    Locked([&] {
        fList->AddItem(fItems.Make("new"), 0);
        fList->MoveItem(20, 1);   // r19 moves above the rest: r3 is now at 5
        return 0;
    });
    auto pressed = [&](size_t count) {
        return ts_test::eventually([&] { return Locked([&] { return fList->presses.size(); }) >= count; });
    };
    ASSERT_EQ(fDisplay.ClickRow(fWindowToken, fListToken, 3), B_OK);
    ASSERT_TRUE(pressed(1));
    EXPECT_EQ(Locked([&] { return fList->Selection(); }), std::vector<int32>{5});
    EXPECT_EQ(Locked([&] { return std::string(static_cast<BStringItem*>(fList->ItemAt(5))->Text()); }), "r3");

    Locked([&] { return fList->RemoveItem(static_cast<int32>(9)); });   // r7
    int32 changes = Locked([&] { return fList->changes; });
    ASSERT_EQ(fDisplay.ClickRow(fWindowToken, fListToken, 7), B_OK);
    ASSERT_TRUE(pressed(2));
    EXPECT_EQ(Locked([&] { return fList->Selection(); }), std::vector<int32>{5}) << "a row that is gone takes no press";
    EXPECT_EQ(Locked([&] { return fList->changes; }), changes);

    fDisplay.HoldDrawing(false);
    Idle();
    EXPECT_EQ(fDisplay.ListSelection(fWindowToken, fListToken), std::vector<int32>{5});
    EXPECT_EQ(fDisplay.ListRows(fWindowToken, fListToken)[5], "r3");
    // Once the display shows the list as it is, a press on row 7 is a press on what is there.
    ASSERT_EQ(fDisplay.ClickRow(fWindowToken, fListToken, 7), B_OK);
    Idle();
    EXPECT_EQ(fDisplay.ListSelection(fWindowToken, fListToken), std::vector<int32>{7});
}

TEST_F(ListWindowTest, ScrollRequestsReachTheDisplayAndRowsAreRebuiltOnlyAfterAChange)
{
    Locked([&] {
        fList->Select(20);
        fList->ScrollToSelection();
        return 0;
    });
    kit::ViewState first = ListView();
    EXPECT_EQ(first.list.scrollToRow, 20);
    ASSERT_TRUE(first.list.rows);
    EXPECT_EQ(first.list.rows->Count(), 30);
    EXPECT_EQ(*first.list.rows->Text(20), "r20");

    // The same request again is seen as a new one; the rows did not change, so they are shared.
    Locked([&] {
        fList->ScrollToSelection();
        return 0;
    });
    kit::ViewState second = ListView();
    EXPECT_GT(second.list.scrollSerial, first.list.scrollSerial);
    EXPECT_EQ(second.list.rows, first.list.rows);

    // With nothing selected there is nothing to scroll to.
    Locked([&] {
        fList->DeselectAll();
        fList->ScrollToSelection();
        return 0;
    });
    kit::ViewState third = ListView();
    EXPECT_EQ(third.list.scrollSerial, second.list.scrollSerial);
    EXPECT_NE(third.list.rows, first.list.rows);
    EXPECT_FALSE(third.list.rows->IsSelected(20));
}

} // namespace

// BListView at 10,000 and 100,000 items: the walks and edits the song list's commands make
// (selection walk, Move Up and Down, Remove, Clear All, random moves, sorting, beside a plain
// sort of the same paths) and what a frame reads; and at 1,000 and 300,000 items what one
// input costs up to the view's state the window hands the display.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "AppDefs.h"
#include "Display.h"
#include "Growth.h"
#include "ListRows.h"
#include "ListView.h"
#include "StringItem.h"
#include "WindowMailbox.h"

namespace {

constexpr int64_t kBaseline = 10000;
constexpr int64_t kFull = 100000;
// The lists the costs of one input are compared at: a short one and a very long one.
constexpr int64_t kSmallList = 1000;
constexpr int64_t kLongList = 300000;

// Paths like a music folder's, made in order as adding songs makes them; the list never owns
// them. Shuffled() fills the list in a random order instead, as a sort meets it.
struct Songs {
    explicit Songs(int64_t count)
    {
        char path[64];
        for (int64_t i = 0; i < count; i++) {
            std::snprintf(path, sizeof path, "/home/user/Music/Artist %03lld/Song %06lld.mp3",
                static_cast<long long>(i % 997), static_cast<long long>(i));
            items.push_back(std::make_unique<BStringItem>(path));
            shuffled.push_back(items.back().get());
        }
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1));
    }
    // Fills the list anew; every other item selected when asked, the first one not.
    void Fill(BListView& list, bool selectEveryOther, bool inShuffledOrder = false) const
    {
        list.MakeEmpty();
        for (size_t i = 0; i < items.size(); i++)
            list.AddItem(inShuffledOrder ? shuffled[i] : items[i].get());
        if (!selectEveryOther)
            return;
        for (int32 i = 1; i < list.CountItems(); i += 2)
            list.Select(i, true);
    }
    std::vector<std::unique_ptr<BStringItem>> items;
    std::vector<BStringItem*> shuffled;
};

BListView make_list()
{
    return BListView(BRect(10, 10, 426, 182), "list", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL);
}

int by_path(const void* a, const void* b)
{
    return std::strcmp((*static_cast<BStringItem* const*>(a))->Text(), (*static_cast<BStringItem* const*>(b))->Text());
}

void CurrentSelectionWalk(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    songs.Fill(list, true);
    for (auto _ : state) {
        start_cold(state, [&] { list.SwapItems(0, 1); });   // forgets every cached selection
        int32 i = 0;
        while (list.CurrentSelection(i) >= 0)
            i++;
        benchmark::DoNotOptimize(i);
    }
}

// Move Up then Move Down over every other item, as the list commands walk them.
void MoveNeighbours(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    songs.Fill(list, true);
    for (auto _ : state) {
        start_cold(state);
        for (int32 i = 0, a; (a = list.CurrentSelection(i)) > 0; i++)
            list.MoveItem(a, a - 1);
        int32 selected = 0;
        while (list.CurrentSelection(selected) >= 0)
            selected++;
        for (int32 k = selected - 1; k >= 0; k--) {
            int32 a = list.CurrentSelection(k);
            if (a < list.CountItems() - (selected - k))
                list.MoveItem(a, a + 1);
        }
    }
}

void RemoveSelected(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    for (auto _ : state) {
        start_cold(state, [&] { songs.Fill(list, true); });
        for (int32 a; (a = list.CurrentSelection(0)) >= 0;)
            list.RemoveItem(a);
    }
}

void ClearAll(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    for (auto _ : state) {
        start_cold(state, [&] { songs.Fill(list, false); });
        while (list.CountItems() > 0)
            list.RemoveItem(static_cast<int32>(0));
    }
}

// Randomize: every row moved once to a random place, as the song list shuffles.
void RandomMoves(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    std::mt19937 random(3);
    for (auto _ : state) {
        start_cold(state, [&] { songs.Fill(list, true); });
        int32 count = list.CountItems();
        for (int32 i = 0; i < count; i++)
            list.MoveItem(static_cast<int32>(random() % count), static_cast<int32>(random() % count));
    }
}

// The yardstick the list's commands are held to: sorting the same paths as plain strings.
void SortPaths(benchmark::State& state)
{
    Songs songs(state.range(0));
    std::vector<std::string> paths;
    for (auto _ : state) {
        start_cold(state, [&] {
            paths.clear();
            for (BStringItem* item : songs.shuffled)
                paths.emplace_back(item->Text());
        });
        std::sort(paths.begin(), paths.end());
    }
}

void Sort(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    for (auto _ : state) {
        start_cold(state, [&] { songs.Fill(list, true, true); });
        list.SortItems(by_path);
    }
}

// One change of the selection, then the display's copy of the rows: once per flush.
void SnapshotAfterChange(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    songs.Fill(list, true);
    kit::ViewState view;
    for (auto _ : state) {
        start_cold(state);
        list.Select(0, true);
        list.Deselect(0);
        list.GetViewState(&view);
        benchmark::DoNotOptimize(view.list.rows.get());
    }
}

// What one input costs at the end of a long list, up to the display's side: the change, the
// view's state handed to the window's mailbox as a flush does, and the display taking it. Each
// iteration alternates between two rows.
template <typename Change>
void FlushAfter(benchmark::State& state, Change change)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    songs.Fill(list, false);
    int32 last = list.CountItems() - 1;
    list.Select(last);
    kit::WindowMailbox mailbox(1);
    bool up = true;
    for (auto _ : state) {
        change(list, last, up);
        up = !up;
        std::vector<kit::ViewState> views(1);
        list.GetViewState(&views.front());
        mailbox.Post(nullptr, {}, std::move(views), nullptr);
        kit::WindowChanges taken = mailbox.Take();
        benchmark::DoNotOptimize(taken.views.front().list.rows);
    }
}

// A key press: the caret steps between the last two rows.
void KeyAtEnd(benchmark::State& state)
{
    FlushAfter(state, [](BListView& list, int32, bool up) {
        char key = up ? B_UP_ARROW : B_DOWN_ARROW;
        list.KeyDown(&key, 1);
    });
}

// The program selects one of the last two rows.
void SelectAtEnd(benchmark::State& state)
{
    FlushAfter(state, [](BListView& list, int32 last, bool up) { list.Select(up ? last - 1 : last); });
}

// One row's edit: the last row moved up a place and back down.
void EditAtEnd(benchmark::State& state)
{
    FlushAfter(state, [](BListView& list, int32 last, bool up) {
        if (up)
            list.MoveItem(last, last - 1);
        else
            list.MoveItem(last - 1, last);
    });
}

// A frame of a list scrolled to its middle: the rows the painter reads, whatever the length.
void Frame(benchmark::State& state)
{
    Songs songs(state.range(0));
    BListView list = make_list();
    songs.Fill(list, true);
    kit::ViewState view;
    list.GetViewState(&view);
    float rowHeight = kit::current_metrics().listRowHeight;
    float top = static_cast<float>(state.range(0) / 2) * rowHeight;
    float height = list.Bounds().Height() + 1;
    int64_t rowsRead = 0, frames = 0;
    for (auto _ : state) {
        list.GetViewState(&view);
        kit::for_each_visible_row(*view.list.rows, top, height, rowHeight, [&](int32, const kit::ListRow& row) {
            benchmark::DoNotOptimize(row.text.size());
            rowsRead++;
        });
        frames++;
    }
    state.counters["rows_per_frame"] = static_cast<double>(rowsRead) / static_cast<double>(frames);
}

} // namespace

void register_list_view_benchmarks()
{
    register_growth("CurrentSelectionWalk", CurrentSelectionWalk, Growth::Linear, Caches::Cold, kBaseline, kFull);
    register_growth("MoveNeighbours", MoveNeighbours, Growth::Linear, Caches::Cold, kBaseline, kFull);
    register_growth("RemoveSelected", RemoveSelected, Growth::Linear, Caches::Cold, kBaseline, kFull);
    register_growth("ClearAll", ClearAll, Growth::Linear, Caches::Cold, kBaseline, kFull);
    register_growth("RandomMoves", RandomMoves, Growth::Linear, Caches::Cold, kBaseline, kFull);
    register_growth("SortPaths", SortPaths, Growth::NLogN, Caches::Cold, kBaseline, kFull);
    register_growth("Sort", Sort, Growth::NLogN, Caches::Cold, kBaseline, kFull);
    register_growth("SnapshotAfterChange", SnapshotAfterChange, Growth::Constant, Caches::Cold, kBaseline, kFull);
    register_growth("KeyAtEnd", KeyAtEnd, Growth::Constant, Caches::Warm, kSmallList, kLongList);
    register_growth("SelectAtEnd", SelectAtEnd, Growth::Constant, Caches::Warm, kSmallList, kLongList);
    register_growth("EditAtEnd", EditAtEnd, Growth::Constant, Caches::Warm, kSmallList, kLongList);
    register_growth("Frame", Frame, Growth::Constant, Caches::Warm, kBaseline, kFull);
}

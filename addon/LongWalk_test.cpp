// Long walks on the headless display: the collecting window of a long first filling and its
// Cancel, and a long drop on an open window, which shows the busy cursor and a growing list.
#include <atomic>
#include <thread>

#include "AddOnEntries.h"
#include "AppDefs.h"
#include "BusyWatch.h"
#include "Display.h"
#include "HeadlessDisplay.h"
#include "Message.h"
#include "PlayWindow.h"
#include "SongListView.h"
#include "SteppedBusyClock.h"
#include "TestFiles.h"
#include "TestSupport.h"
#include "WalkClockFixture.h"
#include "WindowFixture.h"

namespace {

using namespace ts_test;
using kit::ViewKind;

constexpr int kSongsInAlbum = 100;
constexpr const char* kCollecting = "Collecting songs\xe2\x80\xa6";
// On the stepped clock a pacer made at the walk's start is first due at its 500th look (a
// look every 16 entries): this look comes after that, and long before a walk of 60,000 songs
// ends.
constexpr int64_t kLookPastThePacersDelay = 600;

class LongWalk : public WindowTest {
protected:
    // One folder of songs, named many times over: a walk as long as a large library's, from
    // a small fixture. The songs of one walk of the folder, in the order it yields them.
    std::vector<std::string> MakeAlbum()
    {
        fAlbum = fRoot + "/album";
        make_folder(fAlbum);
        for (int i = 0; i < kSongsInAlbum; i++)
            make_file(fAlbum + "/" + std::to_string(1000 + i) + ".mp3", "audio/mpeg");
        std::vector<std::string> order;
        for (const std::string& name : names_in(fAlbum))
            order.push_back(fAlbum + "/" + name);
        return order;
    }
    // True when rows are the first rows of the album walked again and again.
    static bool WalkPrefix(const std::vector<std::string>& rows, const std::vector<std::string>& album)
    {
        for (size_t i = 0; i < rows.size(); i++) {
            if (rows[i] != album[i % album.size()])
                return false;
        }
        return true;
    }
    // The open window with a view of that kind or label, 0 while there is none.
    int32 WindowWith(ViewKind kind) const
    {
        for (const kit::WindowState& window : fDisplay.Windows()) {
            if (fDisplay.FindView(window.token, kind) != 0)
                return window.token;
        }
        return 0;
    }
    int32 CollectingWindow() const
    {
        for (const kit::WindowState& window : fDisplay.Windows()) {
            if (fDisplay.FindView(window.token, kCollecting) != 0)
                return window.token;
        }
        return 0;
    }
    // The collecting window's count, "N found".
    std::string CountShown(int32 window) const
    {
        for (const kit::ViewState& view : fDisplay.Views(window)) {
            if (view.kind == ViewKind::StringView && view.label.find(" found") != std::string::npos)
                return view.label;
        }
        return "";
    }

    std::string fAlbum;
};

TEST_F(LongWalk, CancellingALongFirstFillingOpensTheWindowOnTheSongsFoundSoFar)
{
    const std::vector<std::string> album = MakeAlbum();
    constexpr int kTimes = 2000;
    BMessage selection(B_REFS_RECEIVED);
    for (int i = 0; i < kTimes; i++) {
        entry_ref ref(fAlbum);
        selection.AddRef("refs", &ref);
    }
    // The walk is held after the collecting window has come (its pacer's 500th look), and
    // again after its count has changed (200 looks on), so that Cancel comes part way.
    SteppedWalkClock clock;
    clock.HoldAt(kLookPastThePacersDelay);
    std::thread caller([&] { process_refs(entry_ref(fRoot), &selection, nullptr); });

    using namespace std::chrono_literals;
    ASSERT_TRUE(eventually([&] { return clock.Holding(); }, 20s));
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay&) {
        return CollectingWindow() != 0 && !CountShown(CollectingWindow()).empty();
    }, 20s));
    const int32 collecting = CollectingWindow();
    EXPECT_EQ(fDisplay.Window(collecting)->title, "Tunestrand");
    EXPECT_EQ(WindowWith(ViewKind::ListView), 0) << "the main window waits for the list";
    // The count grows while the walk goes on.
    const std::string first = CountShown(collecting);
    clock.HoldAt(kLookPastThePacersDelay + 300);
    clock.Release();
    ASSERT_TRUE(eventually([&] { return clock.Holding(); }, 20s));
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return CountShown(collecting) != first; }, 10s))
        << first;

    ASSERT_EQ(fDisplay.Click(collecting, "Cancel"), B_OK);
    // Cancel taken in before the walk goes on.
    ASSERT_TRUE(fDisplay.WaitIdle(collecting));
    clock.Release();
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay&) { return WindowWith(ViewKind::ListView) != 0; }, 10s));
    fWindow = WindowWith(ViewKind::ListView);
    fList = fDisplay.FindView(fWindow, ViewKind::ListView);
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return !d.Window(collecting); }));

    const std::vector<std::string> rows = Rows();
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), size_t(kTimes) * kSongsInAlbum) << "the walk went on after Cancel";
    EXPECT_TRUE(WalkPrefix(rows, album)) << "the songs found are the walk's first, in its order";
    EXPECT_TRUE(Enabled("Save"));

    fDisplay.CloseBox(fWindow);
    caller.join();
    fWindow = 0;
}

// The program starts the display while the selection is walked: the walk goes on with no
// display set, the collecting window that falls due meanwhile waits for one, and the main
// window is placed on the display's screen, every song in it in the walk's order.
TEST_F(LongWalk, TheFirstFillingBeginsBeforeTheDisplayIsSet)
{
    const std::vector<std::string> album = MakeAlbum();
    constexpr int kTimes = 200;
    BMessage selection(B_REFS_RECEIVED);
    for (int i = 0; i < kTimes; i++) {
        entry_ref ref(fAlbum);
        selection.AddRef("refs", &ref);
    }
    kit::set_display(nullptr);
    fDisplay.SetScreenFrame(BRect(0, 0, 1599, 899));
    // Held part way with no display set, and let go before there is one: the collecting
    // window falls due (the pacer's 501st look) while the display is still missing.
    SteppedWalkClock clock;
    clock.HoldAt(400);
    std::thread caller([&] { process_refs(entry_ref(fRoot), &selection, nullptr); });
    using namespace std::chrono_literals;
    ASSERT_TRUE(eventually([&] { return clock.Holding(); }, 20s)) << "the walk went on without a display";
    clock.Release();
    kit::set_display(&fDisplay);

    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay&) { return CollectingWindow() != 0; }, 20s));
    ASSERT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay&) { return WindowWith(ViewKind::ListView) != 0; }, 40s));
    fWindow = WindowWith(ViewKind::ListView);
    fList = fDisplay.FindView(fWindow, ViewKind::ListView);
    EXPECT_EQ(fDisplay.Window(fWindow)->frame.LeftTop(), BPoint((1599 - 450) / 2.0f, (899 - 250) / 2.0f));
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows.size(), size_t(kTimes) * kSongsInAlbum);
    EXPECT_TRUE(WalkPrefix(rows, album));
    EXPECT_TRUE(Enabled("Save"));

    fDisplay.CloseBox(fWindow);
    caller.join();
    fWindow = 0;
}

TEST_F(LongWalk, AQuickFirstFillingShowsNoCollectingWindow)
{
    const std::vector<std::string> album = MakeAlbum();
    FirstSightDisplay& display = fDisplay;
    // However slow the build, the walk of one album stays within the collecting window's delay.
    SteppedWalkClock clock;
    clock.Freeze();
    BMessage selection(B_REFS_RECEIVED);
    entry_ref ref(fAlbum);
    selection.AddRef("refs", &ref);
    std::thread caller([&] { process_refs(entry_ref(fRoot), &selection, nullptr); });
    ASSERT_TRUE(display.WaitFor([this](const kit::HeadlessDisplay&) { return WindowWith(ViewKind::ListView) != 0; }));
    fWindow = WindowWith(ViewKind::ListView);
    fList = fDisplay.FindView(fWindow, ViewKind::ListView);
    EXPECT_EQ(fDisplay.Windows().size(), 1u);
    EXPECT_EQ(Rows(), album);
    fDisplay.CloseBox(fWindow);
    caller.join();
    fWindow = 0;
}

// While a long drop is walked the window is busy and its list grows; afterwards every song
// is there, in the walk's order, and the window is itself again. The walk is held part way,
// past the pacer's delay, while the test looks, and the busy clock is put past a quarter second.
TEST_F(LongWalk, ALongDropShowsTheBusyCursorAndTheListGrowing)
{
    const std::vector<std::string> album = MakeAlbum();
    Open();
    constexpr int kTimes = 600;
    SteppedWalkClock clock;
    SteppedBusyClock busyClock;
    clock.HoldAt(kLookPastThePacersDelay);
    ASSERT_EQ(fDisplay.DropRefs(fWindow, fList, std::vector<std::string>(kTimes, fAlbum)), B_OK);
    ASSERT_TRUE(eventually([&] { return clock.Holding(); }, std::chrono::seconds(20)));
    busyClock.Advance(kit::kBusyAfter);
    EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) {
        auto window = d.Window(fWindow);
        auto list = d.View(fWindow, fList);
        const size_t rows = list && list->list.rows ? static_cast<size_t>(list->list.rows->Count()) : 0;
        return window && window->busy && rows > 0 && rows < size_t(kTimes) * kSongsInAlbum;
    }, std::chrono::seconds(20))) << "busy, with the songs found so far";
    clock.Release();

    ASSERT_TRUE(fDisplay.WaitIdle(fWindow, std::chrono::seconds(40)));
    EXPECT_FALSE(fDisplay.Window(fWindow)->busy);
    const std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows.size(), size_t(kTimes) * kSongsInAlbum);
    EXPECT_TRUE(WalkPrefix(rows, album));
}

} // namespace

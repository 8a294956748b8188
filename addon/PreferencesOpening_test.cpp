// The main window with its preferences windows on the headless display: "Preferences..." opens
// one more each time, closing the main window closes those still open, and the two kinds of
// window share the settings store and file without a lost update, a race or a hang.
#include <atomic>
#include <thread>

#include "AddOnEntries.h"
#include "AppDefs.h"
#include "HeadlessTestSupport.h"
#include "Messenger.h"
#include "PlayWindow.h"
#include "Preferences.h"
#include "TestFiles.h"

namespace {

using namespace ts_test;

constexpr const char* kPrefsTitle = "Tunestrand Preferences";

class PreferencesOpeningTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        use_own_home_and_settings(fDir, fEnvironment);
    }
    void TearDown() override
    {
        for (thread_id thread : fThreads)
            wait_for_thread(thread, nullptr);
    }

    // A main window of our own, shown; its token. It is closed by the test, through the display.
    int32 OpenMain(BRect frame = BRect(286.5, 258.5, 736.5, 508.5))
    {
        auto* window = new PlayWindow(frame);
        int32 token = window->LooperToken();
        window->Lock();
        window->Show();
        fThreads.push_back(window->Thread());
        window->Unlock();
        EXPECT_TRUE(fDisplay.WaitIdle(token));
        return token;
    }
    std::vector<int32> PrefWindows() const
    {
        std::vector<int32> found;
        for (const kit::WindowState& window : fDisplay.Windows()) {
            if (window.title == kPrefsTitle)
                found.push_back(window.token);
        }
        return found;
    }
    // Ctrl+P in the main window, and the new preferences window it opens.
    int32 CtrlP(int32 main)
    {
        size_t before = PrefWindows().size();
        EXPECT_EQ(fDisplay.KeyDown(main, 'p', B_COMMAND_KEY), B_OK);
        EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return PrefWindows().size() > before; }));
        int32 window = PrefWindows().back();
        EXPECT_TRUE(fDisplay.WaitIdle(window));
        return window;
    }
    void WaitClosed(int32 window)
    {
        EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return !d.Window(window); }));
    }
    std::string SettingsFile() const { return fDir / "settings/tunestrand_settings"; }

    TempDir fDir;
    ScopedEnvironment fEnvironment;
    std::vector<thread_id> fThreads;
};

TEST_F(PreferencesOpeningTest, EachCommandOpensOneMoreWindowCentredOnTheScreenAboveTheMainWindow)
{
    struct Case {
        BRect screen;
        BRect frame;
    } cases[] = {
        {BRect(0, 0, 1023, 767), BRect(361.5, 311, 661.5, 456)},
        {BRect(0, 0, 1279, 1023), BRect(489.5, 439, 789.5, 584)},
    };
    for (const Case& c : cases) {
        fDisplay.SetScreenFrame(c.screen);
        int32 main = OpenMain();
        int32 first = CtrlP(main);
        ASSERT_EQ(fDisplay.ChooseMenuItem(main, "File", "Preferences..."), B_OK);
        ASSERT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return PrefWindows().size() == 2; }));
        for (int32 window : PrefWindows()) {
            kit::WindowState state = *fDisplay.Window(window);
            EXPECT_EQ(state.frame, c.frame);
            EXPECT_EQ(state.owner, main) << "not kept above the main window";
        }
        EXPECT_NE(PrefWindows().front(), PrefWindows().back());
        EXPECT_EQ(PrefWindows().front(), first);
        ASSERT_EQ(fDisplay.CloseBox(main), B_OK);
        ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Windows().empty(); }));
    }
}

TEST_F(PreferencesOpeningTest, ClosingTheMainWindowClosesThoseStillOpenWithoutWritingAndThenReturns)
{
    BMessage selection(B_REFS_RECEIVED);
    std::atomic<bool> returned{false};
    std::atomic<int32> open[2] = {0, 0};
    std::atomic<int32> stillRunning{-1};
    std::thread caller([&] {
        process_refs(entry_ref(fDir.Path()), &selection, nullptr);
        stillRunning = BMessenger(open[0], -1).IsValid() + BMessenger(open[1], -1).IsValid();
        returned = true;
    });
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.FindWindow("Tunestrand") != 0; }));
    int32 main = fDisplay.FindWindow("Tunestrand");
    ASSERT_TRUE(fDisplay.WaitIdle(main));

    int32 edited = CtrlP(main);
    int32 browsing = CtrlP(main);
    int32 cancelled = CtrlP(main);
    ASSERT_EQ(fDisplay.Click(edited, "Close Window After Saving"), B_OK);
    ASSERT_EQ(fDisplay.TypeText(edited, fDisplay.FindView(edited, kit::ViewKind::TextControl), "/typed"), B_OK);
    ASSERT_EQ(fDisplay.Click(browsing, "Browse..."), B_OK);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; }));
    ASSERT_EQ(fDisplay.Click(cancelled, "Cancel"), B_OK);
    WaitClosed(cancelled);
    ASSERT_TRUE(fDisplay.WaitIdle(edited));
    open[0] = edited;
    open[1] = browsing;

    ASSERT_EQ(fDisplay.KeyDown(main, 'q', B_COMMAND_KEY), B_OK);
    caller.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(stillRunning, 0) << "a preferences window outlived the main window";
    EXPECT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Windows().empty() && d.Panels().empty(); }));

    Preferences file;
    BRect frame;
    EXPECT_EQ(file.FindRect("winsize", &frame), B_OK);
    EXPECT_FALSE(file.HasField("quitonsave"));
    EXPECT_FALSE(file.HasField("playlistdir"));
}

TEST_F(PreferencesOpeningTest, AnotherMainWindowsFrameSavedMeanwhileIsNotPutBack)
{
    {
        Preferences file;
        file.SetRect("winsize", BRect(100, 100, 550, 350));
        ASSERT_EQ(file.Save(), B_OK);
    }
    int32 main = OpenMain();
    int32 prefs = CtrlP(main);
    ASSERT_EQ(fDisplay.Click(prefs, "Play Playlist After Saving"), B_OK);

    // A second main window, of another use, moves and closes while the first one's preferences
    // window is open.
    int32 other = OpenMain();
    ASSERT_EQ(fDisplay.MoveWindow(other, BPoint(40, 60)), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(other));
    ASSERT_EQ(fDisplay.CloseBox(other), B_OK);
    WaitClosed(other);

    ASSERT_EQ(fDisplay.Click(prefs, "Save"), B_OK);
    WaitClosed(prefs);
    Preferences file;
    BRect frame;
    bool play = false, quit = true;
    BString folder;
    ASSERT_EQ(file.FindRect("winsize", &frame), B_OK);
    EXPECT_EQ(frame.LeftTop(), BPoint(40, 60));
    EXPECT_EQ(file.FindBool("playonsave", &play), B_OK);
    EXPECT_TRUE(play);
    EXPECT_EQ(file.FindBool("quitonsave", &quit), B_OK);
    EXPECT_FALSE(quit);
    EXPECT_EQ(file.FindString("playlistdir", &folder), B_OK);
    ASSERT_EQ(fDisplay.CloseBox(main), B_OK);
    WaitClosed(main);
}

// Many rounds of a main window with several preferences windows pressing Save while the main
// window saves a playlist, opens another and quits. Run under ThreadSanitizer and AddressSanitizer: no race
// on the store, no use of it after the main window is gone, and no hang (the watchdog).
TEST_F(PreferencesOpeningTest, SavesWhileTheMainWindowOpensMoreAndQuits)
{
    Watchdog watchdog(std::chrono::seconds(90));
    for (int round = 0; round < 25; round++) {
        SCOPED_TRACE(round);
        int32 main = OpenMain();
        // Moved first: a save with "quitonsave" on may close the window before later input.
        ASSERT_EQ(fDisplay.MoveWindow(main, BPoint(10 + round, 20)), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(main));
        std::vector<int32> prefs;
        for (int i = 0; i < 4; i++)
            prefs.push_back(CtrlP(main));
        ASSERT_EQ(fDisplay.Click(prefs[0], "Close Window After Saving"), B_OK);
        // All at once, in no set order between the windows; the main window saves a playlist
        // meanwhile, which reads the settings to know whether to play it and to close.
        for (int32 window : prefs)
            fDisplay.Click(window, "Save");
        BMessage save(B_SAVE_REQUESTED);
        entry_ref folder(fDir.Path());
        save.AddRef("directory", &folder);
        save.AddString("name", "round.m3u");
        BMessenger(main, -1).SendMessage(&save);
        fDisplay.KeyDown(main, 'p', B_COMMAND_KEY);
        fDisplay.KeyDown(main, 'q', B_COMMAND_KEY);
        wait_for_thread(fThreads.back(), nullptr);
        fThreads.pop_back();
        EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return PrefWindows().empty(); }));

        // The file is whole, with the main window's last frame.
        Preferences file;
        BRect frame;
        ASSERT_EQ(file.FindRect("winsize", &frame), B_OK);
        EXPECT_EQ(frame.LeftTop(), BPoint(10 + round, 20));
    }
}

} // namespace

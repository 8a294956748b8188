// The main window on the headless display when its threads meet: closed while its about box,
// save panel, context menu or a preferences window is open, sent input just as it goes, and
// opened and closed a thousand times in one process. Nothing crashes, hangs, leaks or drifts,
// and what was stored stays.
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "AppDefs.h"
#include "Commands.h"
#include "Messenger.h"
#include "Preferences.h"
#include "SongListView.h"
#include "WindowFixture.h"

namespace {

using namespace ts_test;

constexpr const char* kPrefsTitle = "Tunestrand Preferences";

// The entries of a folder of /proc/self, as a count of open files or of threads.
int count_entries(const char* folder)
{
    DIR* dir = opendir(folder);
    if (dir == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(dir))
        count += entry->d_name[0] != '.';
    closedir(dir);
    return count - (std::string(folder) == "/proc/self/fd");   // the one opendir holds
}

class WindowsAndThreads : public WindowTest {
protected:
    BRect StoredFrame() const
    {
        Preferences file;
        BRect frame(-1, -1, -1, -1);
        file.FindRect("winsize", &frame);
        return frame;
    }
    // The song files' names, sorted: no command removes a file.
    std::vector<std::string> Songs() const
    {
        std::vector<std::string> names = names_in(fRoot);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Waits until the preferences windows are gone too; their threads end with them.
    bool NoWindowLeft()
    {
        return fDisplay.WaitFor([](const kit::HeadlessDisplay& d) {
            return d.Windows().empty() && d.Panels().empty() && !d.PopUp() && d.Alerts().empty();
        });
    }
};

// Whatever the window has open when the user closes it, it closes without a crash or a hang,
// stores its frame, and writes no playlist; what it had open goes with it. The about box holds
// the window's thread (it waits, as the window does): the close comes after it is answered.
TEST_F(WindowsAndThreads, TheMainWindowClosedWhileSomethingOfItsOwnIsOpen)
{
    make_folder(fDir / "lists");
    fSongs = {Song("a.mp3"), Song("b.mp3")};
    struct Case {
        const char* name;
        std::function<bool()> open;   // opens it and waits until it shows
        bool holdsTheWindow;          // the window's thread waits for it to be answered
        std::function<bool()> late;   // answers it after the window has gone: an error, and nothing done
    } cases[] = {
        {"the about box",
         [&] {
             return fDisplay.ChooseMenuItem(fWindow, "File", "About Tunestrand") == B_OK
                 && fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Alerts().size() == 1; });
         },
         true, [&] { return fDisplay.AnswerAlert(fWindow, 0) != B_OK; }},
        {"the save panel",
         [&] {
             return fDisplay.Click(fWindow, "Save") == B_OK
                 && fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Panels().size() == 1; });
         },
         false, [&] { return fDisplay.SavePanel(0, fDir / "lists", "late.m3u") != B_OK; }},
        {"the context menu",
         [&] {
             return fDisplay.ClickRow(fWindow, fList, 1, B_SECONDARY_MOUSE_BUTTON) == B_OK
                 && fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PopUp().has_value(); });
         },
         false, [&] { return fDisplay.ChoosePopUpItem("Remove") != B_OK; }},
        {"a preferences window with an edit not saved",
         [&] {
             if (fDisplay.KeyDown(fWindow, 'p', B_COMMAND_KEY) != B_OK)
                 return false;
             int32 prefs = 0;
             if (!fDisplay.WaitFor([&](const kit::HeadlessDisplay& d) { return (prefs = d.FindWindow(kPrefsTitle)) != 0; }))
                 return false;
             return fDisplay.WaitIdle(prefs) && fDisplay.Click(prefs, "Close Window After Saving") == B_OK
                 && fDisplay.WaitIdle(prefs);
         },
         false, [&] { return fDisplay.Click(fDisplay.FindWindow(kPrefsTitle), "Save") != B_OK; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        ASSERT_EQ(fDisplay.MoveWindow(fWindow, BPoint(101, 102)), B_OK);
        ASSERT_TRUE(fDisplay.WaitIdle(fWindow));
        ASSERT_TRUE(c.open());

        ASSERT_EQ(fDisplay.CloseBox(fWindow), B_OK);
        if (c.holdsTheWindow) {
            EXPECT_TRUE(fDisplay.Window(fWindow).has_value()) << "closes once it is answered";
            ASSERT_EQ(fDisplay.AnswerAlert(fWindow, 0), B_OK);
        }
        const int32 window = fWindow;
        ASSERT_TRUE(WaitClosed());
        EXPECT_TRUE(NoWindowLeft());
        fWindow = window;
        EXPECT_TRUE(c.late());
        fWindow = 0;

        EXPECT_EQ(StoredFrame().LeftTop(), BPoint(101, 102));
        Preferences file;
        EXPECT_FALSE(file.HasField("quitonsave")) << "the preferences window did not save on its way out";
        EXPECT_TRUE(names_in(fDir / "lists").empty());
        EXPECT_EQ(Songs(), (std::vector<std::string>{"a.mp3", "b.mp3"}));
    }
}

// Input that a person or another thread sends while the window goes, and after it has gone:
// what reaches the window before it quits is handled, the rest is refused, and nothing
// crashes or hangs.
TEST_F(WindowsAndThreads, InputForAWindowThatHasJustClosedIsRefused)
{
    fSongs = {Song("a.mp3"), Song("b.mp3"), Song("c.mp3")};
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        Open();
        const int32 window = fWindow;
        const int32 list = fList;
        std::atomic<bool> stop{false};
        std::atomic<int32> refused{0};
        // A person clicking, typing and dropping, and a program sending the window commands.
        std::thread person([&] {
            for (int i = 0; !stop; i++) {
                status_t status = B_OK;
                switch (i % 5) {
                    case 0: status = fDisplay.ClickRow(window, list, i % 3); break;
                    case 1: status = fDisplay.KeyDown(window, B_DOWN_ARROW); break;
                    case 2: status = fDisplay.DropRefs(window, list, {fSongs[0]}); break;
                    case 3: status = fDisplay.ChooseMenuItem(window, "Playlist", "Sort By Path"); break;
                    case 4: status = fDisplay.ResizeWindow(window, 450 + i % 7, 250); break;
                }
                refused += status != B_OK;
                std::this_thread::yield();
            }
        });
        std::thread program([&] {
            BMessenger messenger(window, -1);
            while (!stop) {
                BMessage command(kMoveDown);
                messenger.SendMessage(&command);
                std::this_thread::yield();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 * 5));
        ASSERT_EQ(fDisplay.CloseBox(window), B_OK);
        EXPECT_TRUE(WaitClosed());
        const int32 before = refused;
        // Both go on for a while after the window has gone.
        EXPECT_TRUE(fDisplay.WaitFor([&](const kit::HeadlessDisplay&) { return refused > before + 20; }));
        stop = true;
        person.join();
        program.join();

        EXPECT_FALSE(BMessenger(window, -1).IsValid());
        BMessage late(kRemoveSelected);
        EXPECT_NE(BMessenger(window, -1).SendMessage(&late), B_OK);
        EXPECT_NE(fDisplay.CloseBox(window), B_OK);
        EXPECT_TRUE(fDisplay.Windows().empty());
    }
    EXPECT_EQ(Songs(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
}

// A thousand windows, one after another in one process, each opened where the last was
// closed: no open file, thread or frame is left behind, and the frame stored does not creep.
// Leaks are LeakSanitizer's to find, at the end of the process.
TEST_F(WindowsAndThreads, AThousandWindowsOpenedAndClosedLeaveNothingBehind)
{
    fSongs = {Song("a.mp3")};
    {
        Preferences prefs;
        prefs.SetRect("winsize", BRect(286.5, 258.5, 736.5, 508.5));
        ASSERT_EQ(prefs.Save(), B_OK);
    }
    // The first window makes what lasts for the whole process (the display's drawing thread).
    Open();
    Close();
    const int files = count_entries("/proc/self/fd");
    const int threads = count_entries("/proc/self/task");
    const BRect first = StoredFrame();
    for (int i = 0; i < 1000; i++) {
        Open();
        Close();
        if (HasFatalFailure() || HasFailure())
            break;
    }
    EXPECT_LE(count_entries("/proc/self/fd"), files);
    EXPECT_LE(count_entries("/proc/self/task"), threads);
    EXPECT_EQ(StoredFrame(), first);
    EXPECT_EQ(first, BRect(286.5, 258.5, 736.5, 508.5));
}

} // namespace

// The main window on the headless display, for the tests: a settings folder and a folder of
// songs of the test's own, a window opened as process_refs opens it, and closed at the end
// whatever the outcome.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "Display.h"
#include "HeadlessDisplay.h"
#include "OS.h"
#include "PlayWindow.h"
#include "TestFiles.h"
#include "TestSupport.h"

namespace ts_test {

// Remembers how many rows the list had when the window was first put on the screen, and
// counts the list's states sent afterwards.
class FirstSightDisplay : public kit::HeadlessDisplay {
public:
    ~FirstSightDisplay() override { StopDrawing(); }
    void OpenWindow(const kit::WindowState& window, const std::vector<kit::ViewState>& views) override
    {
        for (const kit::ViewState& view : views) {
            if (view.kind == kit::ViewKind::ListView && view.list.rows)
                fRowsAtOpening = view.list.rows->Count();
        }
        kit::HeadlessDisplay::OpenWindow(window, views);
    }
    void UpdateViews(int32 window, const std::vector<kit::ViewState>& views) override
    {
        for (const kit::ViewState& view : views)
            fListUpdates += view.kind == kit::ViewKind::ListView;
        kit::HeadlessDisplay::UpdateViews(window, views);
    }
    std::atomic<int32> fRowsAtOpening{-1};
    std::atomic<int32> fListUpdates{0};   // states of a list sent after the opening
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fRoot = use_settings_and_music_folder(fDir);
        kit::set_display(&fDisplay);
    }
    void TearDown() override
    {
        Close();
        kit::set_display(nullptr);
    }

    std::string Song(const std::string& leaf)
    {
        make_file(fRoot + "/" + leaf, "audio/mpeg");
        return fRoot + "/" + leaf;
    }
    // Shows a window of our own (not through process_refs) on fSongs and waits until it is on
    // screen.
    template <typename Window = PlayWindow>
    Window* Open(BRect frame = BRect(286.5, 258.5, 736.5, 508.5))
    {
        auto* window = new Window(frame);
        for (const std::string& path : fSongs)
            window->AddSongs(entry_ref(path));
        window->Lock();
        window->Show();
        fThread = window->Thread();
        const int32 token = window->LooperToken();
        window->Unlock();
        EXPECT_TRUE(fDisplay.WaitFor([token](const kit::HeadlessDisplay& d) { return d.Window(token).has_value(); }));
        fWindow = token;
        fList = fDisplay.FindView(fWindow, kit::ViewKind::ListView);
        return window;
    }
    // Closes the window by its close box, as a person would, and waits until its thread has
    // ended. Alerts still open are answered first, as they hold the window's thread.
    void Close()
    {
        if (fWindow != 0 && fDisplay.Window(fWindow)) {
            while (fDisplay.AnswerAlert(fWindow, 0) == B_OK) {
            }
            fDisplay.CloseBox(fWindow);
            EXPECT_TRUE(fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return !d.Window(fWindow); }));
        }
        // No window thread outlives the test.
        if (fThread >= 0)
            wait_for_thread(fThread, nullptr);
        fWindow = 0;
        fThread = -1;
    }
    // Until the window has quit by itself and its thread has ended.
    bool WaitClosed()
    {
        const bool closed = fDisplay.WaitFor([this](const kit::HeadlessDisplay& d) { return !d.Window(fWindow); });
        if (closed && fThread >= 0)
            wait_for_thread(fThread, nullptr);
        if (closed) {
            fWindow = 0;
            fThread = -1;
        }
        return closed;
    }
    // The one alert open, once it is up; its text, or "" when none came.
    std::string AlertText()
    {
        if (!fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.Alerts().size() == 1; }))
            return "";
        return fDisplay.Alerts().front().request.text;
    }
    bool Enabled(const std::string& label) const { return fDisplay.View(fWindow, fDisplay.FindView(fWindow, label))->enabled; }
    BRect Frame(int32 view) const { return fDisplay.View(fWindow, view)->frame; }
    BRect Frame(const std::string& label) const { return Frame(fDisplay.FindView(fWindow, label)); }
    BRect InWindow(int32 view) const { return *fDisplay.FrameInWindow(fWindow, view); }
    std::vector<std::string> Rows() const { return fDisplay.ListRows(fWindow, fList); }

    // A command given as a person gives it, for the tests' tables of cases: done when called.
    using Way = std::function<void()>;
    Way ByMenu(const char* item)
    {
        return [this, item] { fDisplay.ChooseMenuItem(fWindow, "Playlist", item); };
    }
    Way ByKey(char bytes, uint32 modifiers = 0)
    {
        return [this, bytes, modifiers] { fDisplay.KeyDown(fWindow, bytes, modifiers); };
    }

    Watchdog fWatchdog{std::chrono::seconds(60)};
    TempDir fDir;
    std::string fRoot;
    FirstSightDisplay fDisplay;
    std::vector<std::string> fSongs;
    int32 fWindow = 0;
    int32 fList = 0;
    thread_id fThread = -1;
};

} // namespace ts_test

// Helpers for tests that drive windows on the headless display: a fixture that installs the
// display, an inbox of messages that outlives the window that fills it, and showing and
// closing windows with waits instead of sleeps.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AppDefs.h"
#include "DisplayThread.h"
#include "HeadlessDisplay.h"
#include "Message.h"
#include "OS.h"
#include "TestSupport.h"
#include "Window.h"

namespace ts_test {

// Messages as received, kept apart from the window so that a test can read them at any time.
class Inbox {
public:
    void Add(const BMessage& message)
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fMessages.push_back(message);
        }
        fArrived.notify_all();
    }
    std::vector<BMessage> Messages() const
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return fMessages;
    }
    std::vector<uint32> Whats() const
    {
        std::lock_guard<std::mutex> lock(fMutex);
        std::vector<uint32> whats;
        for (const BMessage& message : fMessages)
            whats.push_back(message.what);
        return whats;
    }
    int32 Count(uint32 what) const
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return CountHeld(what);
    }
    // Until count messages with this code have arrived; false at the limit.
    bool WaitFor(uint32 what, int32 count = 1, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
    {
        std::unique_lock<std::mutex> lock(fMutex);
        return fArrived.wait_for(lock, limit, [&] { return CountHeld(what) >= count; });
    }

private:
    // With the mutex held.
    int32 CountHeld(uint32 what) const
    {
        int32 count = 0;
        for (const BMessage& message : fMessages)
            count += message.what == what;
        return count;
    }

    mutable std::mutex fMutex;
    std::condition_variable fArrived;
    std::vector<BMessage> fMessages;
};

// A window that records every message that reaches its MessageReceived.
class InboxWindow : public BWindow {
public:
    InboxWindow(BRect frame, const char* title, std::shared_ptr<Inbox> inbox, uint32 flags = 0)
        : BWindow(frame, title, B_TITLED_WINDOW, flags), fInbox(std::move(inbox))
    {
    }
    void MessageReceived(BMessage* message) override
    {
        fInbox->Add(*message);
        BWindow::MessageReceived(message);
    }

private:
    std::shared_ptr<Inbox> fInbox;
};

// Records the blocking calls refused on a display thread instead of letting a debug build
// abort, for the tests of the refusal itself; the default report comes back at the end.
class RefusalLog {
public:
    RefusalLog() : fSaved(kit::set_refusal_report(&Record))
    {
        std::lock_guard<std::mutex> lock(Board().mutex);
        Board().calls.clear();
    }
    ~RefusalLog() { kit::set_refusal_report(fSaved); }
    RefusalLog(const RefusalLog&) = delete;
    RefusalLog& operator=(const RefusalLog&) = delete;

    std::vector<std::string> Calls() const
    {
        std::lock_guard<std::mutex> lock(Board().mutex);
        return Board().calls;
    }

private:
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> calls;
    };
    static Seen& Board()
    {
        static Seen board;
        return board;
    }
    static void Record(const char* call)
    {
        std::lock_guard<std::mutex> lock(Board().mutex);
        Board().calls.emplace_back(call);
    }

    kit::refusal_report fSaved;
};

// Installs a fresh headless display for the test, with a watchdog over the whole test; Display
// may be a headless display of the test's own that watches what it is asked to show.
template <typename Display = kit::HeadlessDisplay>
class HeadlessTestOf : public ::testing::Test {
protected:
    HeadlessTestOf() { kit::set_display(&fDisplay); }
    ~HeadlessTestOf() override { kit::set_display(nullptr); }

    // Shows the window and waits until the display shows it; the window's token.
    int32 ShowWindow(BWindow* window)
    {
        window->Show();
        int32 token = window->LooperToken();
        EXPECT_TRUE(fDisplay.WaitIdle(token));
        return token;
    }
    // Asks the window to quit, as its close box does, and waits until its thread has ended.
    // The window must grant the request; it is gone afterwards.
    static void QuitAndWait(BWindow* window)
    {
        thread_id thread = window->Thread();
        if (thread < 0) {
            window->Lock();
            window->Quit();
            return;
        }
        window->PostMessage(B_QUIT_REQUESTED);
        wait_for_thread(thread, nullptr);
    }

    Watchdog fWatchdog;
    Display fDisplay;
};

using HeadlessTest = HeadlessTestOf<>;

} // namespace ts_test

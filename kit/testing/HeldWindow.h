// A window whose thread a test can hold inside a message for as long as it wants: how the
// tests of the busy cursor make a long command without depending on how long anything takes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "Message.h"
#include "Window.h"

namespace ts_test {

// Where a held message waits. Outlives the window, so that a test can let it go at any time.
class Gate {
public:
    // On the window's thread: says it is in, then waits to be let go (or until the test has long
    // failed, so that a broken test still ends).
    void Hold()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fEntered++;
        fChanged.notify_all();
        const int32 releases = fReleases;
        fChanged.wait_for(lock, std::chrono::seconds(60), [&] { return fReleases != releases; });
    }
    // Until the count-th holding has begun; false at the limit.
    bool WaitEntered(int32 count = 1)
    {
        std::unique_lock<std::mutex> lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::seconds(20), [&] { return fEntered >= count; });
    }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fReleases++;
        }
        fChanged.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    int32 fEntered = 0;
    int32 fReleases = 0;
};

// kHold holds the window's thread at the gate; kQuick does nothing, at once.
class HeldWindow : public BWindow {
public:
    enum : uint32 { kHold = 'hold', kQuick = 'quik' };

    explicit HeldWindow(std::shared_ptr<Gate> gate, const char* title = "held")
        : BWindow(BRect(100, 100, 300, 200), title, B_TITLED_WINDOW, 0), fGate(std::move(gate))
    {
    }
    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case kHold:
            fGate->Hold();
            break;
        case kQuick:
            break;
        default:
            BWindow::MessageReceived(message);
            break;
        }
    }

private:
    std::shared_ptr<Gate> fGate;
};

} // namespace ts_test

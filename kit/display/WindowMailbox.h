// WindowMailbox: the one hand-off from a window to whichever display shows it. The window
// leaves its newest state here; the display takes all of it at once, on its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Display.h"

namespace kit {

// An idle probe carried through the mailbox: its serial, and whom to tell once the display has
// shown everything posted before it (the looper's side, IdleProbe.h). The display only calls
// it; it never posts anything to a looper itself.
struct CarriedProbe {
    int64 serial = 0;
    void (*reached)(int64 serial) = nullptr;
};

// What a display takes from a mailbox in one go, to be shown in this order: the window opened
// (state and every view, with the later changes already folded in), the window's own state,
// views removed (each with its subtree), views changed or added (parents before children),
// the window closed; then the idle probes it carried are reached.
struct WindowChanges {
    int32 window = 0;
    bool open = false;
    bool windowChanged = false;     // state is set: with open, or the window's own state changed
    WindowState state;
    std::vector<int32> removed;
    std::vector<ViewState> views;
    bool close = false;
    std::vector<CarriedProbe> probes;
};

// Threads: a window's thread (or whoever holds its lock) posts; a display takes from its own
// thread. One std::mutex guards the contents and is never held while calling out, so neither
// side waits for the other beyond a copy. Held by shared_ptr: a display may still take from the
// mailbox of a window that has gone.
//
// Only the newest state of each view is kept, so what waits is bounded by the window's views
// however fast it posts and however long the display does not take. The display is woken once
// per filling: the first post after a Take calls Display::Wake, the next ones only merge.
class WindowMailbox : public std::enable_shared_from_this<WindowMailbox> {
public:
    explicit WindowMailbox(int32 window) : fWindow(window) {}
    WindowMailbox(const WindowMailbox&) = delete;
    WindowMailbox& operator=(const WindowMailbox&) = delete;

    int32 Window() const { return fWindow; }

    // The window as it is first shown: its state and its whole view tree.
    void Open(const WindowState& state, std::vector<ViewState> views, Display* display);
    // Changes since the last post; state null when the window's own state is unchanged.
    void Post(const WindowState* state, std::vector<int32> removed, std::vector<ViewState> views,
        Display* display);
    // The window is gone; a window the display never took is dropped without a word. Later
    // posts are ignored.
    void Close(Display* display);
    // Carries an idle probe: the display calls reached(serial) once it has shown everything
    // posted before.
    void Probe(int64 serial, void (*reached)(int64 serial), Display* display);

    // The display's side: everything that waits, leaving the mailbox empty.
    WindowChanges Take();

    // The window's thread, around each message it handles (BusyWatch.h): when the message
    // began, on the busy clock, and that it ended. Ended answers whether the display showed the
    // window busy for it; the window then sends its state again, so that the display looks once
    // more and takes the busy cursor away. A store and an exchange: no lock, no call out.
    void MessageBegan(bigtime_t now) { fMessage.store(static_cast<int64>(now) << 2 | kInMessage, std::memory_order_relaxed); }
    bool MessageEnded() { return (fMessage.exchange(0, std::memory_order_acq_rel) & kShownBusy) != 0; }
    // The display's side: true once the window's thread has been in one message for after
    // (and from then on until that message ends); the display is told of the end as above.
    // While false, *due is when the message under way grows long, or 0 when none is under way.
    bool InLongMessage(bigtime_t now, bigtime_t after, bigtime_t* due);

    // For tests: the tokens of the views whose states wait (one entry a view), and how many
    // times a display was woken.
    std::vector<int32> PendingViews() const;
    int32 WakeCount() const;

private:
    // With the mutex held: true when the display must be woken now.
    bool Filled(Display* display);
    void Wake(bool wake, Display* display);
    void MergeViews(std::vector<ViewState>&& views);
    void DropViews(const std::vector<int32>& tokens);

    // The message under way: its start shifted left by two, kInMessage, and kShownBusy once the
    // display has shown the window busy for it; 0 between messages.
    enum : int64 { kInMessage = 2, kShownBusy = 1 };
    std::atomic<int64> fMessage{0};

    const int32 fWindow;
    mutable std::mutex fMutex;
    WindowChanges fPending;
    std::unordered_map<int32, size_t> fViewIndex;    // token -> place in fPending.views
    bool fWoken = false;
    bool fTaken = false;       // the display has taken the opening
    bool fClosed = false;
    int32 fWakeCount = 0;
};

// Shows what a display took through its own steps, in the order WindowChanges gives, then
// reaches the probes. Screen has OpenWindow(state, views), UpdateWindow(state),
// RemoveViews(window, tokens), UpdateViews(window, views) and CloseWindow(window).
template <typename Screen>
void show_changes(WindowChanges& changes, Screen& screen)
{
    if (changes.open) {
        screen.OpenWindow(changes.state, changes.views);
    } else {
        if (changes.windowChanged)
            screen.UpdateWindow(changes.state);
        if (!changes.removed.empty())
            screen.RemoveViews(changes.window, changes.removed);
        if (!changes.views.empty())
            screen.UpdateViews(changes.window, changes.views);
    }
    if (changes.close)
        screen.CloseWindow(changes.window);
    for (const CarriedProbe& probe : changes.probes)
        probe.reached(probe.serial);
}

} // namespace kit

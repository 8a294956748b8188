// WindowMailbox: the newest state of each view, merged under a mutex, woken once per filling.
#include "WindowMailbox.h"

#include <algorithm>

namespace kit {

// Called with fMutex held. It answers true for the first filling since the last Take, so a burst
// of changes costs one wake. Without a display fWoken stays false, and a later change that brings
// one still wakes it.
bool WindowMailbox::Filled(Display* display)
{
    if (fWoken || !display)
        return false;
    fWoken = true;
    fWakeCount++;
    return true;
}

// Outside the mutex: a display may take at once, on the calling thread or its own.
void WindowMailbox::Wake(bool wake, Display* display)
{
    // wake is true only when Filled saw a display, so the pointer needs no check here.
    if (wake)
        display->Wake(shared_from_this());
}

// Needs fMutex held and fViewIndex matching fPending.views. A token already pending is overwritten
// in its old position, so the newest state wins, also when one batch names a token twice.
void WindowMailbox::MergeViews(std::vector<ViewState>&& views)
{
    for (ViewState& view : views) {
        auto known = fViewIndex.find(view.token);
        if (known != fViewIndex.end()) {
            fPending.views[known->second] = std::move(view);
            continue;
        }
        // Indexed before the push, while size() is still the position the view is about to take.
        fViewIndex.emplace(view.token, fPending.views.size());
        fPending.views.push_back(std::move(view));
    }
}

// The window names every view of a removed subtree, so the tokens alone say what goes.
void WindowMailbox::DropViews(const std::vector<int32>& tokens)
{
    auto gone = [&](const ViewState& view) { return std::find(tokens.begin(), tokens.end(), view.token) != tokens.end(); };
    auto& views = fPending.views;
    views.erase(std::remove_if(views.begin(), views.end(), gone), views.end());
    // Erasing shifts the views behind the gap: with tokens 5, 7, 9, dropping 7 moves 9 from
    // position 2 to 1, so the index is rebuilt.
    fViewIndex.clear();
    for (size_t i = 0; i < views.size(); i++)
        fViewIndex.emplace(views[i].token, i);
}

void WindowMailbox::Open(const WindowState& state, std::vector<ViewState> views, Display* display)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fClosed)
            return;
        fPending.open = true;
        fPending.windowChanged = true;
        fPending.state = state;
        // An opening carries the whole window, so removals and views still pending are void;
        // pending probes stay.
        fPending.removed.clear();
        fPending.views.clear();
        fViewIndex.clear();
        MergeViews(std::move(views));
        wake = Filled(display);
    }
    Wake(wake, display);
}

void WindowMailbox::Post(const WindowState* state, std::vector<int32> removed, std::vector<ViewState> views,
    Display* display)
{
    if (!state && removed.empty() && views.empty())
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fClosed)
            return;
        if (state) {
            fPending.state = *state;
            fPending.windowChanged = true;
        }
        // Removals go before the merge, so a token in both lists ends up pending with its new
        // state.
        if (!removed.empty()) {
            DropViews(removed);
            // An opening not taken yet simply lacks the views; otherwise the display is told.
            if (!fPending.open) {
                for (int32 token : removed) {
                    if (std::find(fPending.removed.begin(), fPending.removed.end(), token) == fPending.removed.end())
                        fPending.removed.push_back(token);
                }
            }
        }
        MergeViews(std::move(views));
        wake = Filled(display);
    }
    Wake(wake, display);
}

void WindowMailbox::Close(Display* display)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fClosed)
            return;
        fClosed = true;
        // Probes outlive the reset below, while all other pending changes are dropped.
        std::vector<CarriedProbe> probes = std::move(fPending.probes);
        bool shown = fTaken;
        fPending = WindowChanges();
        fPending.probes = std::move(probes);
        fViewIndex.clear();
        // The close is passed on only if some Take has carried an opening; an opening not yet
        // taken just vanishes.
        if (shown) {
            fPending.close = true;
            wake = Filled(display);
        }
    }
    Wake(wake, display);
}

// Unlike the other posts, this does not look at fClosed, so a probe is still queued after Close.
void WindowMailbox::Probe(int64 serial, void (*reached)(int64 serial), Display* display)
{
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fPending.probes.push_back(CarriedProbe{serial, reached});
        wake = Filled(display);
    }
    Wake(wake, display);
}

WindowChanges WindowMailbox::Take()
{
    std::lock_guard<std::mutex> lock(fMutex);
    WindowChanges taken = std::move(fPending);
    taken.window = fWindow;
    // Stays true once an opening was taken; Close relies on it.
    fTaken = fTaken || taken.open;
    fPending = WindowChanges();
    fViewIndex.clear();
    // Reset under the same lock as the take, so a change is either in this batch or can wake the
    // display again.
    fWoken = false;
    return taken;
}

// fMessage holds the start time shifted left by two, flags in the low bits, and 0 for no message.
// With a start of 1000 and after 500, a call at 1200 returns false with due 1500; a call at 1500
// marks the message and returns true.
bool WindowMailbox::InLongMessage(bigtime_t now, bigtime_t after, bigtime_t* due)
{
    *due = 0;
    int64 message = fMessage.load(std::memory_order_acquire);
    // A failed exchange reloads message, so the next pass judges the current value afresh.
    for (;;) {
        if (message == 0)
            return false;
        if (message & kShownBusy)
            return true;
        const bigtime_t began = message >> 2;
        if (now - began < after) {
            *due = began + after;
            return false;
        }
        // Marked only if it is still the same message: one that ended meanwhile is not shown.
        if (fMessage.compare_exchange_weak(message, message | kShownBusy, std::memory_order_acq_rel))
            return true;
    }
}

std::vector<int32> WindowMailbox::PendingViews() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    std::vector<int32> tokens;
    for (const ViewState& view : fPending.views)
        tokens.push_back(view.token);
    return tokens;
}

int32 WindowMailbox::WakeCount() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fWakeCount;
}

} // namespace kit

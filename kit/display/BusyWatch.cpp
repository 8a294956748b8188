// The busy cursor by the clock: the clock, and the watch a display keeps over its windows.
#include "BusyWatch.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "WindowMailbox.h"

namespace kit {

namespace {

// Constant-initialised: nothing is built at start-up, and a window's thread reads it with one
// relaxed load per message.
std::atomic<BusyClock> gBusyClock{nullptr};

} // namespace

void set_busy_clock(BusyClock clock)
{
    gBusyClock.store(clock, std::memory_order_relaxed);
}

// The coarse monotonic clock: a few milliseconds mean nothing against a quarter second, and it
// reads in half the time of the precise one, on every message of every window.
bigtime_t busy_clock()
{
    const BusyClock clock = gBusyClock.load(std::memory_order_relaxed);
    if (clock)
        return clock();
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// A window between messages is looked at again a quarter of a second later: a message that
// begins meanwhile is then seen before it has lasted kBusyAfter, and the next look is set for
// the moment it does.
bigtime_t BusyWatch::LookAt(Watched& watched, int32 window, bigtime_t now, const Show& show)
{
    bigtime_t due = 0;
    const bool busy = watched.mailbox->InLongMessage(now, kBusyAfter, &due);
    if (busy != watched.busy) {
        watched.busy = busy;
        show(window, busy);
    }
    return due > 0 ? due : now + kBusyAfter;
}

bigtime_t BusyWatch::Took(const std::shared_ptr<WindowMailbox>& mailbox, const WindowChanges& changes, const Show& show)
{
    if (changes.close) {
        fWindows.erase(changes.window);
        return 0;
    }
    // The window is not on the screen before its opening is shown: it is first looked at later.
    if (changes.open) {
        fWindows[changes.window] = Watched{mailbox, false};
        return busy_clock() + kBusyAfter;
    }
    auto known = fWindows.find(changes.window);
    if (known == fWindows.end())
        return 0;
    return LookAt(known->second, changes.window, busy_clock(), show);
}

bigtime_t BusyWatch::Look(const Show& show)
{
    if (fWindows.empty())
        return 0;
    const bigtime_t now = busy_clock();
    bigtime_t next = now + kBusyAfter;
    for (auto& [window, watched] : fWindows)
        next = std::min(next, LookAt(watched, window, now, show));
    return next;
}

bigtime_t BusyWatch::Wait(bigtime_t due) const
{
    if (fWindows.empty() || due <= 0)
        return -1;
    return std::clamp<bigtime_t>(due - busy_clock(), 1000, kBusyAfter);
}

bool BusyWatch::Busy(int32 window) const
{
    auto known = fWindows.find(window);
    return known != fWindows.end() && known->second.busy;
}

} // namespace kit

// The roster: a count of places held, and a wait for it to reach nothing.
#include "WindowRoster.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kit {

namespace {

struct Roster {
    std::mutex mutex;
    std::condition_variable emptied;
    int32 held = 0;
};

// Never destroyed: a window's thread may let go of its place while the process is ending.
Roster& roster()
{
    static Roster* instance = new Roster;
    return *instance;
}

} // namespace

RosterHold RosterHold::Take()
{
    Roster& r = roster();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.held++;
    RosterHold hold;
    hold.fHeld = true;
    return hold;
}

RosterHold& RosterHold::operator=(RosterHold&& other) noexcept
{
    if (this != &other) {
        Release();
        fHeld = other.fHeld;
        other.fHeld = false;
    }
    return *this;
}

void RosterHold::Release()
{
    if (!fHeld)
        return;
    fHeld = false;
    Roster& r = roster();
    // Notified under the mutex: a waiter that sees the roster empty may end the process.
    std::lock_guard<std::mutex> lock(r.mutex);
    if (--r.held == 0)
        r.emptied.notify_all();
}

int32 roster_count()
{
    Roster& r = roster();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.held;
}

bool wait_for_empty_roster(bigtime_t timeout)
{
    Roster& r = roster();
    std::unique_lock<std::mutex> lock(r.mutex);
    auto empty = [&] { return r.held == 0; };
    if (timeout == B_INFINITE_TIMEOUT) {
        r.emptied.wait(lock, empty);
        return true;
    }
    return r.emptied.wait_for(lock, std::chrono::microseconds(timeout), empty);
}

} // namespace kit

// The roster of what the process has on its display, which decides when the program may end
// and its display may be unset: when nothing is left on it.
#pragma once

#include "OS.h"
#include "SupportDefs.h"

namespace kit {

// A place in the roster. Held for every window from its first showing until it is deleted, for
// every alert while its caller waits, for every file panel while it shows, and by the program
// for its call of the add-on until that returns, so that a window opened from any window's
// thread at any time is counted before the one that opened it can go. Taking and letting go
// never block; any thread may do either (a panel is let go of on the display's thread).
class RosterHold {
public:
    RosterHold() = default;         // holds nothing
    static RosterHold Take();
    ~RosterHold() { Release(); }
    RosterHold(RosterHold&& other) noexcept : fHeld(other.fHeld) { other.fHeld = false; }
    RosterHold& operator=(RosterHold&& other) noexcept;
    RosterHold(const RosterHold&) = delete;
    RosterHold& operator=(const RosterHold&) = delete;

    void Release();
    bool Held() const { return fHeld; }

private:
    bool fHeld = false;
};

// How many places are held now.
int32 roster_count();
// Until no place is held; false when the limit (in microseconds) passed first.
bool wait_for_empty_roster(bigtime_t timeout = B_INFINITE_TIMEOUT);

} // namespace kit

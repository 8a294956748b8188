// When a long walk of folders shows that it is working: not at all during its first moments,
// so that a quick walk shows nothing, then a few times a second.
#pragma once

#include <chrono>
#include <cstdint>

// Asked once per entry by the thread that walks; looks at the clock only every few entries,
// so that asking costs next to nothing. Not shared between threads.
class WalkPacer {
public:
    using Clock = std::chrono::steady_clock;

    WalkPacer(Clock::duration delay, Clock::duration interval)
        : fNext(Clock::now() + delay), fInterval(interval)
    {
    }

    // True once the delay has passed, and then again each time a further interval has.
    bool Due()
    {
        if (++fAsked % kEntriesPerLook != 0)
            return false;
        Clock::time_point now = Clock::now();
        if (now < fNext)
            return false;
        fStarted = true;
        fNext = now + fInterval;
        return true;
    }
    // Whether Due has said yes yet: the walk has been long.
    bool Started() const { return fStarted; }

private:
    // Entries come microseconds apart; this many is still well under the interval.
    static constexpr uint32_t kEntriesPerLook = 16;

    Clock::time_point fNext;
    Clock::duration fInterval;
    uint32_t fAsked = 0;
    bool fStarted = false;
};

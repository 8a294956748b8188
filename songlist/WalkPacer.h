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

    // Where every pacer reads the time: the steady clock, unless a test has set a source of its
    // own, so that what a walk shows depends on how many entries it took and not on how fast
    // the build or the machine is. The source is called on the walking thread, so it may also
    // hold a walk where the test wants it. Null puts the steady clock back.
    using TimeSource = Clock::time_point (*)();
    static void SetTimeSource(TimeSource source);
    static Clock::time_point Now();

    WalkPacer(Clock::duration delay, Clock::duration interval) : fNext(Now() + delay), fInterval(interval) {}

    // True once the delay has passed, and then again each time a further interval has.
    bool Due()
    {
        if (++fAsked % kEntriesPerLook != 0)
            return false;
        Clock::time_point now = Now();
        if (now < fNext)
            return false;
        fNext = now + fInterval;
        return true;
    }

private:
    // Entries come microseconds apart; this many is still well under the interval.
    static constexpr uint32_t kEntriesPerLook = 16;

    Clock::time_point fNext;
    Clock::duration fInterval;
    uint32_t fAsked = 0;
};

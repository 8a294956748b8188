// A clock for the walks of one test: each look at it finds it a millisecond later, so a walk
// shows that it is busy after the same number of entries however fast the build runs, and at a
// look the test chooses it holds the walk until the test lets it go on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "WalkPacer.h"

namespace ts_test {

// One at a time, for the length of a test; the walks read it on their own threads.
class SteppedWalkClock {
public:
    SteppedWalkClock()
    {
        State& state = Shared();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.Reset();
        }
        WalkPacer::SetTimeSource(&Now);
    }
    ~SteppedWalkClock()
    {
        Release();
        WalkPacer::SetTimeSource(nullptr);
    }
    SteppedWalkClock(const SteppedWalkClock&) = delete;
    SteppedWalkClock& operator=(const SteppedWalkClock&) = delete;

    // A walk that looks at the clock for the look-th time (counted from the clock's making)
    // waits there until Release, or until the test has long failed.
    void HoldAt(int64_t look)
    {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.holdAt = look;
    }
    // Whether a walk waits at the look last given to HoldAt now.
    bool Holding() const
    {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        return state.heldAt >= 0 && state.heldAt == state.holdAt;
    }
    // Lets a held walk go on; a hold set before this with HoldAt applies to later looks.
    void Release()
    {
        State& state = Shared();
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.releases++;
        }
        state.changed.notify_all();
    }
    // No look finds any time passed: no pacer ever becomes due.
    void Freeze()
    {
        State& state = Shared();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.frozen = true;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int64_t looks = 0;
        int64_t holdAt = -1;
        int64_t releases = 0;
        int64_t heldAt = -1;    // the look a walk waits at, -1 while none does
        bool frozen = false;

        void Reset() { looks = 0, holdAt = -1, releases = 0, heldAt = -1, frozen = false; }
    };

    static State& Shared()
    {
        static State state;
        return state;
    }

    static WalkPacer::Clock::time_point Now()
    {
        State& state = Shared();
        std::unique_lock<std::mutex> lock(state.mutex);
        const int64_t look = ++state.looks;
        if (look == state.holdAt) {
            state.heldAt = look;
            const int64_t releases = state.releases;
            state.changed.wait_for(lock, std::chrono::seconds(60), [&] { return state.releases != releases; });
            state.heldAt = -1;
        }
        return WalkPacer::Clock::time_point(std::chrono::milliseconds(state.frozen ? 0 : look));
    }
};

} // namespace ts_test

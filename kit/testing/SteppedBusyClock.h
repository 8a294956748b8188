// A busy clock that a test steps (BusyWatch.h): time passes for the windows' messages only when
// the test says so, so that whether a window shows the busy cursor never depends on how fast
// the build or the machine runs.
#pragma once

#include <atomic>

#include "BusyWatch.h"

namespace ts_test {

// One at a time, for the length of a test; read on the windows' and the display's threads.
class SteppedBusyClock {
public:
    SteppedBusyClock()
    {
        Time().store(kStart);
        kit::set_busy_clock(&Now);
    }
    ~SteppedBusyClock() { kit::set_busy_clock(nullptr); }
    SteppedBusyClock(const SteppedBusyClock&) = delete;
    SteppedBusyClock& operator=(const SteppedBusyClock&) = delete;

    void Advance(bigtime_t microseconds) { Time().fetch_add(microseconds); }

private:
    static constexpr bigtime_t kStart = 1000000;

    static std::atomic<bigtime_t>& Time()
    {
        static std::atomic<bigtime_t> time{kStart};
        return time;
    }
    static bigtime_t Now() { return Time().load(); }
};

} // namespace ts_test

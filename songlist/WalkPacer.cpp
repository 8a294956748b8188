// The time the walk pacers read: the steady clock, or a test's own source.
#include "WalkPacer.h"

#include <atomic>

namespace {

// Constant-initialised, so nothing is built for it when the image loads.
std::atomic<WalkPacer::TimeSource>& time_source()
{
    static std::atomic<WalkPacer::TimeSource> source{nullptr};
    return source;
}

} // namespace

void WalkPacer::SetTimeSource(TimeSource source)
{
    time_source().store(source);
}

WalkPacer::Clock::time_point WalkPacer::Now()
{
    const TimeSource source = time_source().load(std::memory_order_relaxed);
    return source != nullptr ? source() : Clock::now();
}

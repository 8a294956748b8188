// The display thread's mark and the report of a blocking call made on it.
#include "DisplayThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace kit {

namespace {

// Counts the marks alive on each thread; a blocking call asks whether its own thread has one, and
// if so is reported through the swappable handler and refused.
thread_local int tDisplayMarks = 0;

void default_report(const char* call)
{
    std::fprintf(stderr, "kit: %s on the display thread would deadlock: refused\n", call);
#ifndef NDEBUG
    std::abort();
#endif
}

std::atomic<refusal_report>& report_slot()
{
    static std::atomic<refusal_report> slot{nullptr};
    return slot;
}

} // namespace

DisplayThreadMark::DisplayThreadMark()
{
    tDisplayMarks++;
}

DisplayThreadMark::~DisplayThreadMark()
{
    // With two nested marks, ending the inner one leaves 1, so the thread still counts as marked.
    tDisplayMarks--;
}

bool on_display_thread()
{
    return tDisplayMarks > 0;
}

bool refuse_on_display_thread(const char* call)
{
    if (!on_display_thread())
        return false;
    // Loaded once, so a concurrent swap cannot make the pointer null between test and call.
    refusal_report report = report_slot().load();
    (report ? report : default_report)(call);
    return true;
}

refusal_report set_refusal_report(refusal_report report)
{
    return report_slot().exchange(report);
}

} // namespace kit

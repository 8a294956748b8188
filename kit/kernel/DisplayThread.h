// The display's own thread, and the blocking calls that are refused on it because they would
// wait for that very thread.
#pragma once

namespace kit {

// Marks the calling thread as a display's own thread (the one that draws and answers alerts,
// pop-ups and panels) for the mark's life. Made and destroyed on that thread; marks nest.
class DisplayThreadMark {
public:
    DisplayThreadMark();
    ~DisplayThreadMark();
    DisplayThreadMark(const DisplayThreadMark&) = delete;
    DisplayThreadMark& operator=(const DisplayThreadMark&) = delete;
};

bool on_display_thread();

// Kit-internal: what a blocking call (BAlert::Go, a synchronous pop-up, taking a looper's lock)
// asks first. On the display thread the call could only deadlock: the misuse is reported and
// the answer is true, and the caller then refuses (an error status, false or null, as its
// documentation says). The report is an assertion in a debug build, which ends the process
// with the call's name on standard error, and that warning alone in a release build.
bool refuse_on_display_thread(const char* call);

// How a refusal is reported; null puts back the default described above. Returns the one it
// replaces. For the tests of the refusal itself, which must see the status in every build.
typedef void (*refusal_report)(const char* call);
refusal_report set_refusal_report(refusal_report report);

} // namespace kit

// The busy cursor by the clock: a window whose thread has been inside one message for a quarter
// of a second shows it until that message is done, whatever the message was. Both displays
// watch the same way, from their own threads, so the window's thread pays for no more than a
// clock read and two atomic operations a message.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "SupportDefs.h"

namespace kit {

class WindowMailbox;
struct WindowChanges;

// How long a window's thread may work on one message before the busy cursor says so: about
// when a person starts to wonder why the window does not answer.
inline constexpr bigtime_t kBusyAfter = 250000;

// The clock that windows stamp their messages with and displays compare against, in
// microseconds: the system's coarse monotonic clock, unless a test has set a clock of its own
// that it steps (null puts the system's back). Safe from any thread.
using BusyClock = bigtime_t (*)();
void set_busy_clock(BusyClock clock);
bigtime_t busy_clock();

// The windows a display shows, and for each whether it shows it busy because its thread is in
// a long message. Used on the display's own thread only. The display looks (Look) whenever the
// last look said, and after it has shown what it took from a mailbox (Took): a window whose
// long message has ended sends its state once more, and that is how the display hears of it.
class BusyWatch {
public:
    // Told of every change of a window's busy state, with the window's token.
    using Show = std::function<void(int32 window, bool busy)>;

    // As the display takes changes from mailbox, before it shows them (so before it reaches
    // the idle probes they carry): an opening starts the watch on the window, a closing ends
    // it, and any other change has the window looked at again. Returns when to look at it
    // next, on the busy clock; 0 when it is not watched.
    bigtime_t Took(const std::shared_ptr<WindowMailbox>& mailbox, const WindowChanges& changes, const Show& show);
    // Looks at every window watched. Returns when to look next, on the busy clock; 0 when no
    // window is watched.
    bigtime_t Look(const Show& show);
    // How long from now (on the busy clock) the next look is due, at least a millisecond and at
    // most kBusyAfter, for a display's timer; -1 when no look is due, no window being watched.
    bigtime_t Wait(bigtime_t due) const;
    bool Busy(int32 window) const;

private:
    struct Watched {
        std::shared_ptr<WindowMailbox> mailbox;
        bool busy = false;
    };
    bigtime_t LookAt(Watched& watched, int32 window, bigtime_t now, const Show& show);

    std::unordered_map<int32, Watched> fWindows;
};

} // namespace kit

// Idle probes: how a test waits until a looper, and the screen that shows a window, have caught
// up with everything posted before. The looper's side; a display only calls back.
#pragma once

#include "SupportDefs.h"

namespace kit {

// A message a looper answers once everything posted to it before has been
// handled (and what those posted to it in turn). A window then carries the probe's "serial"
// (int64) through its mailbox, and the display calls idle_probe_reached once it has shown
// everything before it (WindowMailbox::Probe hands it the function, so the display never
// posts); a looper without a display reaches it at once. A display's test API uses it to
// wait until a window and the screen have caught up.
enum : uint32 { kIdleProbe = '_IDL' };
void idle_probe_reached(int64 serial);
// Posts a probe to the window: its serial, or -1 when the window is gone.
int64 post_idle_probe(int32 window);
// Waits up to timeout (microseconds) for the probe; true once it was reached. A waiter that
// gives up forgets the probe, and a forgotten probe reached later leaves nothing behind; every
// probe posted is waited for until reached, or forgotten.
bool wait_for_idle_probe(int64 serial, bigtime_t timeout);
void forget_idle_probe(int64 serial);

} // namespace kit

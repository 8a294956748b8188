// The program's window, in an image of its own that the program loads only when it opens a
// window: the Qt display and everything Qt stay out of a run that only writes a playlist (-o).
#pragma once

#include "AddOnEntries.h"

// The library's file name, looked for where the add-on image is.
inline constexpr const char kWindowImageName[] = "libtunestrand-window.so";

// The image's entry, "run_window": runs the display on the calling thread (the process's main
// thread) while process_refs runs on refs on a thread of its own, until every window has gone.
// process_refs starts before the display is set, so that its walk runs while Qt starts: what it
// needs the display for waits for it (kit::wait_for_display).
// The program's exit status; a display that cannot be opened is named on standard error.
extern "C" typedef int (*run_window_function)(process_refs_function processRefs, const BMessage* refs,
    const char* programName);

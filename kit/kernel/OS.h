// Threads as the kit knows them: numbered, joinable by number from any thread.
#pragma once

#include <functional>

#include "SupportDefs.h"

typedef int32 thread_id;

#define B_INFINITE_TIMEOUT (INT64_MAX)

// Starts fn on a new thread and returns its id (positive). Kit-internal: loopers and the
// program use it. A thread that ends with nobody waiting for it is joined at a later spawn, so
// windows that close by themselves leave nothing behind; waiting for it afterwards still works.
thread_id spawn_kit_thread(std::function<void()> fn);

// Said by a kit thread that is about to do its last act that someone may be waiting on (a
// window deleting itself, which may let the program end): if the process exits meanwhile, it
// waits for this thread to end and joins it, so that the thread is not left unjoined.
void kit_thread_ending();

// Blocks until the thread has ended. B_OK, or B_BAD_THREAD_ID for an unknown id, one that was
// waited for already, or when called by the thread on itself. exitValue, when given, is set to 0.
status_t wait_for_thread(thread_id thread, status_t* exitValue);

// The id of the calling thread when the kit started it, otherwise a negative value.
thread_id find_thread(const char* name);

// Microseconds on a clock that only goes forward (not the time of day): what input is stamped
// with, so that how far apart two keys came can be told.
bigtime_t system_time();

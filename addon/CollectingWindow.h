// The small window that says Tunestrand is working while a long first filling of the list
// runs: "Collecting songs…", the number found so far, and Cancel.
#pragma once

#include <atomic>

#include "Window.h"

class BStringView;

// Made and shown by the thread that fills the main window, which then updates it from time
// to time and finally quits it; runs on its own thread once shown. Cancel (or its close box)
// only marks it cancelled: the filling thread looks and stops.
class CollectingWindow : public BWindow {
public:
    explicit CollectingWindow(BRect screen);

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    // From the filling thread, which takes the window's lock for it.
    void SetCount(int32 songs);
    bool Cancelled() const { return fCancelled.load(); }

private:
    BStringView* fCountView;
    std::atomic<bool> fCancelled{false};
};

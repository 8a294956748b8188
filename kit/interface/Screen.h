// BScreen: the screen a window is on; here only the main screen's frame.
#pragma once

#include "InterfaceDefs.h"
#include "Rect.h"

// Threads: any. It asks the display each time, so it never holds stale sizes.
class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);

    bool IsValid() const { return fValid; }
    // (0, 0, width - 1, height - 1); (0, 0, 1023, 767) without a display.
    BRect Frame() const;

private:
    bool fValid;
};

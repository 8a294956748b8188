// What becomes of a program whose screen Qt loses: its own ending in place of Qt's.
#pragma once

namespace kit {

// How Qt lost the screen.
enum class DisplayLoss {
    kCannotConnect,   // Qt could not connect to the X server at start
    kWentAway,        // the X server went away while the program ran
    kCannotStart,     // Qt could not set up its platform at all (message says why)
};

// Told of a lost screen, on whichever thread Qt noticed it; must end the process (with _exit:
// the windows' threads are still running) and never return to Qt.
using DisplayLost = void (*)(DisplayLoss loss, const char* message);

// Qt ends the process itself when it loses its screen: by abort() when it cannot connect or
// start its platform, by exit() when the X server goes away later, with other threads still
// running. Once this is set (on the main thread, before the QtDisplay is made), lost is told
// instead, where Qt reports it. Qt's other messages go on to where they went before.
void set_display_lost(DisplayLost lost);

} // namespace kit

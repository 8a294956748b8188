// The window image: the Qt display opened on the X server (or the platform Qt is told of), the
// program's icon, and process_refs on a thread of its own while the display runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <unistd.h>

#include <xcb/xcb.h>

#include "Display.h"
#include "DisplayLoss.h"
#include "EntryRef.h"
#include "IconImage.h"
#include "Message.h"
#include "OS.h"
#include "QtDisplay.h"
#include "WindowImage.h"
#include "WindowRoster.h"

namespace {

bool set_in_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Qt aborts the process when the X server it is to use does not answer: ask it first.
bool x_server_answers(const char* display)
{
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

// In place of Qt's abort or exit when it loses its screen: the program's own message, and
// status 1 at once. Nothing is lost that was saved: a playlist is whole on the disk once Save
// has renamed it in.
[[noreturn]] void display_lost(kit::DisplayLoss loss, const char* message)
{
    const char* display = std::getenv("DISPLAY");
    // A server that went away while Qt set up its connection makes Qt fail to start its X
    // platform, in words that blame the installation.
    if (loss == kit::DisplayLoss::kCannotStart && display != nullptr && display[0] != '\0' && !x_server_answers(nullptr))
        loss = kit::DisplayLoss::kCannotConnect;
    switch (loss) {
        case kit::DisplayLoss::kWentAway:
            std::fputs("tunestrand: the X server went away, and the window with it\n", stderr);
            break;
        case kit::DisplayLoss::kCannotConnect:
            std::fprintf(stderr, "tunestrand: cannot open the window: no X server answers at DISPLAY=%s;"
                                 " -o FILE writes the playlist without one\n", display ? display : "");
            break;
        case kit::DisplayLoss::kCannotStart:
            std::fprintf(stderr, "tunestrand: cannot open the window: %s\n", message);
            break;
    }
    _exit(1);
}

// The icon in every window's title bar and in the task switcher, at the sizes they pick from;
// the desktop entry's name lets a task manager match the windows to it.
void set_program_icon(kit::QtDisplay& display)
{
    std::vector<kit::QtDisplay::IconSquare> squares;
    for (int size : {16, 32, 48, 64, 128})
        squares.push_back({size, icon_pixels(size)});
    display.SetProgramIcon(squares, "tunestrand");
}

} // namespace

extern "C" [[gnu::visibility("default")]] int run_window(process_refs_function processRefs, const BMessage* refs,
    const char* programName)
{
    const bool platformChosen = set_in_environment("QT_QPA_PLATFORM");
    const bool onX = platformChosen ? std::strncmp(std::getenv("QT_QPA_PLATFORM"), "xcb", 3) == 0
                                    : !set_in_environment("WAYLAND_DISPLAY");
    if (onX && !x_server_answers(nullptr)) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "tunestrand: cannot open the window: no X server answers at DISPLAY=%s;"
                             " -o FILE writes the playlist without one\n", display ? display : "");
        return 1;
    }
    BMessage selection(*refs);
    entry_ref folder;
    get_ref_for_path(".", &folder);
    // Qt reads options of its own from the arguments it is given; the user's paths are not
    // for it, so it sees the program's name alone. They outlive the display, which keeps them.
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(programName), nullptr};
    // The selection's walk begins before Qt has started, which takes tens of milliseconds of
    // its own; what process_refs needs the display for waits until it is set below. The display
    // is made on this thread, the process's main one, which Qt's widgets must run on.
    std::optional<kit::QtDisplay> display;
    // process_refs returns once the main window's thread has ended, but what that window opened
    // (preferences, alerts, panels) may outlive it: Qt's loop ends when the roster is empty.
    thread_id caller = spawn_kit_thread([&] {
        {
            kit::RosterHold opening = kit::RosterHold::Take();
            processRefs(folder, &selection, nullptr);
        }
        kit::wait_for_empty_roster();
        // There is a display to end once one is set.
        kit::wait_for_display();
        display->Quit();
    });
    // Where Qt cannot start, display_lost ends the process, the walk's thread with it.
    kit::set_display_lost(display_lost);
    display.emplace(qtArgc, qtArgv);
    set_program_icon(*display);
    kit::set_display(&*display);
    display->Run();
    wait_for_thread(caller, nullptr);
    // Nothing is on the display any more; set_display waits for the last thread still holding it.
    kit::set_display(nullptr);
    return 0;
}

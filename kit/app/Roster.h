// BRoster: starts the user's preferred application for a MIME type.
#pragma once

#include <string>
#include <vector>

#include "SupportDefs.h"

typedef int32 team_id;

// Stateless, so the one roster is a constant made at compile time and any thread may use it.
class BRoster {
public:
    constexpr BRoster() = default;

    // Starts the desktop's default application for mimeType with the argc paths in args, each
    // handed to it as one file argument, bytes unchanged (a relative path is made absolute
    // against the current folder, so no argument can pass for an option). Never through a
    // shell. "text/x-playlist", which desktops do not know, falls back to the default
    // application for M3U playlists. team, when given, receives the new process's id, or -1
    // when it is not known.
    // B_OK once the application was started; B_BAD_VALUE for a null or empty type, a negative
    // count, or a null argument; B_LAUNCH_FAILED_NO_PREFERRED_APP when the type has no
    // default application; B_LAUNCH_FAILED when starting it failed.
    status_t Launch(const char* mimeType, int argc, const char* const* args, team_id* team = nullptr) const;

    // Kit extension. An installed application, by its desktop file's id and its name.
    struct App {
        std::string id;
        std::string name;
    };
    // The installed applications the desktop names for mimeType, best first, at most most of
    // them: those that say they open it, then those it would fall back to. None for an unknown
    // type.
    std::vector<App> AppsForType(const char* mimeType, int32 most) const;
    // Makes the application the desktop's default for mimeType, in the user's own mimeapps.list,
    // as the desktop's settings do. B_OK; B_BAD_VALUE for an unknown application; B_ERROR when
    // the desktop could not store it.
    status_t SetPreferredApp(const char* mimeType, const char* appId) const;
};

extern const BRoster* const be_roster;

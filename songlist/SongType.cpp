// The song and playlist types, in one place for the walk and for the playlist's target.
#include "SongType.h"

#include <cstring>
#include <gio/gio.h>

namespace {

constexpr const char* kPlaylistTypes[] = {
    "text/x-playlist",
    "audio/x-mpegurl",
    "audio/mpegurl",
    "audio/x-scpls",
    "audio/x-ms-asx",
    "application/vnd.apple.mpegurl",
};

} // namespace

bool is_playlist_type(const char* type)
{
    for (const char* playlist : kPlaylistTypes) {
        if (std::strcmp(type, playlist) == 0)
            return true;
    }
    // Aliases and subclasses ("audio/x-m3u", "application/x-ms-asx") as the database knows them.
    for (const char* playlist : kPlaylistTypes) {
        if (g_content_type_is_a(type, playlist))
            return true;
    }
    return false;
}

bool is_song_type(const char* type)
{
    return std::strncmp(type, "audio", 5) == 0 && !is_playlist_type(type);
}

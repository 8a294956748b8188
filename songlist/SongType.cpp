// The song and playlist types, in one place for the walk and for the playlist's target.
#include "SongType.h"

#include <cstring>

#include "GioLibrary.h"

namespace {

constexpr const char* kPlaylistTypes[] = {
    "text/x-playlist",
    "audio/x-mpegurl",
    "audio/mpegurl",
    "audio/x-scpls",
    "audio/x-ms-asx",
    "application/vnd.apple.mpegurl",
};

// The songs' types files are most often typed with, which the shared MIME database holds as no
// kind of playlist: these are decided here, without loading the database for every run.
constexpr const char* kSongTypes[] = {
    "audio/mpeg",
    "audio/flac",
    "audio/x-flac",
    "audio/mp4",
    "audio/x-m4a",
    "audio/aac",
    "audio/ogg",
    "audio/x-vorbis+ogg",
    "audio/x-opus+ogg",
    "audio/x-flac+ogg",
    "audio/opus",
    "audio/x-wav",
    "audio/wav",
    "audio/vnd.wave",
    "audio/x-aiff",
    "audio/x-ms-wma",
    "audio/webm",
    "audio/x-matroska",
    "audio/x-ape",
    "audio/x-wavpack",
    "audio/x-musepack",
    "audio/midi",
};

bool listed(const char* type, const auto& table)
{
    for (const char* listedType : table) {
        if (std::strcmp(type, listedType) == 0)
            return true;
    }
    return false;
}

} // namespace

bool is_playlist_type(const char* type)
{
    if (listed(type, kPlaylistTypes))
        return true;
    if (listed(type, kSongTypes))
        return false;
    // Aliases and subclasses ("audio/x-m3u", "application/x-ms-asx") as the database knows them.
    const GioLibrary* gio = gio_library();
    if (gio == nullptr)
        return false;
    for (const char* playlist : kPlaylistTypes) {
        if (gio->content_type_is_a(type, playlist))
            return true;
    }
    return false;
}

bool is_song_type(const char* type)
{
    return std::strncmp(type, "audio", 5) == 0 && !is_playlist_type(type);
}

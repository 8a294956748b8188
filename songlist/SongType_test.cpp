// Which types are songs': the answers decided without the MIME database agree with the
// database's own, and what only the database knows (aliases, subclasses) is still asked of it.
#include <cstring>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "SongType.h"

namespace {

const char* const kPlaylists[] = {"text/x-playlist", "audio/x-mpegurl", "audio/mpegurl", "audio/x-scpls",
    "audio/x-ms-asx", "application/vnd.apple.mpegurl"};

// What the database says: audio, and no kind of any playlist type.
bool song_by_the_database(const char* type)
{
    if (std::strncmp(type, "audio", 5) != 0)
        return false;
    for (const char* playlist : kPlaylists) {
        if (g_content_type_is_a(type, playlist))
            return false;
    }
    return true;
}

TEST(SongType, AgreesWithTheMimeDatabase)
{
    // The common song types (decided without the database), the playlists' types and their
    // aliases (asked of it), and types it does not know.
    const char* const types[] = {"audio/mpeg", "audio/flac", "audio/x-flac", "audio/mp4", "audio/x-m4a", "audio/aac",
        "audio/ogg", "audio/x-vorbis+ogg", "audio/x-opus+ogg", "audio/x-flac+ogg", "audio/opus", "audio/x-wav",
        "audio/wav", "audio/vnd.wave", "audio/x-aiff", "audio/x-ms-wma", "audio/webm", "audio/x-matroska",
        "audio/x-ape", "audio/x-wavpack", "audio/x-musepack", "audio/midi", "audio/x-mpegurl", "audio/mpegurl",
        "audio/x-m3u", "audio/m3u", "audio/x-mp3-playlist", "audio/x-scpls", "audio/scpls", "audio/x-ms-asx",
        "application/vnd.apple.mpegurl", "text/x-playlist", "audio/x-unknown-to-anyone", "audiobook/x-thing",
        "image/jpeg", "text/plain", "Audio/mpeg"};
    for (const char* type : types)
        EXPECT_EQ(is_song_type(type), song_by_the_database(type)) << type;
    EXPECT_TRUE(is_playlist_type("audio/x-m3u"));
    EXPECT_TRUE(is_playlist_type("application/x-ms-asx"));
    EXPECT_FALSE(is_playlist_type("audio/mpeg"));
}

} // namespace

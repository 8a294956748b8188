// Which MIME types make a file a song: the walk's rule, which also decides what a playlist may
// never be written over.
#pragma once

// A playlist's type: "text/x-playlist" (what this program gives its playlists), the M3U, PLS
// and ASX types the desktop gives playlists, and any type the shared MIME database holds as
// a kind of one of these.
bool is_playlist_type(const char* type);

// A song's type: one that begins with "audio" (case matters) and is not a playlist's. The
// desktop types playlists as audio, and a playlist listed as a song would list itself once
// saved among its songs.
bool is_song_type(const char* type);

// The playlist formats that carry songs' tags (extended M3U, PLS, XSPF) beside the plain M3U,
// chosen by the file's name: their names, their types, and the text of each.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "SupportDefs.h"

struct SongTags;

enum class PlaylistFormat { kM3u, kExtendedM3u, kPls, kXspf };

// By the name's extension, whatever its case: ".m3u8", ".pls", ".xspf"; anything else is M3U.
PlaylistFormat playlist_format_of_name(const std::string& name);
// By the words the command line takes: "m3u", "extm3u", "pls", "xspf". False for another.
bool playlist_format_of_word(const char* word, PlaylistFormat* format);
// The MIME type the file is given.
const char* playlist_format_type(PlaylistFormat format);
// The extension that chooses the format (".m3u8"), and what a save panel calls its files.
const char* playlist_format_extension(PlaylistFormat format);
const char* playlist_format_label(PlaylistFormat format);
// Every format, in the order a save panel offers them.
inline constexpr PlaylistFormat kPlaylistFormats[] = {PlaylistFormat::kM3u, PlaylistFormat::kExtendedM3u,
    PlaylistFormat::kPls, PlaylistFormat::kXspf};

// A path as a line of a playlist names it, in every format of lines: "./" in front of a relative
// one that begins with "#" or a blank, which players would read as a comment or trim.
std::string playlist_line(const std::string& path);
// Whether a path holds a line feed or a carriage return, and so cannot be a line: it would read
// as two songs, the second of its author's choosing. Every format of lines leaves it out.
bool breaks_lines(std::string_view path);

// One song as a tagged playlist names it.
struct TaggedSong {
    std::string line;               // its path, absolute or relative to the playlist's folder
    const SongTags* tags = nullptr; // null or empty fields: not known
};

// The whole file of songs in format (not M3U, which is the writer's own), in UTF-8. In
// extended M3U and PLS each path is a line, so a path holding a line break is left out and
// named in leftOut; XSPF encodes every byte of a path, so it leaves nothing out.
std::string tagged_playlist_text(PlaylistFormat format, const std::vector<TaggedSong>& songs,
    std::vector<std::string>* leftOut);

// What a player shows for a song: "Artist - Title", or the title alone; the file's name
// without its extension when it has no title. One line of valid UTF-8.
std::string shown_title(const std::string& path, const SongTags* tags);

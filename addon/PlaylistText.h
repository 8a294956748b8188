// The bytes of a playlist file, made from a list in one place (PlaylistWriter.cpp) in the
// format its name chooses, and the way a path that cannot be a line is shown to the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "PlaylistFormats.h"

class BListView;
class SongTargetWatch;
class TagCache;

// The playlist text of a list: each line's path and a line feed, in list order, all lines
// or only the selected ones. The one place the file's bytes are made. A path that cannot be
// a line (breaks_lines) is left out and named in leftOut. The text is handed to write in
// blocks, in order, until write returns a negative status, which is then the result; else the
// result is the sum of what write returned.
// watch, when given, is shown every song of the list, selected or not, written or left out.
ssize_t write_playlist_text(const BListView& list, bool selectedOnly,
    const std::function<ssize_t(const char*, size_t)>& write, std::vector<std::string>* leftOut,
    SongTargetWatch* watch = nullptr);

// The list's songs (all, or the selected ones) with their tags, read first where tags has
// none yet; lineOf, when given, turns each path into the line the playlist names it by.
std::vector<TaggedSong> tagged_songs(const BListView& list, bool selectedOnly, TagCache* tags,
    const std::function<std::string(const std::string&)>& lineOf = {});
// The list's song paths, all or the selected ones, in list order.
std::vector<std::string> song_paths(const BListView& list, bool selectedOnly);

// The one place a playlist's format is chosen: the plain text (write_playlist_text), or the
// whole text of a tagged format handed to write in one piece. The result is as above.
ssize_t write_playlist_in(PlaylistFormat format, const BListView& list, bool selectedOnly, TagCache* tags,
    const std::function<std::string(const std::string&)>& lineOf,
    const std::function<ssize_t(const char*, size_t)>& write, std::vector<std::string>* leftOut,
    SongTargetWatch* watch = nullptr);

// The same text in one string.
struct PlaylistText {
    std::string text;
    std::vector<std::string> leftOut;
};
PlaylistText playlist_text(const BListView& list, bool selectedOnly);

// A path as a message shows it: on one line, its line breaks and backslashes written as
// \n, \r and \\.
std::string printable_path(const std::string& path);

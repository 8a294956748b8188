// The bytes of a playlist file, made from a list in one place (PlaylistWriter.cpp), and the
// way a path that cannot be a line is shown to the user.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

class BListView;

// The playlist text of a list: each line's path and a line feed, in list order, all lines
// or only the selected ones. The one place the file's bytes are made. A path that holds a line
// feed or a carriage return cannot be one line (it would read as two songs, the second of its
// author's choosing), so it is left out and named in leftOut. The text is handed to write in
// blocks, in order, until write returns a negative status, which is then the result; else the
// result is the sum of what write returned.
ssize_t write_playlist_text(const BListView& list, bool selectedOnly,
    const std::function<ssize_t(const char*, size_t)>& write, std::vector<std::string>* leftOut);

// The same text in one string.
struct PlaylistText {
    std::string text;
    std::vector<std::string> leftOut;
};
PlaylistText playlist_text(const BListView& list, bool selectedOnly);

// A path as a message shows it: on one line, its line breaks and backslashes written as
// \n, \r and \\.
std::string printable_path(const std::string& path);

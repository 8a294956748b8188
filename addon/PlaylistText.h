// The bytes of a playlist file, made from a list or a walk in one place (PlaylistWriter.cpp)
// in the format its name chooses, and the way a path that cannot be a line is shown to the user.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "PlaylistFormats.h"

class BListView;
class SongTargetWatch;
class TagCache;

// A plain playlist's text, made one song at a time: each path and a line feed, handed to write
// in blocks as they fill, every block but the last of the same length (a line may begin in one
// and end in the next). The one place the file's bytes are made. A path that cannot be a line
// (breaks_lines) is left out and named in leftOut; after a failed write nothing more is written,
// but every song left out is still named. kAhead writes each block on a thread of its own while
// the next one is made (or on the caller's, when that thread is behind), for songs that come as
// fast as memory gives them (a list); kHere writes it on the caller's thread, for songs that
// come slower than a disk takes them (a walk), where a second thread would only wait and be
// woken. Used by one thread.
class PlaylistLines {
public:
    enum Writing { kHere, kAhead };

    PlaylistLines(const std::function<ssize_t(const char*, size_t)>& write, std::vector<std::string>* leftOut,
        Writing writing);
    ~PlaylistLines();
    PlaylistLines(const PlaylistLines&) = delete;
    PlaylistLines& operator=(const PlaylistLines&) = delete;

    // The song's line; false once a write has failed.
    bool Add(std::string_view path);
    bool Failed() const { return fFailed; }
    // Writes what is left: the sum of what write returned, or its first failure.
    ssize_t Finish();

private:
    class BlockWriter;
    // Into the block, handing each block on as it fills.
    void Append(const char* bytes, size_t length);
    void Hand();
    void Take(ssize_t written);

    std::function<ssize_t(const char*, size_t)> fWrite;
    std::vector<std::string>* fLeftOut;
    std::string fBlock;
    std::unique_ptr<BlockWriter> fAhead;   // kAhead only
    ssize_t fResult = 0;
    bool fFailed = false;
    bool fFinished = false;
};

// The playlist text of a list, in list order, all lines or only the selected ones, made by
// PlaylistLines: the result is the sum of what write returned, or its first failure.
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

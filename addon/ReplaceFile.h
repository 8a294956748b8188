// Replacing a file as a whole: the new content is written beside it and renamed into place,
// so that a failure at any point leaves the old file as it was.
#pragma once

#include <functional>
#include <string>

#include "SupportDefs.h"

// What became of the file that a replace_file was to replace.
enum class OldFile {
    kNone,      // there was none
    kKept,      // it is as it was (always so after a failure on the rename path, and after one
                // in place once the old content is put back)
    kChanged,   // written in place (see below); after a failure it may hold part of the new
};

// Writes the content, typed type, to a new file in the folder of path (after following links,
// so a link keeps leading to the playlist; the file has no name until it is whole, where the
// file system allows, so that a writer killed on the way leaves nothing behind) and renames
// it over path, keeping an existing file's owner, group, mode and its other user extended
// attributes. Where a rename would split the file's hard links or cannot keep its owner, the
// file is written in place instead, but only once the new content has been made and its room
// reserved on the disk (so a full disk or a file-size limit stops it before the old content is
// touched), and cut to length last; should writing it or the last sync fail, the old content
// (kept in memory) is put back.
// B_OK, or the status of what failed; on failure a new file is removed. A folder, FIFO, socket
// or device at path is refused, and so is a file this user may not write. The target is not
// otherwise judged: a writer asks check_playlist_target first. old, when given, says what
// became of the file at path.
status_t replace_file(const char* path, const std::string& bytes, const char* type, OldFile* old = nullptr);
// The same with the content written by write to the new file's descriptor (B_OK or why not).
status_t replace_file(const char* path, const std::function<status_t(int fd)>& write, const char* type,
    OldFile* old = nullptr);

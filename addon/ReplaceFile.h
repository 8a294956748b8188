// Replacing a file as a whole: the new content is written beside it and renamed into place,
// so that a failure at any point leaves the old file as it was.
#pragma once

#include <functional>
#include <string>

#include "SupportDefs.h"

// Writes bytes, typed type, to a new file in the folder of path (after following links, so a
// link keeps leading to the playlist) and renames it over path, keeping an existing file's mode
// and, where allowed, its owner. B_OK, or the status of what failed; on failure path is
// untouched and the new file removed. A folder, FIFO, socket or device at path is refused, and
// so is a file this user may not write.
status_t replace_file(const char* path, const std::string& bytes, const char* type);
// The same with the content written by write to the new file's descriptor (B_OK or why not).
status_t replace_file(const char* path, const std::function<status_t(int fd)>& write, const char* type);

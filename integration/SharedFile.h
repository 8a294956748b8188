// Reading and writing the files Tunestrand shares with the user (mimeapps.list, uca.xml) and
// its own: whole reads that no pipe can hang, writes beside a file renamed into place.
#pragma once

#include <string>

#include <sys/types.h>

namespace integration {

// read_whole's reason for a pipe, socket or device in a file's place.
constexpr int kNotRegular = -1;

// errno's text, or "not a regular file" for kNotRegular.
std::string reason_of(int error);

// The file's bytes; false with errno's reason when it cannot be read (ENOENT: it is not there),
// or kNotRegular. Opened without waiting, so that a pipe in the file's place cannot hang us.
bool read_whole(const std::string& path, std::string* content, int* error);

// Creates the missing folders above path, 0700 as the base-directory convention asks; 0 or errno.
int make_folders_for(const std::string& path);

// Writes content into a hidden file beside path and renames it into place, so that a reader
// sees the old file or the new one and a failure leaves the old one as it was.
bool write_beside(const std::string& path, const std::string& content, mode_t mode, std::string* error);

// A file of the user's that Tunestrand changes a part of.
struct SharedFile {
    std::string path;
    std::string target;   // where it is written: a link's end, so that a linked file stays linked
    bool exists = false;
    mode_t mode = 0644;
    std::string text;
};

// Reads the file at path; false, with the path and the reason, when it is there but cannot be read.
bool load_shared(const std::string& path, SharedFile* file, std::string* error);

// Writes text into the shared file, at a link's end when it is one, unless it holds it already.
bool store_shared(const SharedFile& file, const std::string& text, std::string* error);

// Removes the shared file, which leaves the user's link where the file is a link of theirs.
bool remove_shared(const SharedFile& file, const std::string& textOtherwise, std::string* error);

} // namespace integration

// entry_ref: names a file-system entry. On Linux it is the entry's absolute path, as bytes,
// made absolute against the current folder and never normalised or re-encoded.
#pragma once

#include <string>
#include <string_view>

#include "SupportDefs.h"

struct entry_ref {
    std::string path;

    entry_ref() = default;
    explicit entry_ref(std::string absolutePath) : path(std::move(absolutePath)) {}

    // The last component of the path (what follows the last '/').
    std::string Leaf() const;
    bool operator==(const entry_ref& other) const = default;
};

// Turns a path into a ref: relative paths are joined to the current folder, nothing else
// changes. B_BAD_VALUE for a null or empty path; the entry need not exist.
status_t get_ref_for_path(const char* path, entry_ref* ref);

// Kit-internal: leaf after folder, with one '/' between them (none added when folder ends in one).
std::string join_path(std::string folder, std::string_view leaf);

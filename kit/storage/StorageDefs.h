// Sizes, open modes and node flavors of the storage kit.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
    B_FILE_NAME_LENGTH = 256,    // a leaf with its terminating NUL
    B_PATH_NAME_LENGTH = 4096,   // a whole path with its terminating NUL
    B_MIME_TYPE_LENGTH = 256,    // the buffer BNodeInfo::GetType fills
};

// Open modes of BFile: one access mode, or-ed with any of the flags.
enum : uint32 {
    B_READ_ONLY = 0,
    B_WRITE_ONLY = 1,
    B_READ_WRITE = 2,
    B_FAIL_IF_EXISTS = 0x100,   // create the file; fail when it is there already
    B_CREATE_FILE = 0x200,      // create the file when it is missing
    B_ERASE_FILE = 0x400,       // empty an existing file
    B_OPEN_AT_END = 0x800,      // every write goes to the end
    B_OPEN_NO_FOLLOW = 0x1000,  // a link in the file's own place is not followed: B_LINK_LIMIT
};

// Node flavors, as file panels filter by them.
enum : uint32 {
    B_FILE_NODE = 1,
    B_SYMLINK_NODE = 2,
    B_DIRECTORY_NODE = 4,
    B_ANY_NODE = 7,
};

// Status codes. Failures are negative int32 values and B_OK is 0; the kit never throws.
#pragma once

#include <cstdint>

enum : int32_t {
    B_OK = 0,
    B_NO_ERROR = 0,

    B_GENERAL_ERROR_BASE = INT32_MIN,
    B_ERROR = -1,
    B_NO_MEMORY = B_GENERAL_ERROR_BASE,
    B_IO_ERROR,
    B_PERMISSION_DENIED,
    B_BAD_INDEX,
    B_BAD_TYPE,
    B_BAD_VALUE,
    B_MISMATCHED_VALUES,
    B_NAME_NOT_FOUND,
    B_NAME_IN_USE,
    B_TIMED_OUT,
    B_INTERRUPTED,
    B_WOULD_BLOCK,
    B_CANCELED,
    B_NO_INIT,
    B_BUSY,
    B_NOT_ALLOWED,
    B_BAD_DATA,
    B_DONT_DO_THAT,
    B_UNSUPPORTED,

    B_BAD_THREAD_ID = B_GENERAL_ERROR_BASE + 0x1000,
    B_BAD_PORT_ID,

    B_FILE_ERROR = B_GENERAL_ERROR_BASE + 0x6000,
    B_FILE_EXISTS,
    B_ENTRY_NOT_FOUND,
    B_NAME_TOO_LONG,
    B_NOT_A_DIRECTORY,
    B_DIRECTORY_NOT_EMPTY,
    B_DEVICE_FULL,
    B_READ_ONLY_DEVICE,
    B_IS_A_DIRECTORY,
    B_NO_MORE_FDS,
    B_CROSS_DEVICE_LINK,
    B_LINK_LIMIT,
    B_BUSTED_PIPE,
    B_UNSUPPORTED_FILE,   // not a regular file where one is needed (a FIFO, a socket, a device)
    B_FILE_TOO_LARGE,     // past the file-size limit (ulimit -f) or what the file system takes

    B_BAD_HANDLER = B_GENERAL_ERROR_BASE + 0x2000,
    B_BAD_REPLY,
    B_DUPLICATE_REPLY,
    B_MESSAGE_TO_SELF,
    B_MISMATCHED_MESSAGE,
    B_LAUNCH_FAILED = B_GENERAL_ERROR_BASE + 0x3000,
    B_LAUNCH_FAILED_NO_PREFERRED_APP,
};

// The one place where an errno value becomes a status.
int32_t status_from_errno(int error);

// A short English reason for a status, for the program's own messages on standard error.
const char* strerror_status(int32_t status);

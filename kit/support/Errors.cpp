// errno to status mapping, and the reasons the program prints.
#include "Errors.h"

#include <cerrno>
#include <cstring>

// Turns an errno value into one of the kit's status codes, and a status code into fixed English
// text. The two switches meet only in those codes: the first gives a status that callers can pass
// on, and the second puts it into words. Several errno values share one status, so the errno
// cannot be recovered from it. Neither function keeps state or reads the global errno, so the
// caller passes the value in.
int32_t status_from_errno(int error)
{
    switch (error) {
        case 0: return B_OK;
        case ENOMEM: return B_NO_MEMORY;
        case EACCES:
        case EPERM: return B_PERMISSION_DENIED;
        case EEXIST: return B_FILE_EXISTS;
        case ENOENT: return B_ENTRY_NOT_FOUND;
        case ENAMETOOLONG: return B_NAME_TOO_LONG;
        case ENOTDIR: return B_NOT_A_DIRECTORY;
        case ENOTEMPTY: return B_DIRECTORY_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT: return B_DEVICE_FULL;
        case EROFS: return B_READ_ONLY_DEVICE;
        case EISDIR: return B_IS_A_DIRECTORY;
        case EMFILE:
        case ENFILE: return B_NO_MORE_FDS;
        case EXDEV: return B_CROSS_DEVICE_LINK;
        case ELOOP: return B_LINK_LIMIT;
        case EPIPE: return B_BUSTED_PIPE;
        case EINVAL: return B_BAD_VALUE;
        case EIO: return B_IO_ERROR;
        case EINTR: return B_INTERRUPTED;
        // On Linux EWOULDBLOCK is the same number as EAGAIN, so this case covers both; a second
        // label for it would not compile there.
        case EAGAIN: return B_WOULD_BLOCK;
        case EBUSY: return B_BUSY;
        case ETIMEDOUT: return B_TIMED_OUT;
        case ENOTSUP: return B_UNSUPPORTED;
        // Linux reports a missing extended attribute as ENODATA, which thus reads as absent just
        // like a missing file under ENOENT.
        case ENODATA: return B_ENTRY_NOT_FOUND;
        case EFBIG: return B_FILE_TOO_LARGE;
        case ENXIO:
        case ENODEV: return B_UNSUPPORTED_FILE;
        // Values without a case, such as ECHILD, collapse into the generic B_ERROR, so an unlisted
        // failure still comes back negative.
        default: return B_ERROR;
    }
}

// Gives string literals, which live as long as the program: the caller must not free them and may
// keep the pointer, and the result is never null.
const char* strerror_status(int32_t status)
{
    switch (status) {
        case B_OK: return "no error";
        case B_NO_MEMORY: return "out of memory";
        case B_IO_ERROR: return "input/output error";
        case B_PERMISSION_DENIED: return "permission denied";
        case B_BAD_INDEX: return "index out of range";
        case B_BAD_TYPE: return "wrong type";
        case B_BAD_VALUE: return "invalid argument";
        case B_MISMATCHED_VALUES: return "mismatched values";
        case B_NAME_NOT_FOUND: return "name not found";
        case B_NAME_IN_USE: return "name in use";
        case B_TIMED_OUT: return "timed out";
        case B_INTERRUPTED: return "interrupted";
        case B_WOULD_BLOCK: return "would block";
        case B_CANCELED: return "canceled";
        case B_NO_INIT: return "not initialised";
        case B_BUSY: return "busy";
        case B_NOT_ALLOWED: return "not allowed";
        case B_BAD_DATA: return "malformed data";
        case B_UNSUPPORTED: return "not supported";
        case B_BAD_THREAD_ID: return "no such thread";
        case B_BAD_PORT_ID: return "the target is gone";
        case B_FILE_EXISTS: return "file exists";
        case B_ENTRY_NOT_FOUND: return "no such file or directory";
        case B_NAME_TOO_LONG: return "name too long";
        case B_NOT_A_DIRECTORY: return "not a directory";
        case B_DIRECTORY_NOT_EMPTY: return "directory not empty";
        case B_DEVICE_FULL: return "no space left on device";
        case B_READ_ONLY_DEVICE: return "read-only file system";
        case B_IS_A_DIRECTORY: return "is a directory";
        case B_NO_MORE_FDS: return "too many open files";
        case B_CROSS_DEVICE_LINK: return "cross-device link";
        case B_LINK_LIMIT: return "too many levels of symbolic links";
        case B_BUSTED_PIPE: return "broken pipe";
        case B_UNSUPPORTED_FILE: return "not a regular file";
        case B_FILE_TOO_LARGE: return "file too large";
        case B_BAD_HANDLER: return "no such handler";
        case B_LAUNCH_FAILED: return "launch failed";
        case B_LAUNCH_FAILED_NO_PREFERRED_APP: return "no preferred application";
        // B_ERROR has no case and lands here, so an errno that fell through the mapping above
        // prints as "unknown error".
        default: return "unknown error";
    }
}

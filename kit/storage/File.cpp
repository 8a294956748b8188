// BFile: regular files opened by descriptor; writes that finish or fail.
#include "File.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "Directory.h"
#include "Entry.h"

namespace {

// The open(2) flags of an open mode, or -1 for a mode that names no access.
int open_flags(uint32 openMode)
{
    int flags;
    // The mask keeps the two access bits. A mode with both set, such as 3, matches no case and
    // gives -1.
    switch (openMode & 3) {
        case B_READ_ONLY: flags = O_RDONLY; break;
        case B_WRITE_ONLY: flags = O_WRONLY; break;
        case B_READ_WRITE: flags = O_RDWR; break;
        default: return -1;
    }
    if (openMode & B_CREATE_FILE)
        flags |= O_CREAT;
    // O_EXCL is only defined together with O_CREAT, so this mode creates a missing file even
    // without B_CREATE_FILE.
    if (openMode & B_FAIL_IF_EXISTS)
        flags |= O_CREAT | O_EXCL;
    if (openMode & B_ERASE_FILE)
        flags |= O_TRUNC;
    if (openMode & B_OPEN_AT_END)
        flags |= O_APPEND;
    if (openMode & B_OPEN_NO_FOLLOW)
        flags |= O_NOFOLLOW;
    return flags;
}

} // namespace

// An entry is turned into a ref, a ref hands its path to the path overload, and only the path and
// folder overloads call Open.
status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
    return ref ? SetTo(ref->path.c_str(), openMode) : Fail(B_BAD_VALUE);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
    entry_ref ref;
    status_t status = entry ? entry->GetRef(&ref) : B_BAD_VALUE;
    return status == B_OK ? SetTo(&ref, openMode) : Fail(status);
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
    Unset();
    entry_ref ref;
    status_t status = get_ref_for_path(path, &ref);
    return status == B_OK ? Open(AT_FDCWD, ref.path.c_str(), openMode, ref.path) : Fail(status);
}

status_t BFile::SetTo(const BDirectory* dir, const char* leaf, uint32 openMode)
{
    Unset();
    if (!dir || !leaf || !*leaf)
        return Fail(B_BAD_VALUE);
    // dirfd needs an open folder stream, so the folder's own failure is returned before fDir is
    // used.
    if (dir->InitCheck() != B_OK)
        return Fail(dir->InitCheck());
    // openat ignores the folder descriptor for an absolute leaf, so the recorded path is then the
    // leaf alone. Otherwise "/m" and "a.mp3" give "/m/a.mp3".
    std::string path = leaf[0] == '/' ? std::string(leaf) : join_path(dir->fPath, leaf);
    return Open(dirfd(dir->fDir), leaf, openMode, std::move(path));
}

// path is what openat looks up from dirFd; nodePath is the absolute name kept in fPath. fFd is
// overwritten without closing what it held, so a caller must Unset first.
status_t BFile::Open(int dirFd, const char* path, uint32 openMode, std::string nodePath)
{
    int flags = open_flags(openMode);
    if (flags < 0)
        return Fail(B_BAD_VALUE);
    // Non-blocking while opening, so a FIFO or a device in the file's place cannot hang us.
    int fd = openat(dirFd, path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return Fail(status_from_errno(errno));
    struct stat st;
    status_t status = B_OK;
    // The kind is read from the open descriptor, so the file checked is the file kept, even if the
    // path is replaced meanwhile. F_SETFL replaces the status flags: passing only O_APPEND drops
    // O_NONBLOCK, and passing 0 would lose appending as well.
    if (fstat(fd, &st) != 0)
        status = status_from_errno(errno);
    else if (S_ISDIR(st.st_mode))
        status = B_IS_A_DIRECTORY;
    else if (!S_ISREG(st.st_mode))
        status = B_UNSUPPORTED_FILE;
    else if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0)
        status = status_from_errno(errno);
    if (status != B_OK) {
        // status was taken from errno before this, so close cannot disturb it.
        close(fd);
        return Fail(status);
    }
    fFd = fd;
    fPath = std::move(nodePath);
    return fStatus = B_OK;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!buffer && size > 0)
        return B_BAD_VALUE;
    // Only a read cut off by a signal is repeated; a short count goes back to the caller as it is.
    for (;;) {
        ssize_t got = read(fFd, buffer, size);
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return status_from_errno(errno);
    }
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!buffer && size > 0)
        return B_BAD_VALUE;
    const status_t status = write_all(fFd, buffer, size);
    return status != B_OK ? status : static_cast<ssize_t>(size);
}

status_t write_all(int fd, const void* bytes, size_t length)
{
    const char* next = static_cast<const char*>(bytes);
    // Counts the bytes already out: if 4 of 10 are written, the next call sends 6 from next + 4. A
    // length of 0 makes no call and gives B_OK.
    size_t done = 0;
    while (done < length) {
        const ssize_t wrote = write(fd, next + done, length - done);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return status_from_errno(errno);
        }
        // Nothing written and no error: asking again would ask forever.
        if (wrote == 0)
            return B_IO_ERROR;
        done += static_cast<size_t>(wrote);
    }
    return B_OK;
}

status_t BFile::GetSize(off_t* size) const
{
    if (!size)
        return B_BAD_VALUE;
    struct stat st;
    status_t status = GetStat(&st);
    if (status != B_OK)
        return status;
    *size = st.st_size;
    return B_OK;
}

status_t BFile::SetSize(off_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    for (;;) {
        if (ftruncate(fFd, size) == 0)
            return B_OK;
        if (errno != EINTR)
            return status_from_errno(errno);
    }
}

status_t BFile::Reserve(off_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    off_t current = 0;
    status_t status = GetSize(&current);
    // A file already long enough is left alone: with 100 bytes, asking for 50 returns B_OK. This
    // also keeps zero and negative sizes from fallocate, which refuses them.
    if (status != B_OK || size <= current)
        return status;
    if (fallocate(fFd, 0, 0, size) == 0)
        return B_OK;
    // EOPNOTSUPP means the file system cannot reserve room, which is no failure here.
    return errno == EOPNOTSUPP ? B_OK : status_from_errno(errno);
}

// BDirectory: folders opened by descriptor and walked in readdir order.
#include "Directory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "Entry.h"
#include "PathAt.h"

namespace {

// Opens a folder for walking; a FIFO or device in its place is refused without being opened.
status_t open_folder(int dirFd, const char* path, DIR** dir)
{
    int fd = openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return status_from_errno(errno);
    *dir = fdopendir(fd);
    if (!*dir) {
        // Saved first, as close may overwrite errno. When fdopendir fails the descriptor is still
        // ours to close; when it succeeds it belongs to the DIR, and closedir closes it.
        int error = errno;
        close(fd);
        return status_from_errno(error);
    }
    return B_OK;
}

} // namespace

BDirectory::BDirectory(const BDirectory& other)
{
    *this = other;
}

BDirectory& BDirectory::operator=(const BDirectory& other)
{
    // Unset below would close the very folder the copy is to be made from.
    if (this == &other)
        return *this;
    Unset();
    if (other.fStatus != B_OK) {
        fStatus = other.fStatus;
        return *this;
    }
    // Through the open folder, so the copy names the same folder even after a rename.
    fStatus = open_folder(dirfd(other.fDir), ".", &fDir);
    // Opening "." afresh gave the copy its own read position, where a dup would have shared the
    // source's and moved both walks. On failure fDir and fPath stay empty and fStatus keeps the
    // error.
    if (fStatus == B_OK)
        fPath = other.fPath;
    return *this;
}

BDirectory::~BDirectory()
{
    Unset();
}

status_t BDirectory::SetTo(const BEntry* entry)
{
    std::string path;
    status_t status = entry_object_path(entry, &path);
    return status == B_OK ? Open(path) : Fail(status);
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
    return ref ? SetTo(ref->path.c_str()) : Fail(B_BAD_VALUE);
}

status_t BDirectory::SetTo(const char* path)
{
    std::string canonical;
    status_t status = resolved_path(path, &canonical);
    return status == B_OK ? Open(canonical) : Fail(status);
}

// Expects a path with its links already resolved, and not fPath itself, which Unset clears before
// canonical is read. A failed open leaves the object closed with the error in fStatus, not on its
// former folder.
status_t BDirectory::Open(const std::string& canonical)
{
    Unset();
    PathAt at(canonical);
    status_t status = at.InitCheck();
    if (status == B_OK && at.Folder() == AT_FDCWD) {
        // opendir opens as open_folder does (a folder only, without blocking) and, unlike
        // fdopendir, asks nothing more of the descriptor: a walk opens thousands.
        fDir = opendir(at.Name());
        if (!fDir)
            status = status_from_errno(errno);
    } else if (status == B_OK) {
        status = open_folder(at.Folder(), at.Name(), &fDir);
    }
    if (status != B_OK)
        return Fail(status);
    fPath = canonical;
    return fStatus = B_OK;
}

status_t BDirectory::Fail(status_t status)
{
    Unset();
    return fStatus = status;
}

void BDirectory::Unset()
{
    if (fDir)
        closedir(fDir);
    fDir = nullptr;
    fPath.clear();
    fStatus = B_NO_INIT;
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!entry)
        return B_BAD_VALUE;
    struct dirent* next = nullptr;
    if (status_t status = ReadNext(&next); status != B_OK)
        return status;
    std::string path = join_path(fPath, next->d_name);
    // SetTo may fail after ReadNext has already moved on, so the next call gives the following
    // entry, not this one again.
    if (traverse)
        return entry->SetTo(path.c_str(), true);
    // The folder's path is canonical and the name is a plain leaf: nothing to resolve.
    entry->fPath = std::move(path);
    entry->fStatus = B_OK;
    // Some file systems leave d_type unknown; -1 then makes entry_object_path look for itself.
    // Otherwise 1 marks a link and 0 anything else, which saves that lookup.
    entry->fLeafIsLink = next->d_type == DT_UNKNOWN ? -1 : next->d_type == DT_LNK ? 1 : 0;
    // The caller may reuse one BEntry for a whole walk, so a stat kept from the entry before must
    // not count for this one.
    entry->fStatKnown = false;
    return B_OK;
}

status_t BDirectory::ReadNext(struct dirent** next)
{
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end,
        // so only a zero set beforehand tells them apart.
        errno = 0;
        *next = readdir(fDir);
        if (!*next)
            return errno == 0 ? B_ENTRY_NOT_FOUND : status_from_errno(errno);
        if (strcmp((*next)->d_name, ".") != 0 && strcmp((*next)->d_name, "..") != 0)
            return B_OK;
    }
}

status_t BDirectory::GetNextName(std::string_view* name)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!name)
        return B_BAD_VALUE;
    struct dirent* next = nullptr;
    if (status_t status = ReadNext(&next); status != B_OK)
        return status;
    *name = next->d_name;
    return B_OK;
}

status_t BDirectory::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!st)
        return B_BAD_VALUE;
    return fstat(dirfd(fDir), st) == 0 ? B_OK : status_from_errno(errno);
}

// False also covers a folder that is not open and a failing fstatfs, so it does not prove an
// ordinary file system.
bool BDirectory::IsOnKernelFileSystem() const
{
    struct statfs info;
    if (fStatus != B_OK || fstatfs(dirfd(fDir), &info) != 0)
        return false;
    switch (info.f_type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case EFIVARFS_MAGIC:
        case NSFS_MAGIC:
        case BINFMTFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case 0x65735543:   // fusectl
        case 0x62656570:   // configfs
            return true;
        default:
            return false;
    }
}

status_t BDirectory::Rewind()
{
    if (fStatus != B_OK)
        return fStatus;
    rewinddir(fDir);
    return B_OK;
}

// Goes by the path recorded at opening, where GetStat goes by the descriptor; after a rename the
// two may speak of different things.
status_t BDirectory::GetEntry(BEntry* entry) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!entry)
        return B_BAD_VALUE;
    return entry->SetTo(fPath.c_str());
}

// BNode: nodes resolved to their object, and their extended attributes.
#include "Node.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Entry.h"
#include "PathAt.h"

// Unset is virtual, but by the time this runs the derived part is gone, so BNode's own version
// does the work and closes any descriptor still in fFd.
BNode::~BNode()
{
    BNode::Unset();
}

status_t BNode::SetTo(const entry_ref* ref)
{
    return ref ? SetTo(ref->path.c_str()) : Fail(B_BAD_VALUE);
}

status_t BNode::SetTo(const BEntry* entry)
{
    Unset();
    status_t status = entry_object_path(entry, &fPath);
    if (status != B_OK)
        return Fail(status);
    // Keeps the entry's stat so GetRecentStat can answer without a system call. A node set from a
    // path or ref has none and takes a fresh one.
    if (const struct stat* known = entry_known_stat(entry)) {
        fRecentStat = *known;
        fRecentStatKnown = true;
    }
    return fStatus = B_OK;
}

status_t BNode::SetTo(const char* path)
{
    // path must not point into this node's own NodePath(), which is cleared here before path is
    // read.
    Unset();
    // Resolved once here, so that later lookups never pass through a link.
    status_t status = resolved_path(path, &fPath);
    if (status != B_OK)
        return Fail(status);
    return fStatus = B_OK;
}

status_t BNode::Fail(status_t status)
{
    // Unset leaves B_NO_INIT behind, so the status has to be stored after it.
    Unset();
    return fStatus = status;
}

void BNode::Unset()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fPath.clear();
    fStatus = B_NO_INIT;
    fRecentStatKnown = false;
}

status_t BNode::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!st)
        return B_BAD_VALUE;
    // An open file is asked through its descriptor, so the answer stays that of the same file even
    // if its name is moved or replaced.
    if (fFd >= 0)
        return fstat(fFd, st) == 0 ? B_OK : status_from_errno(errno);
    PathAt at(fPath);
    if (at.InitCheck() != B_OK)
        return at.InitCheck();
    // fPath was resolved when the node was set; a link found there now took the object's place
    // later and is reported as itself.
    return fstatat(at.Folder(), at.Name(), st, AT_SYMLINK_NOFOLLOW) == 0 ? B_OK : status_from_errno(errno);
}

status_t BNode::GetRecentStat(struct stat* st) const
{
    if (fStatus == B_OK && st && fRecentStatKnown) {
        *st = fRecentStat;
        return B_OK;
    }
    return GetStat(st);
}

ssize_t BNode::ReadAttr(const char* name, void* buffer, size_t size) const
{
    if (fStatus != B_OK)
        return fStatus;
    // A null buffer is accepted with size 0, which asks for the length alone: a 10-byte attribute
    // then returns 10 and nothing is copied.
    if (!name || (!buffer && size > 0))
        return B_BAD_VALUE;
    ssize_t length;
    if (fFd >= 0) {
        length = fgetxattr(fFd, name, buffer, size);
    } else {
        // Must outlive the call below: for a long path, Path() goes through the parent folder this
        // object holds open.
        PathAt at(fPath);
        if (at.InitCheck() != B_OK)
            return at.InitCheck();
        length = lgetxattr(at.Path(), name, buffer, size);
    }
    if (length >= 0)
        return length;
    return errno == ERANGE ? B_NAME_TOO_LONG : status_from_errno(errno);
}

status_t BNode::WriteAttr(const char* name, const void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!name || (!buffer && size > 0))
        return B_BAD_VALUE;
    int result;
    if (fFd >= 0) {
        result = fsetxattr(fFd, name, buffer, size, 0);
    } else {
        PathAt at(fPath);
        if (at.InitCheck() != B_OK)
            return at.InitCheck();
        result = lsetxattr(at.Path(), name, buffer, size, 0);
    }
    return result == 0 ? B_OK : status_from_errno(errno);
}

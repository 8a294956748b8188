// BNode: nodes resolved to their object, and their extended attributes.
#include "Node.h"

#include <cerrno>
#include <cstdlib>
#include <sys/xattr.h>
#include <unistd.h>

#include "Entry.h"

BNode::~BNode()
{
    BNode::Unset();
}

status_t BNode::SetTo(const entry_ref* ref)
{
    if (!ref) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str());
}

status_t BNode::SetTo(const BEntry* entry)
{
    if (!entry) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    entry_ref ref;
    status_t status = entry->GetRef(&ref);
    if (status != B_OK) {
        Unset();
        return fStatus = status;
    }
    return SetTo(&ref);
}

status_t BNode::SetTo(const char* path)
{
    Unset();
    entry_ref ref;
    status_t status = get_ref_for_path(path, &ref);
    if (status != B_OK)
        return fStatus = status;
    // Resolved once here, so that later lookups never pass through a link.
    char* resolved = realpath(ref.path.c_str(), nullptr);
    if (!resolved)
        return fStatus = status_from_errno(errno);
    fPath = resolved;
    free(resolved);
    return fStatus = B_OK;
}

void BNode::Unset()
{
    if (fFd >= 0)
        close(fFd);
    fFd = -1;
    fPath.clear();
    fStatus = B_NO_INIT;
}

status_t BNode::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!st)
        return B_BAD_VALUE;
    int result = fFd >= 0 ? fstat(fFd, st) : lstat(fPath.c_str(), st);
    return result == 0 ? B_OK : status_from_errno(errno);
}

ssize_t BNode::ReadAttr(const char* name, void* buffer, size_t size) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!name || (!buffer && size > 0))
        return B_BAD_VALUE;
    ssize_t length = fFd >= 0 ? fgetxattr(fFd, name, buffer, size) : lgetxattr(fPath.c_str(), name, buffer, size);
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
    int result = fFd >= 0 ? fsetxattr(fFd, name, buffer, size, 0) : lsetxattr(fPath.c_str(), name, buffer, size, 0);
    return result == 0 ? B_OK : status_from_errno(errno);
}

// entry_ref's leaf and the one place where a path becomes absolute.
#include "EntryRef.h"

#include <cerrno>
#include <unistd.h>

std::string entry_ref::Leaf() const
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (!path || !*path || !ref)
        return B_BAD_VALUE;
    if (path[0] == '/') {
        ref->path = path;
        return B_OK;
    }
    // getcwd with a null buffer sizes the buffer itself, so deep folders work too.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
        return status_from_errno(errno);
    std::string joined(cwd);
    free(cwd);
    if (joined.back() != '/')
        joined += '/';
    joined += path;
    ref->path = std::move(joined);
    return B_OK;
}

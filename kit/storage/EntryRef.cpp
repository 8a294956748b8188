// entry_ref's leaf, the one place where a path becomes absolute and where a leaf joins a folder.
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
    std::string folder(cwd);
    free(cwd);
    ref->path = join_path(std::move(folder), path);
    return B_OK;
}

std::string join_path(std::string folder, std::string_view leaf)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    folder += leaf;
    return folder;
}

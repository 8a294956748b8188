// PathAt: long paths opened a piece at a time, from the last long path's folder when it is near.
#include "PathAt.h"

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// From this length on a path is taken from the near folder: the kernel looks up every
// component of a path afresh, which in a deep tree costs its whole depth at every call.
constexpr size_t kLongPath = 1024;

// The parent folder of the last long path this thread used, kept open: a walk down a deep tree
// asks for folders next to each other, and reaching each from "/" would cost the whole depth
// every time. PathAt takes it while it lives and gives it back, so uses never share it.
struct NearFolder {
    std::string path;
    int fd = -1;
    ~NearFolder()
    {
        if (fd >= 0)
            close(fd);
    }
};

thread_local NearFolder tNear;

// The relative way from the folder from to the folder to, both canonical and absolute: up by
// "..", then down; empty when they are the same folder.
std::string way_between(const std::string& from, const std::string& to)
{
    // The first byte that differs, found by memcmp, whose speed a long path needs.
    const size_t shorter = std::min(from.size(), to.size());
    size_t differ = 0;
    while (differ < shorter) {
        const size_t block = std::min<size_t>(shorter - differ, 512);
        if (std::memcmp(from.data() + differ, to.data() + differ, block) != 0) {
            while (from[differ] == to[differ])
                differ++;
            break;
        }
        differ += block;
    }
    // Back to the end of the last component both hold whole.
    const auto endsThere = [&](const std::string& p) { return differ == p.size() || p[differ] == '/'; };
    size_t common = differ;
    if (!endsThere(from) || !endsThere(to)) {
        const void* slash = memrchr(from.data(), '/', differ);
        common = slash ? static_cast<const char*>(slash) - from.data() : 0;
    }
    std::string way;
    for (const char* at = from.data() + common; (at = static_cast<const char*>(std::memchr(at, '/', from.data() + from.size() - at)));
         at++)
        way += way.empty() ? ".." : "/..";
    if (common < to.size()) {
        if (!way.empty())
            way += '/';
        way.append(to, common + 1, std::string::npos);
    }
    return way;
}

// Opens the folder reached from fd (which is taken over) by the relative way, in steps of whole
// components below PATH_MAX each; -1 with errno set when a step fails.
int open_by_steps(int fd, const std::string& way)
{
    size_t at = 0;
    while (fd >= 0 && at < way.size()) {
        size_t end = way.size();
        if (end - at >= PATH_MAX) {
            end = way.rfind('/', at + PATH_MAX - 1);
            // A component is never longer than NAME_MAX, so every step advances.
            if (end == std::string::npos || end <= at) {
                close(fd);
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        const std::string step = way.substr(at, end - at);
        const int next = openat(fd, step.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int error = errno;
        close(fd);
        fd = next;
        errno = error;
        at = end + 1;
    }
    return fd;
}

} // namespace

PathAt::PathAt(const std::string& path)
    : fFolder(AT_FDCWD), fName(path.c_str()), fPath(path.c_str())
{
    if (path.size() < kLongPath || path[0] != '/')
        return;
    const size_t slash = path.rfind('/');
    fLeaf = path.substr(slash + 1);
    fName = fLeaf.c_str();
    fParent = slash == 0 ? "/" : path.substr(0, slash);

    int folder;
    std::string way;
    if (tNear.fd >= 0 && (way = way_between(tNear.path, fParent)).size() < fParent.size()) {
        folder = tNear.fd;
        tNear.fd = -1;
    } else {
        folder = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        way = fParent.substr(1);
    }
    folder = open_by_steps(folder, way);
    if (folder < 0) {
        fStatus = status_from_errno(errno);
        fFolder = -1;
        return;
    }
    fFolder = fOwned = folder;
    fProcPath = "/proc/self/fd/" + std::to_string(folder) + "/" + fLeaf;
    fPath = fProcPath.c_str();
}

PathAt::~PathAt()
{
    if (fOwned < 0)
        return;
    if (tNear.fd >= 0)
        close(tNear.fd);
    tNear.fd = fOwned;
    tNear.path = std::move(fParent);
}

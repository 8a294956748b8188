// BEntry: canonical paths of entries, links followed on request.
#include "Entry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Path.h"
#include "PathAt.h"
#include "StorageDefs.h"

namespace {

// realpath(3) into a std::string; the status of the failing lookup otherwise.
status_t real_path(const std::string& path, std::string* resolved)
{
    // Given null, realpath allocates the result itself, so it is freed below once copied. Each
    // part of the path must exist, the last one too.
    char* made = realpath(path.c_str(), nullptr);
    if (!made)
        return status_from_errno(errno);
    *resolved = made;
    free(made);
    return B_OK;
}

// The same limit the kernel puts on a chain of links.
constexpr int kMaxLinks = 40;

// Follows a chain of links from path to its end when the end does not exist (realpath cannot
// say where a dangling link leads). The entry then stands for the missing target.
status_t follow_dangling(const std::string& path, std::string* end)
{
    std::string current = path;
    // Hops 0 to 40 make 41 looks: a chain of 40 links is followed and its end still examined,
    // while a longer chain or a loop runs out into B_LINK_LIMIT.
    for (int hops = 0; hops <= kMaxLinks; hops++) {
        std::string canonical;
        status_t status = canonical_entry_path(current, &canonical);
        if (status != B_OK)
            return status;
        struct stat st;
        if (lstat(canonical.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *end = canonical;
            return B_OK;
        }
        std::string target(PATH_MAX, '\0');
        ssize_t length = readlink(canonical.c_str(), target.data(), target.size());
        if (length < 0)
            return status_from_errno(errno);
        // readlink cuts a long target without an error and adds no NUL, so a filled buffer may
        // hold only part of it.
        if (static_cast<size_t>(length) >= target.size())
            return B_NAME_TOO_LONG;
        // For a link /music/broken leading to "gone", length is 4 and the next path looked at is
        // /music/gone.
        target.resize(length);
        if (target.empty())
            return B_ENTRY_NOT_FOUND;
        // A relative target is read from the link's own folder ("" for a link in "/").
        current = target[0] == '/' ? target : join_path(canonical.substr(0, canonical.rfind('/')), target);
    }
    return B_LINK_LIMIT;
}

} // namespace

status_t resolved_path(const char* path, std::string* resolved)
{
    entry_ref ref;
    status_t status = get_ref_for_path(path, &ref);
    return status == B_OK ? real_path(ref.path, resolved) : status;
}

status_t entry_object_path(const BEntry* entry, std::string* resolved)
{
    if (!entry)
        return B_BAD_VALUE;
    if (entry->fStatus != B_OK)
        return entry->fStatus;
    if (entry->fLeafIsLink < 0) {
        struct stat st;
        status_t status = entry->GetStat(&st);
        if (status != B_OK)
            return status;
    }
    // Only a link needs resolving here. Otherwise fPath is handed on without a lookup, so a link
    // put in its place later is not followed by this function.
    if (entry->fLeafIsLink > 0)
        return real_path(entry->fPath, resolved);
    *resolved = entry->fPath;
    return B_OK;
}

// Gives a stat only when it describes the object itself; for a link, GetStat keeps the link's own.
// The pointer leads into the entry, so a later GetStat on it changes what the pointer shows.
const struct stat* entry_known_stat(const BEntry* entry)
{
    if (entry == nullptr || entry->fStatus != B_OK || !entry->fStatKnown || entry->fLeafIsLink != 0)
        return nullptr;
    return &entry->fStat;
}

// Resolves the parent and keeps the leaf as written, so a link stays a link and a missing leaf is
// accepted. If /m leads to /music, "/m/new.mp3/" becomes "/music/new.mp3".
status_t canonical_entry_path(const std::string& absolutePath, std::string* canonical)
{
    if (absolutePath.empty() || absolutePath[0] != '/')
        return B_BAD_VALUE;
    std::string path = absolutePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    auto slash = path.rfind('/');
    std::string leaf = path.substr(slash + 1);
    // An empty leaf means "/" itself; "." and ".." stand for a folder that only the full lookup
    // can name, so here the whole path must exist.
    if (leaf.empty() || leaf == "." || leaf == "..")
        return real_path(path, canonical);
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    std::string parent;
    // For "/a" slash is 0 and substr would give an empty path, which realpath refuses.
    status_t status = real_path(slash == 0 ? "/" : path.substr(0, slash), &parent);
    if (status != B_OK)
        return status;
    *canonical = join_path(std::move(parent), leaf);
    return B_OK;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
    Unset();
    if (!ref || ref->path.empty())
        return fStatus = B_BAD_VALUE;
    std::string resolved;
    status_t status;
    if (!traverse) {
        status = canonical_entry_path(ref->path, &resolved);
    } else {
        status = real_path(ref->path, &resolved);
        // The path may end in a dangling link or a plain missing leaf; follow_dangling gives a
        // path for either, provided the folder it ends in exists.
        if (status == B_ENTRY_NOT_FOUND)
            status = follow_dangling(ref->path, &resolved);
    }
    if (status != B_OK)
        return fStatus = status;
    fPath = std::move(resolved);
    return fStatus = B_OK;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    entry_ref ref;
    status_t status = get_ref_for_path(path, &ref);
    if (status != B_OK) {
        Unset();
        return fStatus = status;
    }
    return SetTo(&ref, traverse);
}

status_t BEntry::SetTo(const BEntry* folder, const char* leaf)
{
    Unset();
    // The leaf is joined on unresolved, so it must be one plain name: ".." or a slash could lead
    // out of the folder.
    if (!folder || !leaf || !*leaf || strchr(leaf, '/') || strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
        return fStatus = B_BAD_VALUE;
    if (folder->fStatus != B_OK)
        return fStatus = folder->fStatus;
    fPath = join_path(folder->fPath, leaf);
    return fStatus = B_OK;
}

void BEntry::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
    fLeafIsLink = -1;
    fStatKnown = false;
}

status_t BEntry::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!st)
        return B_BAD_VALUE;
    PathAt at(fPath);
    if (at.InitCheck() != B_OK)
        return at.InitCheck();
    // Dropped before the call, so that a failure leaves no old stat to be taken as known.
    fStatKnown = false;
    if (fstatat(at.Folder(), at.Name(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return status_from_errno(errno);
    fLeafIsLink = S_ISLNK(st->st_mode) ? 1 : 0;
    fStat = *st;
    fStatKnown = true;
    return B_OK;
}

// Asks about the entry itself: a dangling link exists, and any failed lookup, such as a denied
// one, counts as not existing.
bool BEntry::Exists() const
{
    struct stat st;
    return GetStat(&st) == B_OK;
}

// A link to a folder answers false, unless the entry was set with traverse and so names the
// folder.
bool BEntry::IsDirectory() const
{
    struct stat st;
    return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BEntry::IsFile() const
{
    struct stat st;
    return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BEntry::IsSymLink() const
{
    struct stat st;
    return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!ref)
        return B_BAD_VALUE;
    ref->path = fPath;
    return B_OK;
}

status_t BEntry::GetPath(BPath* path) const
{
    if (!path)
        return B_BAD_VALUE;
    return path->SetTo(this);
}

status_t BEntry::GetName(char* buffer) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!buffer)
        return B_BAD_VALUE;
    // Empty for "/".
    std::string leaf = fPath.substr(fPath.rfind('/') + 1);
    // The buffer must hold B_FILE_NAME_LENGTH bytes, the closing NUL included, hence the >= here
    // and the + 1 in the copy.
    if (leaf.size() >= B_FILE_NAME_LENGTH)
        return B_NAME_TOO_LONG;
    memcpy(buffer, leaf.c_str(), leaf.size() + 1);
    return B_OK;
}

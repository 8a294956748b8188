// BPath: absolute paths joined and, on request, resolved.
#include "Path.h"

#include <cstring>

#include "Entry.h"

status_t BPath::SetTo(const entry_ref* ref)
{
    Unset();
    if (!ref || ref->path.empty())
        return fStatus = B_BAD_VALUE;
    std::string canonical;
    status_t status = canonical_entry_path(ref->path, &canonical);
    if (status != B_OK)
        return fStatus = status;
    fPath = std::move(canonical);
    return fStatus = B_OK;
}

status_t BPath::SetTo(const BEntry* entry)
{
    Unset();
    if (!entry)
        return fStatus = B_BAD_VALUE;
    if (entry->fStatus != B_OK)
        return fStatus = entry->fStatus;
    // An entry's path is canonical already. Copied into the buffer this path holds, which a
    // path set again and again in a walk keeps.
    fPath.assign(entry->fPath);
    return fStatus = B_OK;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
    Unset();
    entry_ref ref;
    status_t status = get_ref_for_path(path, &ref);
    if (status != B_OK)
        return fStatus = status;
    if (leaf) {
        if (leaf[0] == '/')
            return fStatus = B_BAD_VALUE;
        ref.path = join_path(std::move(ref.path), leaf);
    }
    if (normalize)
        return SetTo(&ref);
    fPath = std::move(ref.path);
    return fStatus = B_OK;
}

status_t BPath::Append(const char* leaf, bool normalize)
{
    if (fStatus != B_OK)
        return fStatus;
    std::string base = fPath;
    return SetTo(base.c_str(), leaf, normalize);
}

void BPath::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

const char* BPath::Leaf() const
{
    if (fStatus != B_OK)
        return nullptr;
    return fPath.c_str() + fPath.rfind('/') + 1;
}

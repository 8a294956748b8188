// BPath: an absolute path held as bytes, built from refs, entries or strings.
#pragma once

#include <string>

#include "EntryRef.h"
#include "SupportDefs.h"

class BEntry;

// A value; one thread at a time per object. Path() and Leaf() point into the object and stay
// valid until it changes; both are null while the path is not initialised.
class BPath {
public:
    BPath() = default;
    explicit BPath(const entry_ref* ref) { SetTo(ref); }
    explicit BPath(const BEntry* entry) { SetTo(entry); }
    explicit BPath(const char* path, const char* leaf = nullptr, bool normalize = false)
    {
        SetTo(path, leaf, normalize);
    }

    // The canonical path of what the ref or entry names (see BEntry).
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    // A relative path is joined to the current folder; leaf, when given, must be relative and
    // is joined with one '/'. Nothing is resolved unless normalize is true, which gives the
    // canonical form (and needs the parent folder to exist).
    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    status_t Append(const char* leaf, bool normalize = false);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    const char* Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }
    // What follows the last '/': empty for "/".
    const char* Leaf() const;

    bool operator==(const BPath& other) const = default;

private:
    std::string fPath;
    status_t fStatus = B_NO_INIT;
};

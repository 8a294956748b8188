// BEntry: a named place in the file system, which may or may not hold a file.
#pragma once

#include <string>
#include <sys/stat.h>

#include "EntryRef.h"
#include "StorageDefs.h"
#include "SupportDefs.h"

class BPath;

// An entry is its canonical absolute path: the parent folder with every link resolved, then
// the leaf. With traverse, links at the leaf are followed to their end first; a link that
// leads nowhere gives an entry for the missing target, which exists neither as a folder nor as
// a file. The entry does not hold the file open, so it always reports the current state.
// A value: copy it freely; one thread at a time per object.
class BEntry {
public:
    BEntry() = default;
    explicit BEntry(const entry_ref* ref, bool traverse = false) { SetTo(ref, traverse); }
    explicit BEntry(const char* path, bool traverse = false) { SetTo(path, traverse); }

    // B_OK when the folder that would hold the entry exists; B_BAD_VALUE for a null or empty
    // ref or path, B_LINK_LIMIT for a loop of links, otherwise the failing lookup's status.
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    status_t SetTo(const char* path, bool traverse = false);
    // The entry leaf inside the folder entry folder, as canonical as folder's own path: no
    // lookup is made. B_BAD_VALUE for an empty leaf, one holding a '/', "." or "..".
    status_t SetTo(const BEntry* folder, const char* leaf);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // These look at the entry itself, never through a link at its end.
    bool Exists() const;
    bool IsDirectory() const;
    bool IsFile() const;
    bool IsSymLink() const;
    status_t GetStat(struct stat* st) const;

    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    // Copies the leaf into a buffer of B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;

    // Two entries are equal when they name the same place; what each has learned of it
    // on the way plays no part.
    bool operator==(const BEntry& other) const { return fPath == other.fPath && fStatus == other.fStatus; }

private:
    friend class BDirectory;
    friend status_t entry_object_path(const BEntry* entry, std::string* resolved);
    friend const struct stat* entry_known_stat(const BEntry* entry);

    std::string fPath;
    status_t fStatus = B_NO_INIT;
    // Whether the leaf was a link when last looked at (by GetStat, or by the folder that gave
    // the entry): -1 not known. Spares a walk a second lstat per file; should the leaf become a
    // link meanwhile, the node then names the link itself, which has no audio type.
    mutable signed char fLeafIsLink = -1;
    // The last GetStat's answer, for a node made from the entry right after it (the type of
    // a file without a stored one is guessed from its kind and size); GetStat itself always
    // looks anew.
    mutable bool fStatKnown = false;
    mutable struct stat fStat;
};

// Kit-internal: what a path (relative ones against the current folder) leads to, every link
// followed, or the status of the failing lookup.
status_t resolved_path(const char* path, std::string* resolved);

// Kit-internal: what an entry names. An entry's path is canonical up to its leaf, so only a
// leaf that is itself a link needs resolving; anything else is named by the path as it stands
// (one lstat, where resolving costs a readlink per component of the path).
status_t entry_object_path(const BEntry* entry, std::string* resolved);

// Kit-internal: the entry's last stat of its leaf when that leaf was no link, so that it is
// also the stat of what the entry names; null when the entry has taken none.
const struct stat* entry_known_stat(const BEntry* entry);

// Kit-internal: the canonical form of an absolute path (its parent's links resolved, the leaf
// kept, "." and ".." leaves resolved too), or the status of the failing lookup.
status_t canonical_entry_path(const std::string& absolutePath, std::string* canonical);

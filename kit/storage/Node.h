// BNode: a file-system object (a file, a folder, anything) and its extended attributes.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

#include "EntryRef.h"
#include "SupportDefs.h"

class BEntry;

// A plain node does not open what it names: setting a node on a FIFO or a device neither
// blocks nor touches the device. Links are followed to the object they lead to. A BFile is a
// node that holds its file open, and then its attributes are those of the open file.
// One thread at a time per object; not copyable.
class BNode {
public:
    BNode() = default;
    explicit BNode(const entry_ref* ref) { SetTo(ref); }
    explicit BNode(const BEntry* entry) { SetTo(entry); }
    explicit BNode(const char* path) { SetTo(path); }
    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;
    virtual ~BNode();

    // B_ENTRY_NOT_FOUND for a missing object (a dangling link among them).
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const char* path);
    virtual void Unset();
    status_t InitCheck() const { return fStatus; }

    status_t GetStat(struct stat* st) const;

    // Extended attributes by their full name ("user.mime_type"). ReadAttr returns the
    // attribute's length, or a negative status: B_ENTRY_NOT_FOUND when there is none,
    // B_NAME_TOO_LONG when it does not fit the buffer.
    ssize_t ReadAttr(const char* name, void* buffer, size_t size) const;
    status_t WriteAttr(const char* name, const void* buffer, size_t size);

    // Kit-internal: the path the node was resolved to, and the open file (-1 for none).
    const std::string& NodePath() const { return fPath; }
    int NodeFd() const { return fFd; }
    // Kit-internal: the stat the entry the node was set from had just taken of it, else a
    // fresh one. For deciding what kind of file the node is, where a look a moment old does.
    status_t GetRecentStat(struct stat* st) const;

protected:
    // Leaves the node unset with status as its InitCheck, and returns it.
    status_t Fail(status_t status);

    std::string fPath;
    int fFd = -1;
    status_t fStatus = B_NO_INIT;

private:
    bool fRecentStatKnown = false;
    struct stat fRecentStat;
};

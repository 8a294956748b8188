// BDirectory: an open folder whose entries can be walked one at a time.
#pragma once

#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "EntryRef.h"
#include "SupportDefs.h"

class BEntry;

// Holds the folder open (close-on-exec) from SetTo until Unset or destruction, so a walk stays
// on the folder that was opened even if it is renamed meanwhile. A copy opens the same folder
// again and starts its walk from the beginning. One thread at a time per object.
class BDirectory {
public:
    BDirectory() = default;
    explicit BDirectory(const BEntry* entry) { SetTo(entry); }
    explicit BDirectory(const entry_ref* ref) { SetTo(ref); }
    explicit BDirectory(const char* path) { SetTo(path); }
    BDirectory(const BDirectory& other);
    BDirectory& operator=(const BDirectory& other);
    ~BDirectory();

    // Links are followed. B_OK when a folder was opened; B_NOT_A_DIRECTORY for anything else
    // that exists, otherwise the failing lookup's status.
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const char* path);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // The next entry in the order the file system keeps them, "." and ".." skipped; a link is
    // given as the link unless traverse is true. B_ENTRY_NOT_FOUND once every entry was given.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    // The next entry's name alone, in the same order and with the same ends: no path is made
    // for it. The name stays valid until the next call, Rewind or Unset.
    status_t GetNextName(std::string_view* name);
    status_t Rewind();
    // The open folder's own stat, whatever its path leads to now.
    status_t GetStat(struct stat* st) const;
    // Whether the folder lies on one of the kernel's own file systems (proc, sysfs, cgroup,
    // debugfs, tracefs and their kind), which show the running system rather than files.
    bool IsOnKernelFileSystem() const;
    // The folder itself, as an entry.
    status_t GetEntry(BEntry* entry) const;

private:
    friend class BFile;

    // The next entry, "." and ".." passed over; the folder must be open.
    status_t ReadNext(struct dirent** next);
    status_t Fail(status_t status);
    status_t Open(const std::string& canonical);

    std::string fPath;   // canonical
    DIR* fDir = nullptr;
    status_t fStatus = B_NO_INIT;
};

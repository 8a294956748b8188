// Kit-internal: paths of any length for the system calls, which refuse one of PATH_MAX bytes
// or more. A deep folder tree holds such paths, and its files are still to be found.
#pragma once

#include <string>

#include "SupportDefs.h"

// A path as a folder and a name for the *at system calls: a short path is taken as it stands
// against AT_FDCWD, at no cost; a long one (from 1 KiB, well below PATH_MAX) is its leaf inside
// its parent folder, which is opened (O_PATH) in steps the kernel accepts, from the folder of
// the thread's last long path when that is nearer than "/". One thread; not copyable.
class PathAt {
public:
    explicit PathAt(const std::string& path);
    ~PathAt();
    PathAt(const PathAt&) = delete;
    PathAt& operator=(const PathAt&) = delete;

    // B_OK, or the status of the walk to the parent folder of a long path.
    status_t InitCheck() const { return fStatus; }
    int Folder() const { return fFolder; }
    const char* Name() const { return fName; }
    // A path naming the same entry for the calls that take no folder (the attribute calls):
    // through the open parent in /proc/self/fd for a long path.
    const char* Path() const { return fPath; }

private:
    int fFolder;
    int fOwned = -1;
    const char* fName = nullptr;
    const char* fPath = nullptr;
    std::string fLeaf;
    std::string fParent;
    std::string fProcPath;
    status_t fStatus = B_OK;
};

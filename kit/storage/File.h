// BFile: a regular file held open for reading or writing.
#pragma once

#include <string>

#include <sys/types.h>

#include "DataIO.h"
#include "Node.h"
#include "StorageDefs.h"

class BDirectory;

// Writes all of bytes to fd, however many calls it takes (a signal may cut one short): B_OK,
// or the failing write's status. What was written before a failure stays written.
status_t write_all(int fd, const void* bytes, size_t length);
inline status_t write_all(int fd, const std::string& bytes) { return write_all(fd, bytes.data(), bytes.size()); }

// Opens with the modes of StorageDefs.h, close-on-exec, links followed unless the mode says not. Only regular files
// open: a folder gives B_IS_A_DIRECTORY, a FIFO, socket or device B_UNSUPPORTED_FILE, and
// opening never blocks on one. The file stays open until SetTo, Unset or destruction.
// One thread at a time per object; not copyable.
class BFile : public BNode, public BDataIO {
public:
    BFile() = default;
    BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }
    BFile(const BEntry* entry, uint32 openMode) { SetTo(entry, openMode); }
    BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }
    // leaf is taken relative to the open folder.
    BFile(const BDirectory* dir, const char* leaf, uint32 openMode) { SetTo(dir, leaf, openMode); }

    status_t SetTo(const entry_ref* ref, uint32 openMode);
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const char* path, uint32 openMode);
    status_t SetTo(const BDirectory* dir, const char* leaf, uint32 openMode);

    // Read returns what one read gave (0 at the end). Write writes all it is given, or returns
    // a negative status; what was written before a failure stays in the file.
    ssize_t Read(void* buffer, size_t size) override;
    ssize_t Write(const void* buffer, size_t size) override;
    status_t GetSize(off_t* size) const;
    // Cuts the file to size bytes, or grows it with zeros.
    status_t SetSize(off_t size);
    // Makes sure the file's first size bytes have room on the disk before they are written,
    // growing a shorter file with zeros: B_DEVICE_FULL when the disk has no room left,
    // B_FILE_TOO_LARGE past the file-size limit, and nothing written either way. A file
    // system that cannot reserve room gives B_OK; its writes then say what fails.
    status_t Reserve(off_t size);

private:
    status_t Open(int dirFd, const char* path, uint32 openMode, std::string nodePath);
};

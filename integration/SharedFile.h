// Reading and writing the files Tunestrand shares with the user (mimeapps.list, uca.xml) and
// its own: whole reads that no pipe can hang, a file's shape (its links, its line ends) kept,
// and a journal of every change of a run, so that a run that fails half way takes them back.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace integration {

// read_whole's reason for a pipe, socket or device in a file's place.
constexpr int kNotRegular = -1;

// errno's text, or "not a regular file" for kNotRegular.
std::string reason_of(int error);

// The file's bytes; false with errno's reason when it cannot be read (ENOENT: it is not there),
// or kNotRegular. Opened without waiting, so that a pipe in the file's place cannot hang us.
bool read_whole(const std::string& path, std::string* content, int* error);

// "\r\n" when the text's first line ends so, else "\n": what a line added to it ends with.
const char* line_end_of(const std::string& text);

// The folder above path ("/" for a file at the root).
std::string folder_of(const std::string& path);

// A file of the user's that Tunestrand changes a part of.
struct SharedFile {
    std::string path;
    std::string target;   // where it is written: the end of a chain of links, which may not be there yet
    bool exists = false;  // the target is there
    bool inPlace = false; // hard-linked: written in place, so that its other names see the change
    mode_t mode = 0644;
    std::string text;
};

// Reads the file at path; false, with the path and the reason, when it is there but cannot be
// read, or is a chain of links that goes round.
bool load_shared(const std::string& path, SharedFile* file, std::string* error);

// Why a file cannot be put at path, or empty when it can: the nearest folder above it that is
// there must be a folder this user may write in; a file already there must be one they may
// write when fileToo (a file of the user's, which renaming over would take from them).
std::string write_problem(const std::string& path, bool fileToo);

// The folders above path that are not there, the highest first.
std::vector<std::string> missing_folders(const std::string& path);

// The changes of one run, each written so that a reader sees the file as it was or as it is
// meant to be, and each remembered with what it replaced, so that Undo takes them all back.
class Journal {
public:
    // Puts content at path: beside it and renamed into place, or in place for a hard-linked
    // shared file; the missing folders above it are made (0700, as the base-directory
    // convention asks).
    bool Write(const std::string& path, const std::string& content, mode_t mode, std::string* error);
    bool Store(const SharedFile& file, const std::string& text, std::string* error);
    bool Remove(const std::string& path, std::string* error);

    // Takes back every change, the last first.
    void Undo();

    const std::vector<std::string>& MadeFolders() const { return fMadeFolders; }

private:
    enum Kind { kMadeFolder, kPut };
    struct Change {
        Kind kind;
        std::string path;
        bool existed = false;   // kPut: the path held a file, whose bytes and mode follow
        bool inPlace = false;
        std::string old{};
        mode_t mode = 0;
    };
    // A put that gives path back what it holds now: its bytes and mode, or that it held none.
    static Change PutBack(const std::string& path);
    bool MakeFoldersFor(const std::string& path, std::string* error);
    bool Put(const std::string& path, const std::string& content, mode_t mode, bool inPlace, const std::string& shown,
        std::string* error);

    std::vector<Change> fChanges;
    std::vector<std::string> fMadeFolders;
};

// One run at a time: an exclusive flock on a file at path, made with its folders when missing.
// Releasing with the file taken away (the uninstall's last step) is safe for a run waiting on
// it: a run that gets a lock on a file no longer at path lets it go and tries again.
class RunLock {
public:
    RunLock() = default;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock() { Release(false); }

    bool Acquire(const std::string& path, std::string* error);
    // Unlocks; with removeFile, takes the file away first, then, of the folders this lock made
    // and of folders (the deepest first), those left empty.
    void Release(bool removeFile, const std::vector<std::string>& folders = {});

    const std::vector<std::string>& MadeFolders() const { return fMadeFolders; }

private:
    std::string fPath;
    int fFd = -1;
    std::vector<std::string> fMadeFolders;
};

} // namespace integration

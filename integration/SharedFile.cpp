// Reading and writing the files Tunestrand shares with the user and its own: whole reads that
// no pipe can hang, links followed to their end, hard links written in place, and a journal
// that takes a failed run's changes back.
#include "SharedFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace integration {

namespace {

// Symbolic links followed before a chain counts as going round, as the kernel counts.
constexpr int kMaxLinks = 40;

// Writes all of content at fd's current place; 0 or errno.
int write_all(int fd, const std::string& content)
{
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t wrote = write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return errno;
        done += static_cast<size_t>(wrote);
    }
    return 0;
}

// Into a hidden file beside path, renamed over it: a reader sees the old file or the new one.
int write_beside(const std::string& path, const std::string& content, mode_t mode)
{
    const size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int number = fchmod(fd, mode) == 0 ? 0 : errno;
    if (number == 0)
        number = write_all(fd, content);
    if (number == 0 && fsync(fd) != 0)
        number = errno;
    if (close(fd) != 0 && number == 0)
        number = errno;
    if (number == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        number = errno;
    if (number != 0)
        unlink(temporary.c_str());
    return number;
}

// Over the file itself, for a file with other names that must see the change.
int write_in_place(const std::string& path, const std::string& content)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int number = write_all(fd, content);
    if (number == 0 && ftruncate(fd, static_cast<off_t>(content.size())) != 0)
        number = errno;
    if (number == 0 && fsync(fd) != 0)
        number = errno;
    if (close(fd) != 0 && number == 0)
        number = errno;
    return number;
}

// The end of path's chain of symbolic links, followed even where it leads to nothing yet;
// 0 or errno (ELOOP for a chain that goes round).
int link_end(const std::string& path, std::string* end)
{
    *end = path;
    for (int hop = 0; hop <= kMaxLinks; hop++) {
        char target[PATH_MAX];
        const ssize_t length = readlink(end->c_str(), target, sizeof(target));
        if (length < 0)
            return errno == EINVAL || errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        if (static_cast<size_t>(length) >= sizeof(target))
            return ENAMETOOLONG;
        const std::string next(target, static_cast<size_t>(length));
        *end = next[0] == '/' ? next : folder_of(*end) + "/" + next;
    }
    return ELOOP;
}

} // namespace

std::string reason_of(int error)
{
    return error == kNotRegular ? "not a regular file" : std::strerror(error);
}

bool read_whole(const std::string& path, std::string* content, int* error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat info;
    int failure = 0;
    if (fstat(fd, &info) != 0)
        failure = errno;
    else if (S_ISDIR(info.st_mode))
        failure = EISDIR;
    else if (!S_ISREG(info.st_mode))
        failure = kNotRegular;
    if (failure != 0) {
        *error = failure;
        close(fd);
        return false;
    }
    content->clear();
    content->reserve(static_cast<size_t>(info.st_size));
    char buffer[65536];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof(buffer))) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = errno;
            close(fd);
            return false;
        }
        content->append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

const char* line_end_of(const std::string& text)
{
    const size_t feed = text.find('\n');
    return feed != std::string::npos && feed > 0 && text[feed - 1] == '\r' ? "\r\n" : "\n";
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool load_shared(const std::string& path, SharedFile* file, std::string* error)
{
    file->path = path;
    if (int number = link_end(path, &file->target)) {
        *error = "cannot read " + path + ": " + reason_of(number);
        return false;
    }
    int number = 0;
    file->exists = read_whole(file->target, &file->text, &number);
    // A file where a folder above it should be: the file is not there, and writing it is
    // refused with that file named.
    if (!file->exists && number != ENOENT && number != ENOTDIR) {
        *error = "cannot read " + path + ": " + reason_of(number);
        return false;
    }
    struct stat info;
    if (file->exists && stat(file->target.c_str(), &info) == 0) {
        file->mode = info.st_mode & 07777;
        file->inPlace = info.st_nlink > 1;
    }
    return true;
}

std::string write_problem(const std::string& path, bool fileToo)
{
    struct stat info;
    if (lstat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return "cannot write " + path + ": " + std::strerror(EISDIR);
        if (fileToo && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
            return "cannot write " + path + ": " + std::strerror(errno);
    }
    for (std::string folder = folder_of(path);; folder = folder_of(folder)) {
        if (stat(folder.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return "cannot write " + path + ": " + folder + " is not a folder";
            if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0)
                return std::string();
            // Taken away since it was seen (a run that ends removes the folder it made): as if
            // it had not been there, the folder above it decides.
            if (errno != ENOENT)
                return "cannot write " + path + ": " + std::strerror(errno);
            continue;
        }
        // Not there, or a file stands above it: the search goes on up to what is there.
        if ((errno != ENOENT && errno != ENOTDIR) || folder == "/")
            return "cannot write " + path + ": " + std::strerror(errno);
    }
}

std::vector<std::string> missing_folders(const std::string& path)
{
    std::vector<std::string> missing;
    struct stat info;
    for (std::string folder = folder_of(path); folder != "/" && lstat(folder.c_str(), &info) != 0 && errno == ENOENT;
         folder = folder_of(folder))
        missing.insert(missing.begin(), folder);
    return missing;
}

bool Journal::MakeFoldersFor(const std::string& path, std::string* error)
{
    for (const std::string& folder : missing_folders(path)) {
        if (mkdir(folder.c_str(), 0700) == 0) {
            fChanges.push_back({kMadeFolder, folder});
            fMadeFolders.push_back(folder);
        } else if (errno != EEXIST) {
            *error = "cannot write " + path + ": " + reason_of(errno);
            return false;
        }
    }
    return true;
}

Journal::Change Journal::PutBack(const std::string& path)
{
    Change change{kPut, path};
    int number = 0;
    change.existed = read_whole(path, &change.old, &number);
    struct stat info;
    if (change.existed && stat(path.c_str(), &info) == 0)
        change.mode = info.st_mode & 07777;
    return change;
}

bool Journal::Put(const std::string& path, const std::string& content, mode_t mode, bool inPlace, const std::string& shown,
    std::string* error)
{
    if (!MakeFoldersFor(path, error))
        return false;
    Change change = PutBack(path);
    change.inPlace = inPlace && change.existed;
    const int number = change.inPlace ? write_in_place(path, content) : write_beside(path, content, mode);
    if (number != 0) {
        *error = "cannot write " + shown + ": " + reason_of(number);
        // In place, the file may be part written: it is given its bytes back now.
        if (change.inPlace)
            write_in_place(path, change.old);
        return false;
    }
    fChanges.push_back(std::move(change));
    return true;
}

bool Journal::Write(const std::string& path, const std::string& content, mode_t mode, std::string* error)
{
    return Put(path, content, mode, false, path, error);
}

bool Journal::Store(const SharedFile& file, const std::string& text, std::string* error)
{
    if (file.exists && text == file.text)
        return true;
    // Named as the user knows it, though written at a link's end.
    return Put(file.target, text, file.mode, file.inPlace, file.path, error);
}

bool Journal::Remove(const std::string& path, std::string* error)
{
    // Taken back by writing the bytes back: a put over what was there.
    Change change = PutBack(path);
    if (unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            return true;
        *error = "cannot remove " + path + ": " + reason_of(errno);
        return false;
    }
    if (change.existed)
        fChanges.push_back(std::move(change));
    return true;
}

void Journal::Undo()
{
    for (size_t i = fChanges.size(); i-- > 0;) {
        const Change& change = fChanges[i];
        switch (change.kind) {
            case kMadeFolder:
                rmdir(change.path.c_str());
                break;
            case kPut:
                if (!change.existed)
                    unlink(change.path.c_str());
                else if (change.inPlace)
                    write_in_place(change.path, change.old);
                else
                    write_beside(change.path, change.old, change.mode);
                break;
        }
    }
    fChanges.clear();
    fMadeFolders.clear();
}

bool RunLock::Acquire(const std::string& path, std::string* error)
{
    fPath = path;
    const std::string problem = write_problem(path, false);
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    // Each turn either holds the lock on the file at path or finds that a run that held it
    // has taken the file (or its folder) away, which happens once for each run that ends.
    for (int turn = 0; turn < 1000; turn++) {
        for (const std::string& folder : missing_folders(path)) {
            if (mkdir(folder.c_str(), 0700) == 0)
                fMadeFolders.push_back(folder);
            else if (errno != EEXIST) {
                *error = "cannot lock " + path + ": " + reason_of(errno);
                return false;
            }
        }
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ENOENT)
            continue;
        if (fd < 0) {
            *error = "cannot lock " + path + ": " + reason_of(errno);
            return false;
        }
        int locked;
        while ((locked = flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat held, there;
        if (locked == 0 && fstat(fd, &held) == 0 && stat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev
            && held.st_ino == there.st_ino) {
            fFd = fd;
            return true;
        }
        const int number = errno;
        close(fd);
        if (locked != 0) {
            *error = "cannot lock " + path + ": " + reason_of(number);
            return false;
        }
    }
    *error = "cannot lock " + path + ": other runs kept taking it away";
    return false;
}

void RunLock::Release(bool removeFile, const std::vector<std::string>& folders)
{
    if (fFd < 0)
        return;
    if (removeFile) {
        unlink(fPath.c_str());
        for (const std::string& folder : folders)
            rmdir(folder.c_str());
        for (size_t i = fMadeFolders.size(); i-- > 0;)
            rmdir(fMadeFolders[i].c_str());
    }
    close(fFd);
    fFd = -1;
}

} // namespace integration

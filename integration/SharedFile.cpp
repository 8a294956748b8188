// Reading and writing the files Tunestrand shares with the user: whole reads that no pipe can
// hang, writes beside a file renamed into place, and links kept as links.
#include "SharedFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace integration {

std::string reason_of(int error)
{
    return error == kNotRegular ? "not a regular file" : std::strerror(error);
}

// The file's bytes; false with errno's reason when it cannot be read (ENOENT: it is not there),
// or kNotRegular. Opened without waiting, so that a pipe in the file's place cannot hang us.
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

// Creates the missing folders above path, 0700 as the base-directory convention asks.
int make_folders_for(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// Writes content into a hidden file beside path and renames it into place, so that a reader
// sees the old file or the new one and a failure leaves the old one as it was.
bool write_beside(const std::string& path, const std::string& content, mode_t mode, std::string* error)
{
    auto fail = [&](int number) {
        *error = "cannot write " + path + ": " + reason_of(number);
        return false;
    };
    if (int number = make_folders_for(path))
        return fail(number);
    const size_t slash = path.rfind('/');
    std::string temporary = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    size_t done = 0;
    int number = fchmod(fd, mode) == 0 ? 0 : errno;
    while (number == 0 && done < content.size()) {
        const ssize_t wrote = write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno != EINTR)
            number = errno;
        else if (wrote > 0)
            done += static_cast<size_t>(wrote);
    }
    if (number == 0 && fsync(fd) != 0)
        number = errno;
    if (close(fd) != 0 && number == 0)
        number = errno;
    if (number == 0 && rename(temporary.c_str(), path.c_str()) != 0)
        number = errno;
    if (number != 0) {
        unlink(temporary.c_str());
        return fail(number);
    }
    return true;
}

bool load_shared(const std::string& path, SharedFile* file, std::string* error)
{
    file->path = path;
    int number = 0;
    file->exists = read_whole(path, &file->text, &number);
    if (!file->exists && number != ENOENT) {
        *error = "cannot read " + path + ": " + reason_of(number);
        return false;
    }
    struct stat info;
    if (file->exists && stat(path.c_str(), &info) == 0)
        file->mode = info.st_mode & 07777;
    char resolved[PATH_MAX];
    file->target = file->exists && realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    return true;
}

// Writes text into the shared file, at a link's end when it is one, unless it holds it already.
bool store_shared(const SharedFile& file, const std::string& text, std::string* error)
{
    if (file.exists && text == file.text)
        return true;
    // Renaming over it needs only the folder's permission: a file the user may not write (an
    // administrator's, or one made read-only) is refused as writing it in place would be.
    if (file.exists && faccessat(AT_FDCWD, file.target.c_str(), W_OK, AT_EACCESS) != 0) {
        *error = "cannot write " + file.path + ": " + reason_of(errno);
        return false;
    }
    return write_beside(file.target, text, file.mode, error);
}

// Removes the shared file, which leaves the user's link where the file is a link of theirs.
bool remove_shared(const SharedFile& file, const std::string& textOtherwise, std::string* error)
{
    if (file.target != file.path)
        return store_shared(file, textOtherwise, error);
    if (unlink(file.path.c_str()) != 0 && errno != ENOENT) {
        *error = "cannot remove " + file.path + ": " + reason_of(errno);
        return false;
    }
    return true;
}

} // namespace integration

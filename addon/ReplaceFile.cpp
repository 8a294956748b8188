// replace_file: write beside (in a file named only once it is whole), then rename; in place only
// where a rename would change what the file is, and then only once nothing can stop the write
// half way but the disk itself.
#include "ReplaceFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "Entry.h"
#include "File.h"

namespace {

constexpr const char* kTypeAttribute = "user.mime_type";

// A number for a fresh name, from the kernel. std::random_device first probes the processor,
// which on a virtual machine costs more than the rest of writing a short playlist.
uint32_t fresh_number()
{
    uint32_t number = 0;
    if (getrandom(&number, sizeof number, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof number))
        return number;
    return std::random_device()();
}

// A fresh name beside leaf in folder for the new content: hidden, and recognisably ours should
// a kill leave it behind. made is set to each name tried; make(name) makes the file and gives its
// descriptor, or -1 with errno set (EEXIST: the name was taken, and another is tried).
int name_beside(const std::string& folder, const std::string& leaf, std::string* made,
    const std::function<int(const char* name)>& make)
{
    // Short enough for NAME_MAX whatever the leaf.
    const std::string base = folder + "/." + leaf.substr(0, 200) + ".tunestrand-";
    for (int attempt = 0; attempt < 100; attempt++) {
        *made = base + std::to_string(fresh_number() % 1000000000u);
        const int fd = make(made->c_str());
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// A new named file beside leaf. Never follows a link planted under that name.
int create_beside(const std::string& folder, const std::string& leaf, std::string* made)
{
    return name_beside(folder, leaf, made, [](const char* name) {
        return open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    });
}

// A new file in folder that has no name yet, so that a writer who takes long (a playlist made
// while its songs are found) and is killed on the way leaves nothing behind. -1 where the file
// system makes no such files, or where the file could not be named later (no /proc, through
// which an unprivileged process names it): a named one is made instead.
int create_unnamed(const std::string& folder)
{
    if (access("/proc/self/fd", X_OK) != 0)
        return -1;
    return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// Gives the unnamed file fd a fresh name beside leaf, once it is whole.
status_t name_unnamed(int fd, const std::string& folder, const std::string& leaf, std::string* made)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const int named = name_beside(folder, leaf, made, [&self](const char* name) {
        return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : -1;
    });
    if (named < 0) {
        made->clear();
        return status_from_errno(errno);
    }
    return B_OK;
}

// The user's own attributes of the old file (a tag, a rating, a comment) go with it to the
// new one; its type is the new content's, set apart.
status_t copy_user_attributes(const char* from, int to)
{
    ssize_t length = listxattr(from, nullptr, 0);
    if (length < 0)
        return errno == ENOTSUP ? B_OK : status_from_errno(errno);
    std::vector<char> names(static_cast<size_t>(length) + 1);
    length = listxattr(from, names.data(), names.size());
    if (length < 0)
        return status_from_errno(errno);
    std::vector<char> value;
    for (const char* name = names.data(); name < names.data() + length; name += std::strlen(name) + 1) {
        if (std::strncmp(name, "user.", 5) != 0 || std::strcmp(name, kTypeAttribute) == 0)
            continue;
        const ssize_t size = getxattr(from, name, nullptr, 0);
        if (size < 0)
            return status_from_errno(errno);
        value.resize(static_cast<size_t>(size) + 1);
        const ssize_t got = getxattr(from, name, value.data(), value.size());
        if (got < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(got), 0) != 0)
            return status_from_errno(errno);
    }
    return B_OK;
}

void set_type(int fd, const char* type)
{
    // A file system that keeps no types still gets the content.
    fsetxattr(fd, kTypeAttribute, type, std::strlen(type), 0);
}

// Copies length bytes from one descriptor to another, both from the start.
status_t copy_bytes(int from, int to, off_t length)
{
    char block[64 * 1024];
    for (off_t at = 0; at < length;) {
        const ssize_t got = pread(from, block, sizeof(block), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? status_from_errno(errno) : B_IO_ERROR;
        for (ssize_t done = 0; done < got;) {
            const ssize_t written = pwrite(to, block + done, static_cast<size_t>(got - done), at + done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return status_from_errno(errno);
            done += written;
        }
        at += got;
    }
    return B_OK;
}

// What the old file held, kept in memory while it is written over, so that a failure once the
// writing has begun (the last sync's among them) can put it back.
struct OldContent {
    int fd = -1;
    off_t length = 0;
    bool typed = false;
    std::string type;

    ~OldContent()
    {
        if (fd >= 0)
            close(fd);
    }

    // False when the old file cannot be read (a file this user may only write): it is then
    // written over without a way back.
    bool Keep(const std::string& path, const struct stat& old)
    {
        const int from = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (from < 0)
            return false;
        struct stat now;
        bool kept = fstat(from, &now) == 0 && now.st_dev == old.st_dev && now.st_ino == old.st_ino;
        if (kept)
            fd = memfd_create("tunestrand-old-playlist", MFD_CLOEXEC);
        kept = kept && fd >= 0 && copy_bytes(from, fd, now.st_size) == B_OK;
        length = now.st_size;
        // An old file without a type gets none back; one whose type cannot be read is not kept.
        const ssize_t size = kept ? fgetxattr(from, kTypeAttribute, nullptr, 0) : -1;
        typed = size >= 0;
        if (kept && !typed)
            kept = errno == ENODATA || errno == ENOTSUP;
        if (typed) {
            type.resize(static_cast<size_t>(size));
            const ssize_t got = fgetxattr(from, kTypeAttribute, type.data(), type.size());
            kept = got >= 0;
            type.resize(got >= 0 ? static_cast<size_t>(got) : 0);
        }
        close(from);
        return kept;
    }

    // The old bytes and type back in the file; true when it reads as it did.
    bool PutBack(int to) const
    {
        if (copy_bytes(fd, to, length) != B_OK || ftruncate(to, length) != 0)
            return false;
        if (typed)
            fsetxattr(to, kTypeAttribute, type.data(), type.size(), 0);
        else
            fremovexattr(to, kTypeAttribute);
        // A disk whose sync failed a moment ago may fail it again; the file still reads as the
        // old one, which is all there is to give back.
        fsync(to);
        return true;
    }
};

// The new content made first, in memory, where a full disk or a file-size limit stops it
// before the old file is touched; then the old file's room reserved, the content written over
// it, and the file cut to the new length last. A failure from then on (a disk that fails the
// last sync) puts the old content back.
status_t replace_in_place(const std::string& path, const struct stat& old,
    const std::function<status_t(int fd)>& write, const char* type, OldFile* oldFile)
{
    const int content = memfd_create("tunestrand-playlist", MFD_CLOEXEC);
    if (content < 0)
        return status_from_errno(errno);
    struct Closing {
        int fd;
        ~Closing() { close(fd); }
    } closingContent{content};
    status_t status = write(content);
    if (status != B_OK)
        return status;
    struct stat made;
    if (fstat(content, &made) != 0)
        return status_from_errno(errno);
    const off_t length = made.st_size;

    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return status_from_errno(errno);
    Closing closingFile{fd};
    struct stat now;
    if (fstat(fd, &now) != 0)
        return status_from_errno(errno);
    // Another file put in its place since it was looked at is not the user's choice.
    if (now.st_dev != old.st_dev || now.st_ino != old.st_ino)
        return B_BUSY;
    // Kept before the room is reserved, which lengthens the file.
    OldContent before;
    const bool canPutBack = before.Keep(path, old);
    // A file system that cannot reserve room is trusted only with what the old file holds.
    if (length > 0 && fallocate(fd, 0, 0, length) != 0 && (errno != EOPNOTSUPP || length > old.st_size))
        return status_from_errno(errno);

    set_type(fd, type);
    *oldFile = OldFile::kChanged;
    status = copy_bytes(content, fd, length);
    if (status == B_OK && (ftruncate(fd, length) != 0 || fsync(fd) != 0))
        status = status_from_errno(errno);
    if (status != B_OK) {
        if (canPutBack && before.PutBack(fd))
            *oldFile = OldFile::kKept;
        return status;
    }
    closingFile.fd = -1;
    if (close(fd) != 0)
        return status_from_errno(errno);
    return B_OK;
}

} // namespace

status_t replace_file(const char* path, const std::string& bytes, const char* type, OldFile* old)
{
    return replace_file(path, [&bytes](int fd) { return write_all(fd, bytes); }, type, old);
}

status_t replace_file(const char* path, const std::function<status_t(int fd)>& write, const char* type,
    OldFile* oldFile)
{
    OldFile ignored;
    if (oldFile == nullptr)
        oldFile = &ignored;
    *oldFile = OldFile::kNone;
    BEntry target(path, true);
    entry_ref ref;
    status_t status = target.GetRef(&ref);
    if (status != B_OK)
        return status;
    struct stat old;
    const bool exists = target.GetStat(&old) == B_OK;
    if (exists && S_ISDIR(old.st_mode))
        return B_IS_A_DIRECTORY;
    if (exists && !S_ISREG(old.st_mode))
        return B_UNSUPPORTED_FILE;
    if (exists)
        *oldFile = OldFile::kKept;
    // Renaming over a file needs only the folder's permission: a file this user may not write
    // (another user's, or one its owner made read-only) is refused as writing it in place would be.
    if (exists && faccessat(AT_FDCWD, ref.path.c_str(), W_OK, AT_EACCESS) != 0)
        return status_from_errno(errno);
    // A new file in its place would be one name of it no longer, the others keeping the old.
    if (exists && old.st_nlink > 1)
        return replace_in_place(ref.path, old, write, type, oldFile);
    const size_t slash = ref.path.rfind('/');
    const std::string folder = slash == 0 ? "/" : ref.path.substr(0, slash);

    const std::string leaf = ref.path.substr(slash + 1);
    // Named only once whole (made stays empty until then); where that cannot be, named at once.
    std::string made;
    int fd = create_unnamed(folder);
    const bool unnamed = fd >= 0;
    if (!unnamed)
        fd = create_beside(folder, leaf, &made);
    if (fd < 0)
        return status_from_errno(errno);
    // The owner first: changing it may clear the set-id bits that the mode then restores. A
    // file whose owner this user cannot give a new one (another user's that this user may
    // write) keeps its owner by being written in place.
    if (exists && fchown(fd, old.st_uid, old.st_gid) != 0) {
        const int error = errno;
        close(fd);
        if (!made.empty())
            unlink(made.c_str());
        if (error == EPERM)
            return replace_in_place(ref.path, old, write, type, oldFile);
        return status_from_errno(error);
    }
    status = write(fd);
    if (status == B_OK && exists && fchmod(fd, old.st_mode & 07777) != 0)
        status = status_from_errno(errno);
    if (status == B_OK && exists)
        status = copy_user_attributes(ref.path.c_str(), fd);
    if (status == B_OK)
        set_type(fd, type);
    // On the disk before it takes the old file's place, so that a crash cannot leave an empty one.
    if (status == B_OK && fsync(fd) != 0)
        status = status_from_errno(errno);
    if (status == B_OK && unnamed)
        status = name_unnamed(fd, folder, leaf, &made);
    if (close(fd) != 0 && status == B_OK)
        status = status_from_errno(errno);
    if (status == B_OK && rename(made.c_str(), ref.path.c_str()) != 0)
        status = status_from_errno(errno);
    if (status != B_OK) {
        if (!made.empty())
            unlink(made.c_str());
        return status;
    }
    // The rename itself on the disk, so that the new name survives a crash.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return B_OK;
}

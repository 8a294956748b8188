// replace_file: write beside, then rename.
#include "ReplaceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "Entry.h"
#include "File.h"

namespace {

// A new file of a fresh name beside leaf in folder: hidden, and recognisably ours should a
// kill leave it behind. Never follows a link planted under that name.
int create_beside(const std::string& folder, const std::string& leaf, std::string* made)
{
    std::random_device random;
    // Short enough for NAME_MAX whatever the leaf.
    const std::string base = folder + "/." + leaf.substr(0, 200) + ".tunestrand-";
    for (int attempt = 0; attempt < 100; attempt++) {
        *made = base + std::to_string(random() % 1000000000u);
        int fd = open(made->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

status_t replace_file(const char* path, const std::string& bytes, const char* type)
{
    return replace_file(path, [&bytes](int fd) { return write_all(fd, bytes); }, type);
}

status_t replace_file(const char* path, const std::function<status_t(int fd)>& write, const char* type)
{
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
    // Renaming over a file needs only the folder's permission: a file this user may not write
    // (another user's, or one its owner made read-only) is refused as writing it in place would be.
    if (exists && faccessat(AT_FDCWD, ref.path.c_str(), W_OK, AT_EACCESS) != 0)
        return status_from_errno(errno);
    const size_t slash = ref.path.rfind('/');
    const std::string folder = slash == 0 ? "/" : ref.path.substr(0, slash);

    std::string made;
    int fd = create_beside(folder, ref.path.substr(slash + 1), &made);
    if (fd < 0)
        return status_from_errno(errno);
    status = write(fd);
    if (status == B_OK && exists) {
        // The owner first: changing it may clear the set-id bits that the mode then restores.
        // Another user's file that this user may write becomes this user's, with its
        // permissions but not its set-id bits, which were the other user's to give.
        const bool owned = fchown(fd, old.st_uid, old.st_gid) == 0;
        if (!owned && errno != EPERM)
            status = status_from_errno(errno);
        else if (fchmod(fd, old.st_mode & (owned ? 07777 : 0777)) != 0)
            status = status_from_errno(errno);
    }
    // A file system that keeps no types still gets the playlist.
    if (status == B_OK)
        fsetxattr(fd, "user.mime_type", type, std::char_traits<char>::length(type), 0);
    // On the disk before it takes the old file's place, so that a crash cannot leave an empty one.
    if (status == B_OK && fsync(fd) != 0)
        status = status_from_errno(errno);
    if (close(fd) != 0 && status == B_OK)
        status = status_from_errno(errno);
    if (status == B_OK && rename(made.c_str(), ref.path.c_str()) != 0)
        status = status_from_errno(errno);
    if (status != B_OK)
        unlink(made.c_str());
    return status;
}

// BNodeInfo: MIME types from the "user.mime_type" attribute, else from the shared MIME database.
#include "NodeInfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "GioLibrary.h"
#include "Node.h"
#include "PathAt.h"
#include "StorageDefs.h"

namespace {

constexpr const char* kTypeAttribute = "user.mime_type";
// As much of a file's start as the shared MIME database's magic rules look at.
constexpr size_t kSniffLength = 4096;

// The types the desktop gives to what is not a regular file, which are never opened to be typed.
const char* special_type(mode_t mode)
{
    if (S_ISDIR(mode)) return "inode/directory";
    if (S_ISFIFO(mode)) return "inode/fifo";
    if (S_ISSOCK(mode)) return "inode/socket";
    if (S_ISCHR(mode)) return "inode/chardevice";
    if (S_ISBLK(mode)) return "inode/blockdevice";
    if (S_ISLNK(mode)) return "inode/symlink";
    return nullptr;
}

// The first bytes of a regular file (up to kSniffLength, into data), read without blocking and
// without following a link that replaced the file since it was looked at. 0 when it cannot be
// read: the name decides then.
size_t first_bytes(const BNode& node, char* data)
{
    int fd = node.NodeFd();
    if (fd >= 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY) {
        ssize_t got = pread(fd, data, kSniffLength, 0);
        return got > 0 ? got : 0;
    }
    PathAt at(node.NodePath());
    fd = openat(at.Folder(), at.Name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st;
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = pread(fd, data, kSniffLength, 0);
    close(fd);
    return got > 0 ? got : 0;
}

// Copies a type into a buffer of B_MIME_TYPE_LENGTH bytes.
status_t copy_type(const char* guessed, char* type)
{
    const size_t length = strlen(guessed);
    if (length >= B_MIME_TYPE_LENGTH)
        return B_NAME_TOO_LONG;
    memcpy(type, guessed, length + 1);
    return B_OK;
}

// What the desktop's file managers show for a file without a stored type. Nothing is copied
// on the way but GIO's own answers: a walk asks this of every file.
status_t guessed_type(const BNode& node, const struct stat& st, char* type)
{
    if (const char* special = special_type(st.st_mode))
        return copy_type(special, type);
    const std::string& path = node.NodePath();
    const char* leaf = path.c_str() + path.rfind('/') + 1;
    // Empty files are not sniffed (some that look empty are not, in /proc and /sys), and are
    // plain text so that new files open in an editor.
    if (st.st_size == 0)
        return copy_type("text/plain", type);
    // GIO is loaded here, by the first file that has to be guessed.
    const GioLibrary* gio = gio_library();
    if (gio == nullptr)
        return B_ERROR;
    gboolean uncertain = FALSE;
    gchar* content = gio->content_type_guess(leaf, nullptr, 0, &uncertain);
    if (uncertain) {
        char data[kSniffLength];
        const size_t got = first_bytes(node, data);
        if (got > 0) {
            gio->free(content);
            content = gio->content_type_guess(leaf, reinterpret_cast<const guchar*>(data), got, nullptr);
        }
    }
    gchar* mime = gio->content_type_get_mime_type(content);
    const status_t status = copy_type(mime ? mime : "application/octet-stream", type);
    gio->free(mime);
    gio->free(content);
    return status;
}

} // namespace

status_t BNodeInfo::SetTo(BNode* node)
{
    fNode = nullptr;
    if (!node)
        return fStatus = B_BAD_VALUE;
    if (node->InitCheck() != B_OK)
        return fStatus = node->InitCheck();
    fNode = node;
    return fStatus = B_OK;
}

status_t BNodeInfo::GetType(char* type) const
{
    if (fStatus != B_OK)
        return fStatus;
    if (!type)
        return B_BAD_VALUE;
    char stored[B_MIME_TYPE_LENGTH];
    ssize_t length = fNode->ReadAttr(kTypeAttribute, stored, sizeof(stored));
    // Some writers store the terminating NUL with the type.
    while (length > 0 && stored[length - 1] == '\0')
        length--;
    if (length > 0) {
        if (static_cast<size_t>(length) >= B_MIME_TYPE_LENGTH)
            return B_NAME_TOO_LONG;
        memcpy(type, stored, length);
        type[length] = '\0';
        return B_OK;
    }
    // No attribute, an empty one, or a file system without user attributes: guess. Any other
    // failure to read it is the answer.
    if (length < 0 && length != B_ENTRY_NOT_FOUND && length != B_UNSUPPORTED)
        return static_cast<status_t>(length);
    struct stat st;
    status_t status = fNode->GetRecentStat(&st);
    if (status != B_OK)
        return status;
    return guessed_type(*fNode, st, type);
}

status_t BNodeInfo::SetType(const char* type)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!type || strlen(type) >= B_MIME_TYPE_LENGTH)
        return B_BAD_VALUE;
    // Without the NUL, as the desktop's tools write it.
    return fNode->WriteAttr(kTypeAttribute, type, strlen(type));
}

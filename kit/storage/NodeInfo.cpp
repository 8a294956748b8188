// BNodeInfo: MIME types from the "user.mime_type" attribute, else from the shared MIME database.
#include "NodeInfo.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gio/gio.h>
#include <string>
#include <unistd.h>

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

// The first bytes of a regular file, read without blocking and without following a link that
// replaced the file since it was looked at. Empty when it cannot be read: the name decides then.
std::string first_bytes(const BNode& node)
{
    std::string data(kSniffLength, '\0');
    int fd = node.NodeFd();
    if (fd >= 0 && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY) {
        ssize_t got = pread(fd, data.data(), data.size(), 0);
        data.resize(got > 0 ? got : 0);
        return data;
    }
    PathAt at(node.NodePath());
    fd = openat(at.Folder(), at.Name(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    struct stat st;
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        got = pread(fd, data.data(), data.size(), 0);
    close(fd);
    data.resize(got > 0 ? got : 0);
    return data;
}

// What the desktop's file managers show for a file without a stored type.
std::string guessed_type(const BNode& node, const struct stat& st)
{
    if (const char* special = special_type(st.st_mode))
        return special;
    const std::string& path = node.NodePath();
    std::string leaf = path.substr(path.rfind('/') + 1);
    // Empty files are not sniffed (some that look empty are not, in /proc and /sys), and are
    // plain text so that new files open in an editor.
    if (st.st_size == 0)
        return "text/plain";
    gboolean uncertain = FALSE;
    gchar* content = g_content_type_guess(leaf.c_str(), nullptr, 0, &uncertain);
    if (uncertain) {
        std::string data = first_bytes(node);
        if (!data.empty()) {
            g_free(content);
            content = g_content_type_guess(leaf.c_str(), reinterpret_cast<const guchar*>(data.data()),
                data.size(), nullptr);
        }
    }
    gchar* mime = g_content_type_get_mime_type(content);
    std::string type = mime ? mime : "application/octet-stream";
    g_free(mime);
    g_free(content);
    return type;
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
    std::string guessed = guessed_type(*fNode, st);
    if (guessed.size() >= B_MIME_TYPE_LENGTH)
        return B_NAME_TOO_LONG;
    memcpy(type, guessed.c_str(), guessed.size() + 1);
    return B_OK;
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

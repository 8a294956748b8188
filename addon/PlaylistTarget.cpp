// The playlist's target: refused when it holds music or is not a file, so that saving a
// playlist can never destroy a song.
#include "PlaylistTarget.h"

#include <cerrno>
#include <climits>
#include <typeinfo>

#include <sys/stat.h>
#include <unistd.h>

#include "ListView.h"
#include "Node.h"
#include "NodeInfo.h"
#include "SongType.h"
#include "StorageDefs.h"
#include "StringItem.h"

namespace {

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A target refused for what it is; a look that fails for another reason gives its status alone.
status_t refuse(status_t status, const std::string& why, std::string* reason)
{
    if (reason != nullptr)
        *reason = why;
    return status;
}

// A file not yet there is made in its folder, which must be one.
status_t check_new_file(const std::string& path, std::string* reason)
{
    const std::string folder = folder_of(path);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return refuse(B_ENTRY_NOT_FOUND, "is in a folder that does not exist (" + folder + ")", reason);
        return status_from_errno(error);
    }
    if (!S_ISDIR(st.st_mode))
        return refuse(B_NOT_A_DIRECTORY, "is in " + folder + ", which is not a folder", reason);
    return B_OK;
}

// Whether the file of st is one of the list's songs, and which.
bool among_songs(const struct stat& st, const BListView& songs, std::string* song)
{
    bool found = false;
    songs.ForEachItem([&](const BListItem* listItem, bool) {
        const auto* item = typeid(*listItem) == typeid(BStringItem) ? static_cast<const BStringItem*>(listItem)
                                                                   : dynamic_cast<const BStringItem*>(listItem);
        struct stat songInfo;
        if (found || item == nullptr || stat(item->Text(), &songInfo) != 0)
            return;
        if (songInfo.st_dev == st.st_dev && songInfo.st_ino == st.st_ino) {
            found = true;
            *song = item->Text();
        }
    });
    return found;
}

} // namespace

status_t check_playlist_target(const char* path, const BListView* songs, std::string* reason)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        const int error = errno;
        if (error == ENOENT)
            return check_new_file(path, reason);
        return status_from_errno(error);
    }
    if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) {
        const int error = errno;
        if (error != ENOENT)
            return status_from_errno(error);
        // Writing through it would make a file wherever it points; the user may have meant
        // another file altogether.
        char target[PATH_MAX];
        const ssize_t length = readlink(path, target, sizeof(target) - 1);
        const std::string to = length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string("nothing");
        return refuse(B_ENTRY_NOT_FOUND, "is a link to " + to + ", which does not exist", reason);
    }
    if (S_ISDIR(st.st_mode))
        return refuse(B_IS_A_DIRECTORY, "is a folder", reason);
    if (S_ISFIFO(st.st_mode))
        return refuse(B_UNSUPPORTED_FILE, "is a FIFO (a named pipe), not a file", reason);
    if (S_ISSOCK(st.st_mode))
        return refuse(B_UNSUPPORTED_FILE, "is a socket, not a file", reason);
    if (!S_ISREG(st.st_mode))
        return refuse(B_UNSUPPORTED_FILE, "is a device, not a file", reason);

    BNode node(path);
    BNodeInfo info(&node);
    char type[B_MIME_TYPE_LENGTH];
    if (info.GetType(type) == B_OK && is_song_type(type))
        return refuse(B_NOT_ALLOWED, std::string("is a song (") + type + "), not a playlist", reason);
    std::string song;
    if (songs != nullptr && among_songs(st, *songs, &song))
        return refuse(B_NOT_ALLOWED, "is one of the playlist's songs (" + song + ")", reason);
    return B_OK;
}

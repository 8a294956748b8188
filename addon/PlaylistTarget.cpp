// The playlist's target: refused when it holds music or is not a file, so that saving a
// playlist can never destroy a song.
#include "PlaylistTarget.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

#include <dirent.h>
#include <strings.h>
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

const BStringItem* string_item(const BListItem* listItem)
{
    return typeid(*listItem) == typeid(BStringItem) ? static_cast<const BStringItem*>(listItem)
                                                    : dynamic_cast<const BStringItem*>(listItem);
}

// The name the file of st has in its folder, as the folder lists it (a name given in another
// case, or a short alias, on a file system that takes them, is not the name a walk meets); empty
// when the folder does not list it under its inode.
std::string listed_name(const char* path, const struct stat& st)
{
    char real[PATH_MAX];
    if (realpath(path, real) == nullptr)
        return {};
    const std::string whole(real);
    DIR* folder = opendir(folder_of(whole).c_str());
    if (folder == nullptr)
        return {};
    std::string name;
    while (const dirent* next = readdir(folder)) {
        if (next->d_ino == st.st_ino && (next->d_type == DT_REG || next->d_type == DT_UNKNOWN)) {
            name = next->d_name;
            break;
        }
    }
    closedir(folder);
    return name;
}

// Whether a song's path ends in name as its last part, letters of either case alike. Looks at
// the path's last bytes only: it is asked of every song.
bool ends_in(std::string_view song, const std::string& name)
{
    if (song.size() <= name.size() || song[song.size() - name.size() - 1] != '/')
        return false;
    return strncasecmp(song.data() + song.size() - name.size(), name.c_str(), name.size()) == 0;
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
    return songs != nullptr ? check_target_among_songs(path, *songs, reason) : B_OK;
}

status_t check_target_among_songs(const char* path, const BListView& songs, std::string* reason)
{
    SongTargetWatch watch(path);
    songs.ForEachItem([&watch](const BListItem* listItem, bool) {
        if (const BStringItem* item = string_item(listItem))
            watch.See(std::string_view(item->Text(), item->TextLength()));
    });
    return watch.Verdict(reason);
}

SongTargetWatch::SongTargetWatch(const char* path)
{
    // Nothing there, or nothing this process may look at: no song's file either.
    if (stat(path, &fTarget) != 0 || !S_ISREG(fTarget.st_mode))
        return;
    fWatching = true;
    if (fTarget.st_nlink == 1)
        fName = listed_name(path, fTarget);
}

void SongTargetWatch::See(std::string_view song)
{
    if (!fWatching || fFound || (!fName.empty() && !ends_in(song, fName)))
        return;
    struct stat songInfo;
    if (stat(std::string(song).c_str(), &songInfo) == 0 && songInfo.st_dev == fTarget.st_dev && songInfo.st_ino == fTarget.st_ino) {
        fFound = true;
        fSong = song;
    }
}

status_t SongTargetWatch::Verdict(std::string* reason) const
{
    if (!fFound)
        return B_OK;
    return refuse(B_NOT_ALLOWED, "is one of the playlist's songs (" + fSong + ")", reason);
}

// The main window's playlist files: M3U, one path per line ended by a line feed, typed
// "text/x-playlist", the whole text made in memory and written in one call.
#include "PlayWindow.h"

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "File.h"
#include "ListView.h"
#include "Message.h"
#include "NodeInfo.h"
#include "SongListView.h"
#include "StorageDefs.h"
#include "StringItem.h"

PlaylistText playlist_text(const BListView& list, bool selectedOnly)
{
    PlaylistText playlist;
    const int32 count = list.CountItems();
    for (int32 i = 0; i < count; i++) {
        if (selectedOnly && !list.IsItemSelected(i))
            continue;
        const auto* item = dynamic_cast<const BStringItem*>(list.ItemAt(i));
        if (item == nullptr)
            continue;
        const char* path = item->Text();
        if (std::strpbrk(path, "\n\r") != nullptr) {
            playlist.leftOut.emplace_back(path);
            continue;
        }
        playlist.text += path;
        playlist.text += '\n';
    }
    return playlist;
}

std::string printable_path(const std::string& path)
{
    std::string shown;
    shown.reserve(path.size());
    for (char c : path) {
        switch (c) {
            case '\n': shown += "\\n"; break;
            case '\r': shown += "\\r"; break;
            case '\\': shown += "\\\\"; break;
            default: shown += c; break;
        }
    }
    return shown;
}

int32 PlayWindow::RequestSave(BMessage* message)
{
    entry_ref ref;
    status_t status = message->FindRef("directory", &ref);
    if (status != B_OK)
        return status;
    const char* name = nullptr;
    status = message->FindString("name", &name);
    if (status != B_OK)
        return status;
    BDirectory folder(&ref);
    status = folder.InitCheck();
    if (status != B_OK)
        return status;
    return Save(folder, name);
}

int32 PlayWindow::Save(BDirectory folder, const char* name)
{
    return WritePlaylist(folder, name, false, false);
}

int32 PlayWindow::SaveSelected(BDirectory folder, const char* name)
{
    return WritePlaylist(folder, name, true, true);
}

int32 PlayWindow::WritePlaylist(BDirectory& folder, const char* name, bool selectedOnly, bool ownFileOnly)
{
    fLeftOut.clear();
    // Emptied only by a successful open, so a failure leaves an existing file as it was.
    fLastSaveIncomplete = false;
    // A file that must be our own is opened as it is and emptied only once it is known to be:
    // a link in its place is refused by the open, and another user's file (one that root, or a
    // program run with sudo, left there) is left as it was.
    BFile file(&folder, name, B_WRITE_ONLY | B_CREATE_FILE | (ownFileOnly ? B_OPEN_NO_FOLLOW : B_ERASE_FILE));
    status_t status = file.InitCheck();
    if (status != B_OK)
        return status;
    if (ownFileOnly) {
        struct stat st;
        status = file.GetStat(&st);
        if (status == B_OK && st.st_uid != geteuid())
            status = B_PERMISSION_DENIED;
        if (status == B_OK)
            status = file.SetSize(0);
        if (status != B_OK)
            return status;
    }
    // The type first, so that no reader ever sees the content untyped; a file system that
    // keeps no types still gets the playlist.
    BNodeInfo(&file).SetType("text/x-playlist");
    PlaylistText playlist = playlist_text(*fSongList, selectedOnly);
    fLeftOut = std::move(playlist.leftOut);
    const ssize_t written = file.Write(playlist.text.data(), playlist.text.size());
    fLastSaveIncomplete = written < 0;
    return static_cast<int32>(written);
}

// The add-on image's entries: the window for a selection, and the playlist without a window.
#include "AddOnEntries.h"

#include <cerrno>
#include <string>
#include <vector>

#include <unistd.h>

#include "AppDefs.h"

#include "Message.h"
#include "PlayWindow.h"
#include "Screen.h"
#include "SongListView.h"

namespace {

void add_refs(PlayWindow* window, const BMessage* message)
{
    if (message == nullptr)
        return;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
        window->AddSongs(ref);
}

status_t write_all(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return status_from_errno(errno);
        }
        done += static_cast<size_t>(written);
    }
    return B_OK;
}

// The save panel's answer for a path the user typed: its folder and its leaf.
BMessage save_request(const char* path)
{
    std::string whole(path);
    size_t slash = whole.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    std::string leaf = slash == std::string::npos ? whole : whole.substr(slash + 1);

    BMessage request(B_SAVE_REQUESTED);
    entry_ref folderRef;
    if (get_ref_for_path(folder.c_str(), &folderRef) == B_OK)
        request.AddRef("directory", &folderRef);
    request.AddString("name", leaf.c_str());
    return request;
}

} // namespace

extern "C" void process_refs(entry_ref /*directory*/, BMessage* message, void* /*reserved*/)
{
    const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    const float left = (screen.right - 450) / 2;
    const float top = (screen.bottom - 250) / 2;
    PlayWindow* window = new PlayWindow(BRect(left, top, left + 450, top + 250));
    add_refs(window, message);

    // Locked while its thread starts, so that the window cannot quit and delete itself
    // before its thread's id has been read.
    window->Lock();
    window->Show();
    const thread_id thread = window->Thread();
    window->Unlock();
    wait_for_thread(thread, nullptr);
}

extern "C" status_t write_playlist(const BMessage* message, uint32 order, const char* path,
    left_out_function leftOut, void* data)
{
    if (order != 0 && order != 'srtp' && order != 'srtt' && order != 'rand')
        return B_BAD_VALUE;
    // A window that is never shown: the same list, the same collection, the same commands and
    // the same writer.
    PlayWindow* window = new PlayWindow(BRect(0, 0, 450, 250));
    add_refs(window, message);
    if (order != 0) {
        BMessage command(order);
        window->SongList()->MessageReceived(&command);
    }

    status_t status;
    std::vector<std::string> leftOutSongs;
    if (path == nullptr) {
        PlaylistText playlist = playlist_text(*window->SongList(), false);
        status = write_all(STDOUT_FILENO, playlist.text);
        leftOutSongs = std::move(playlist.leftOut);
    } else {
        BMessage request = save_request(path);
        int32 written = window->RequestSave(&request);
        status = written < 0 ? written : B_OK;
        leftOutSongs = window->LeftOut();
    }
    if (leftOut != nullptr) {
        for (const std::string& song : leftOutSongs)
            leftOut(data, printable_path(song).c_str());
    }
    window->Lock();
    window->Quit();
    return status;
}

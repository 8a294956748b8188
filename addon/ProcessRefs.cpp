// The add-on image's entries: the window for a selection, and the playlist without a window.
#include "AddOnEntries.h"

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "AppDefs.h"

#include "CollectingWindow.h"
#include "Message.h"
#include "PlayWindow.h"
#include "Screen.h"
#include "SongListView.h"
#include "WalkPacer.h"

namespace {

// Refs are taken until cancelled says so.
void add_refs(PlayWindow* window, const BMessage* message, const std::function<bool()>& cancelled = {})
{
    if (message == nullptr)
        return;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
        if (cancelled && cancelled())
            return;
        window->AddSongs(ref);
    }
}

// The first filling, before the main window is on the screen. A long one shows the
// collecting window, whose Cancel ends it with the songs found so far, in their order.
void fill_showing_progress(PlayWindow* window, const BMessage* message, BRect screen)
{
    using namespace std::chrono_literals;
    WalkPacer pacer(500ms, 200ms);
    CollectingWindow* progress = nullptr;
    auto cancelled = [&] { return progress != nullptr && progress->Cancelled(); };
    window->SongList()->SetWalkProgress([&](int32 songs) {
        if (pacer.Due()) {
            if (progress == nullptr) {
                progress = new CollectingWindow(screen);
                progress->Show();
            }
            progress->SetCount(songs);
        }
        return !cancelled();
    });
    add_refs(window, message, cancelled);
    window->SongList()->SetWalkProgress(nullptr);
    if (progress != nullptr && progress->Lock())
        progress->Quit();
}

ssize_t write_all(int fd, const char* text, size_t length)
{
    size_t done = 0;
    while (done < length) {
        ssize_t written = write(fd, text + done, length - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return status_from_errno(errno);
        }
        done += static_cast<size_t>(written);
    }
    return static_cast<ssize_t>(done);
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
    fill_showing_progress(window, message, screen);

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
        ssize_t written = write_playlist_text(*window->SongList(), false,
            [](const char* text, size_t length) { return write_all(STDOUT_FILENO, text, length); }, &leftOutSongs);
        status = written < 0 ? static_cast<status_t>(written) : B_OK;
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

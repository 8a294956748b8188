// The add-on image's entries: the window for a selection, and the playlist without a window.
#include "AddOnEntries.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "AppDefs.h"

#include "Message.h"
#include "PlayWindow.h"
#include "ReplaceFile.h"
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
    left_out_function leftOut, void* data, int32* unread)
{
    if (order != 0 && order != 'srtp' && order != 'srtt' && order != 'rand')
        return B_BAD_VALUE;
    // The window's list, collection, commands and writer without the window, which would read
    // the settings that a playlist on the command line never uses.
    SongListView list(BRect(0, 0, 450, 250));
    int32 problems = 0;
    list.SetWalkReporter([&problems](const char* what, const std::string& where, status_t why) {
        std::fprintf(stderr, "tunestrand: %s %s: %s\n", what, where.c_str(), strerror_status(why));
        problems++;
    });
    entry_ref ref;
    for (int32 i = 0; message != nullptr && message->FindRef("refs", i, &ref) == B_OK; i++)
        list.AddSongs(ref);
    if (unread != nullptr)
        *unread = problems;
    if (order != 0) {
        BMessage command(order);
        list.MessageReceived(&command);
    }

    const PlaylistText playlist = playlist_text(list, false);
    const status_t status = path == nullptr ? write_all(STDOUT_FILENO, playlist.text)
                                            : replace_file(path, playlist.text, "text/x-playlist");
    if (leftOut != nullptr) {
        for (const std::string& song : playlist.leftOut)
            leftOut(data, printable_path(song).c_str());
    }
    return status;
}

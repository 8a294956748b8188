// The main window's save and play commands: the save panel, the panel's answer (write, then
// play and close as the settings say), and Play through the temporary playlist. A step that
// fails stops what would follow it, and the user is told.
#include "PlayWindow.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "Alert.h"
#include "AppDefs.h"
#include "FilePanel.h"
#include "FindDirectory.h"
#include "Message.h"
#include "Messenger.h"
#include "Path.h"
#include "Roster.h"
#include "SongListView.h"

namespace {

constexpr const char* kPlaylistType = "text/x-playlist";
constexpr const char* kTemporaryLeaf = "tmplaylist.m3u";

// Shows a message with one button and waits, as the window does, until the user has read it.
void tell_user(alert_type type, const std::string& text)
{
    (new BAlert("Tunestrand", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, type))->Go();
}

std::string quoted(const std::string& path)
{
    return "\"" + printable_path(path) + "\"";
}

// A folder that nobody but this user can write in: theirs, and closed to writing by others,
// so that nobody else can plant a file or a link in it.
status_t check_private(const char* folder)
{
    struct stat st;
    if (stat(folder, &st) != 0)
        return status_from_errno(errno);
    if (!S_ISDIR(st.st_mode))
        return B_NOT_A_DIRECTORY;
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return B_PERMISSION_DENIED;
    return B_OK;
}

// Where the temporary playlist lives: the session's runtime folder when it is the user's own,
// else a folder of the user's alone in their cache folder, made when missing. Never a folder
// that every user can write, such as /tmp. On failure folder names the one that was tried,
// when it is known.
status_t temporary_folder(BPath* folder)
{
    if (find_directory(B_USER_RUNTIME_DIRECTORY, folder) == B_OK && check_private(folder->Path()) == B_OK)
        return B_OK;
    folder->Unset();
    status_t status = find_directory(B_USER_CACHE_DIRECTORY, folder);
    if (status == B_OK)
        status = folder->Append("tunestrand");
    if (status != B_OK)
        return status;
    // The cache folder made when missing; folder already names where the playlist goes.
    BPath cache;
    status = find_directory(B_USER_CACHE_DIRECTORY, &cache, true);
    if (status != B_OK)
        return status;
    if (mkdir(folder->Path(), 0700) != 0 && errno != EEXIST)
        return status_from_errno(errno);
    return check_private(folder->Path());
}

// The full path of the file a save request names: its folder's path, "/" and the name; what
// there is of it when the request is incomplete or the folder is gone.
std::string requested_path(const BMessage* message)
{
    entry_ref folder;
    const char* name = nullptr;
    const bool hasFolder = message->FindRef("directory", &folder) == B_OK;
    const bool hasName = message->FindString("name", &name) == B_OK;
    if (!hasFolder)
        return hasName ? name : "";
    BPath path(&folder);
    if (path.InitCheck() != B_OK)
        path.SetTo(folder.path.c_str());
    if (hasName)
        path.Append(name, false);
    return path.Path() ? path.Path() : folder.path;
}

} // namespace

void PlayWindow::ShowSavePanel()
{
    std::string folder;
    {
        // One use of the store: the reload and the find, and the copy of what it points into.
        PreferencesLocker lock(&fPrefs);
        fPrefs.Load();
        const char* stored = nullptr;
        folder = fPrefs.FindString("playlistdir", &stored) == B_OK ? std::string(stored) : default_playlist_folder();
    }
    entry_ref start;
    const bool usable = get_ref_for_path(folder.c_str(), &start) == B_OK;
    // Made once and kept: a later Save shows the panel where the user last left it.
    if (fSavePanel == nullptr) {
        BMessenger target(nullptr, this);
        fSavePanel = new BFilePanel(B_SAVE_PANEL, &target, usable ? &start : nullptr, B_FILE_NODE, false,
            nullptr, nullptr, false, true);
        fSavePanel->SetSaveText(".m3u");
    }
    fSavePanel->Show();
}

void PlayWindow::SaveRequested(BMessage* message)
{
    const int32 written = RequestSave(message);
    const std::string saved = requested_path(message);
    // Neither played nor closed: the list stays, so the user can save it elsewhere.
    if (written < 0 && !LastRefusal().empty()) {
        tell_user(B_STOP_ALERT, "The playlist was not saved: " + quoted(saved) + " " + LastRefusal()
            + ". Nothing was written; choose another name.");
        return;
    }
    if (written < 0) {
        tell_user(B_STOP_ALERT,
            (saved.empty() ? std::string("The playlist could not be saved")
                           : "The playlist could not be saved as " + quoted(saved))
                + ": " + strerror_status(written) + "."
                + (LastSaveKeptOld() ? " The old playlist was kept." : "")
                + (LastSaveIncomplete() ? " The file may be incomplete." : ""));
        return;
    }
    TellLeftOut(saved);

    bool play = false, quit = false;
    {
        // Read under the store's lock, acted on after it: launching may wait for an alert.
        PreferencesLocker lock(&fPrefs);
        fPrefs.Load();
        play = fPrefs.FindBool("playonsave", &play) == B_OK && play;
        quit = fPrefs.FindBool("quitonsave", &quit) == B_OK && quit;
    }
    if (play)
        LaunchPlayer(saved);
    if (quit)
        PostMessage(B_QUIT_REQUESTED);
}

void PlayWindow::PlaySelected()
{
    if (fSongList->CurrentSelection(0) < 0)
        return;
    BPath folder;
    status_t status = temporary_folder(&folder);
    const std::string playlist = folder.Path() ? std::string(folder.Path()) + "/" + kTemporaryLeaf : kTemporaryLeaf;
    int32 written = status;
    if (status == B_OK) {
        BDirectory directory(folder.Path());
        written = directory.InitCheck() == B_OK ? SaveSelected(directory, kTemporaryLeaf) : directory.InitCheck();
    }
    // The player would play whatever an earlier Play left there.
    if (written < 0) {
        tell_user(B_STOP_ALERT, "The selected songs could not be written to the temporary playlist "
            + quoted(playlist) + ": " + strerror_status(written) + ". Nothing is played.");
        return;
    }
    TellLeftOut(playlist);
    if (written == 0)
        return;
    LaunchPlayer(playlist);
}

void PlayWindow::LaunchPlayer(const std::string& playlist)
{
    const char* arguments[] = {playlist.c_str()};
    const status_t status = be_roster->Launch(kPlaylistType, 1, arguments);
    if (status == B_OK)
        return;
    if (status == B_LAUNCH_FAILED_NO_PREFERRED_APP) {
        tell_user(B_WARNING_ALERT, "No application is set to open playlists, so " + quoted(playlist)
            + " was not played.\n\nChoose your player with the command\n"
              "xdg-mime default PLAYER.desktop text/x-playlist\n"
              "where PLAYER.desktop is the player's desktop file, as in /usr/share/applications.");
        return;
    }
    tell_user(B_STOP_ALERT, "The player could not be started on " + quoted(playlist) + ": "
        + strerror_status(status) + ".");
}

void PlayWindow::TellLeftOut(const std::string& playlist)
{
    if (fLeftOut.empty())
        return;
    const size_t count = fLeftOut.size();
    tell_user(B_WARNING_ALERT,
        (count == 1 ? std::string("1 song was") : std::to_string(count) + " songs were") + " left out of "
            + quoted(playlist) + ": a playlist has one song per line, and a name with a line break in it"
            + " cannot be written as one line. " + (count == 1 ? "It is:\n" : "The first is:\n")
            + printable_path(fLeftOut.front()));
}

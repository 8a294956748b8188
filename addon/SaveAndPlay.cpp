// The main window's save and play commands: the save panel, the panel's answer (write, then
// play and close as the settings say), and Play through the temporary playlist. A step that
// fails stops what would follow it, and the user is told.
#include "PlayWindow.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Alert.h"
#include "AppDefs.h"
#include "FilePanel.h"
#include "FindDirectory.h"
#include "Message.h"
#include "Messenger.h"
#include "Path.h"
#include "PlaylistText.h"
#include "Roster.h"
#include "SongListView.h"

namespace {

constexpr const char* kPlaylistType = "text/x-playlist";
// Each Play's playlist is a file of its own, "tmplaylist-N.m3u": a player that reads its file
// late still reads its own selection, not the next Play's.
constexpr const char* kTemporaryPrefix = "tmplaylist-";
constexpr const char* kTemporarySuffix = ".m3u";
// A player has long read its playlist by then.
constexpr time_t kTemporaryLifetime = 24 * 60 * 60;
// The types whose players are offered when none is set for playlists.
constexpr const char* kM3uType = "audio/x-mpegurl";
constexpr const char* kSongType = "audio/mpeg";

// The names the save panel offers to list, the first chosen when it opens; a filter's
// patterns are separated by spaces.
struct SaveFilter {
    const char* label;
    const char* patterns;
};
constexpr SaveFilter kSaveFilters[] = {
    {"M3U playlists (*.m3u, *.m3u8)", "*.m3u *.m3u8"},
    {"All files", "*"},
};

std::vector<std::string> words_of(const char* text)
{
    std::vector<std::string> words;
    for (const char* at = text; *at != '\0';) {
        const char* end = std::strchr(at, ' ');
        if (end == nullptr)
            end = at + std::strlen(at);
        if (end > at)
            words.emplace_back(at, end);
        at = *end != '\0' ? end + 1 : end;
    }
    return words;
}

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

// N of a name "tmplaylist-N.m3u", or 0 when the name is not one.
unsigned long temporary_number(const char* name)
{
    const size_t prefix = std::strlen(kTemporaryPrefix), suffix = std::strlen(kTemporarySuffix);
    const size_t length = std::strlen(name);
    if (length <= prefix + suffix || std::strncmp(name, kTemporaryPrefix, prefix) != 0
        || std::strcmp(name + length - suffix, kTemporarySuffix) != 0)
        return 0;
    unsigned long number = 0;
    for (const char* digit = name + prefix; digit < name + length - suffix; digit++) {
        if (*digit < '0' || *digit > '9' || number > 100000000ul)
            return 0;
        number = number * 10 + static_cast<unsigned long>(*digit - '0');
    }
    return number;
}

// Makes a new, empty playlist of this Play's own in the private folder, never following a
// link or taking a file already there, and removes those of earlier Plays older than a day.
// Its name goes to leaf.
status_t make_temporary_playlist(const char* folder, std::string* leaf)
{
    const int dirFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return status_from_errno(errno);
    DIR* dir = fdopendir(dup(dirFd));
    unsigned long highest = 0;
    const time_t now = time(nullptr);
    while (dir != nullptr) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        const unsigned long number = temporary_number(entry->d_name);
        if (number == 0)
            continue;
        if (number > highest)
            highest = number;
        struct stat st;
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == geteuid() && now - st.st_mtime > kTemporaryLifetime)
            unlinkat(dirFd, entry->d_name, 0);
    }
    if (dir != nullptr)
        closedir(dir);
    status_t status = B_FILE_EXISTS;
    for (unsigned long number = highest + 1; number < highest + 100 && status == B_FILE_EXISTS; number++) {
        *leaf = kTemporaryPrefix + std::to_string(number) + kTemporarySuffix;
        const int fd = openat(dirFd, leaf->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        status = fd >= 0 ? B_OK : status_from_errno(errno);
        if (fd >= 0)
            close(fd);
    }
    close(dirFd);
    return status;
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
        folder = fPrefs.FindString(kPlaylistFolderKey, &stored) == B_OK ? std::string(stored) : default_playlist_folder();
    }
    entry_ref start;
    const bool usable = get_ref_for_path(folder.c_str(), &start) == B_OK;
    // Made once and kept: a later Save shows the panel where the user last left it.
    if (fSavePanel == nullptr) {
        BMessenger target(nullptr, this);
        fSavePanel = new BFilePanel(B_SAVE_PANEL, &target, usable ? &start : nullptr, B_FILE_NODE, false,
            nullptr, nullptr, false, true);
        fSavePanel->SetSaveText(".m3u");
        // Both M3U forms first, as most players read either; then each format, which the
        // typed name's extension chooses whatever filter is shown; then everything.
        fSavePanel->AddNameFilter(kSaveFilters[0].label, words_of(kSaveFilters[0].patterns));
        for (PlaylistFormat format : kPlaylistFormats)
            fSavePanel->AddNameFilter(playlist_format_label(format), {std::string("*") + playlist_format_extension(format)});
        for (size_t i = 1; i < std::size(kSaveFilters); i++)
            fSavePanel->AddNameFilter(kSaveFilters[i].label, words_of(kSaveFilters[i].patterns));
    }
    fSavePanel->Show();
}

void PlayWindow::SaveRequested(BMessage* message)
{
    // A format that carries tags has them read first, off this thread; the request comes back
    // once they are in.
    const char* name = nullptr;
    if (message->FindString("name", &name) == B_OK && playlist_format_of_name(name) != PlaylistFormat::kM3u
        && !fSongList->HasTagsOrReads(song_paths(*fSongList, false), *message, true))
        return;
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
        play = fPrefs.FindBool(kPlayOnSaveKey, &play) == B_OK && play;
        quit = fPrefs.FindBool(kQuitOnSaveKey, &quit) == B_OK && quit;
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
    std::string leaf = std::string(kTemporaryPrefix) + "N" + kTemporarySuffix;
    if (status == B_OK)
        status = make_temporary_playlist(folder.Path(), &leaf);
    const std::string playlist = folder.Path() ? std::string(folder.Path()) + "/" + leaf : leaf;
    int32 written = status;
    if (status == B_OK) {
        BDirectory directory(folder.Path());
        written = directory.InitCheck() == B_OK ? SaveSelected(directory, leaf.c_str()) : directory.InitCheck();
    }
    // This Play's own file goes at once when there is nothing in it for a player.
    if (written <= 0 && status == B_OK)
        unlink(playlist.c_str());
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
        ChoosePlayer(playlist);
        return;
    }
    tell_user(B_STOP_ALERT, "The player could not be started on " + quoted(playlist) + ": "
        + strerror_status(status) + ".");
}

// The desktop names no player of playlists whenever it has no default for them, so the players
// of songs are offered after those of playlists: most of them play a playlist too, and the user
// knows which one is theirs.
void PlayWindow::ChoosePlayer(const std::string& playlist)
{
    constexpr int32 kMostPlayers = 3;
    std::vector<BRoster::App> players;
    for (const char* type : {kM3uType, kSongType}) {
        for (BRoster::App& app : be_roster->AppsForType(type, kMostPlayers)) {
            bool known = false;
            for (const BRoster::App& listed : players)
                known = known || listed.id == app.id;
            if (!known && static_cast<int32>(players.size()) < kMostPlayers)
                players.push_back(std::move(app));
        }
    }
    if (players.empty()) {
        tell_user(B_WARNING_ALERT, "No application on this computer can play playlists, so " + quoted(playlist)
            + " was not played.\n\nInstall a music player, then press Play again.");
        return;
    }
    // The best guess at the right, where Enter takes it.
    std::vector<std::string> buttons = {"Cancel"};
    for (auto app = players.rbegin(); app != players.rend(); ++app)
        buttons.push_back(app->name);
    const int32 answer = (new BAlert("Tunestrand",
        ("No application is set to open playlists, so " + quoted(playlist)
            + " was not played.\n\nChoose the player that opens playlists from now on:").c_str(),
        buttons, B_INFO_ALERT))->Go();
    if (answer <= 0 || answer >= static_cast<int32>(buttons.size()))
        return;
    const BRoster::App& chosen = players[players.size() - static_cast<size_t>(answer)];
    if (be_roster->SetPreferredApp(kPlaylistType, chosen.id.c_str()) != B_OK) {
        tell_user(B_STOP_ALERT, chosen.name + " could not be made the player of playlists, so " + quoted(playlist)
            + " was not played.");
        return;
    }
    const char* arguments[] = {playlist.c_str()};
    const status_t status = be_roster->Launch(kPlaylistType, 1, arguments);
    if (status != B_OK)
        tell_user(B_STOP_ALERT, "The player could not be started on " + quoted(playlist) + ": " + strerror_status(status) + ".");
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

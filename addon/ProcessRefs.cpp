// The add-on image's entries: the window for a selection, and the playlist without a window.
#include "AddOnEntries.h"

#include <cerrno>
#include <climits>
#include <functional>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Alert.h"
#include "AppDefs.h"
#include "CollectingWindow.h"
#include "Commands.h"
#include "Entry.h"
#include "File.h"
#include "Handler.h"

#include "Message.h"
#include "PlayWindow.h"
#include "PlaylistFormats.h"
#include "PlaylistTarget.h"
#include "PlaylistText.h"
#include "ReplaceFile.h"
#include "Screen.h"
#include "SongListView.h"
#include "StringItem.h"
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

std::vector<std::string> parts_of(const std::string& path)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// path as seen from folder, both absolute and canonical: up from the folder to the parts they
// share, then down to the file.
std::string relative_path(const std::string& folder, const std::string& path)
{
    const std::vector<std::string> from = parts_of(folder), to = parts_of(path);
    size_t shared = 0;
    while (shared < from.size() && shared + 1 < to.size() && from[shared] == to[shared])
        shared++;
    std::string relative;
    for (size_t i = shared; i < from.size(); i++)
        relative += "../";
    for (size_t i = shared; i < to.size(); i++)
        relative += to[i] + (i + 1 < to.size() ? "/" : "");
    return relative;
}

// A playlist that travels with its songs (a phone, a stick, a synced folder) names them from
// its own folder. A song on another file system than the playlist keeps its absolute path:
// no relative one survives the two being mounted apart.
class RelativeLines {
public:
    explicit RelativeLines(const char* playlistPath)
    {
        const std::string whole(playlistPath);
        const size_t slash = whole.rfind('/');
        const std::string given = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
        char resolved[PATH_MAX];
        struct stat folderInfo;
        if (realpath(given.c_str(), resolved) == nullptr || stat(resolved, &folderInfo) != 0)
            return;
        fFolder = resolved;
        fDevice = folderInfo.st_dev;
        fKnown = true;
    }
    // path, absolute and canonical, as the playlist names it.
    std::string LineOf(const std::string& path) const
    {
        struct stat songInfo;
        if (!fKnown || stat(path.c_str(), &songInfo) != 0 || songInfo.st_dev != fDevice)
            return path;
        return relative_path(fFolder, path);
    }

private:
    std::string fFolder;
    dev_t fDevice = 0;
    bool fKnown = false;
};

// The list is a window's that is never shown, rewritten just before the one playlist writer
// writes it.
void make_relative(SongListView* list, const RelativeLines& lines)
{
    for (int32 i = 0; i < list->CountItems(); i++) {
        const auto* item = dynamic_cast<const BStringItem*>(list->ItemAt(i));
        if (item == nullptr)
            continue;
        const std::string line = playlist_line(lines.LineOf(item->Text()));
        if (line == item->Text())
            continue;
        delete list->RemoveItem(i);
        list->AddItem(new BStringItem(line.c_str()), i);
    }
}

// "no songs found in" the selection's paths, on standard error.
void tell_no_songs(const BMessage* message)
{
    std::string paths;
    entry_ref ref;
    for (int32 i = 0; message != nullptr && message->FindRef("refs", i, &ref) == B_OK; i++)
        paths += (i == 0 ? "" : ", ") + printable_path(ref.path);
    std::fprintf(stderr, "tunestrand: no songs found in %s\n", paths.c_str());
}

// Tells the user in the window which refs of the selection name nothing: a program started
// from a file manager has no terminal to say it on. Added to the window, so that its alert
// belongs to the window and goes with it.
class MissingNotice : public BHandler {
public:
    static constexpr size_t kMostNamed = 10;

    explicit MissingNotice(const BMessage* message) : BHandler("missing paths")
    {
        entry_ref ref;
        for (int32 i = 0; message != nullptr && message->FindRef("refs", i, &ref) == B_OK; i++) {
            if (BEntry(&ref, true).Exists())
                continue;
            if (fCount++ < kMostNamed)
                fText += "\n" + printable_path(ref.path);
        }
        if (fCount > kMostNamed)
            fText += "\n(and " + std::to_string(fCount - kMostNamed) + " more)";
    }
    bool HasAny() const { return fCount > 0; }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != kShowMissing) {
            BHandler::MessageReceived(message);
            return;
        }
        const std::string text = (fCount == 1 ? "This was not found, so it adds no songs:\n" : "These were not found, so they add no songs:\n") + fText;
        (new BAlert("Tunestrand", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT))->Go();
    }

private:
    size_t fCount = 0;
    std::string fText;
};

} // namespace

extern "C" void process_refs(entry_ref /*directory*/, BMessage* message, void* /*reserved*/)
{
    const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    const float left = (screen.right - 450) / 2;
    const float top = (screen.bottom - 250) / 2;
    PlayWindow* window = new PlayWindow(BRect(left, top, left + 450, top + 250));
    fill_showing_progress(window, message, screen);
    // Outlives the window: the window lets go of its handlers when it is deleted.
    MissingNotice missing(message);

    // Locked while its thread starts, so that the window cannot quit and delete itself
    // before its thread's id has been read.
    window->Lock();
    window->Show();
    if (missing.HasAny()) {
        window->AddHandler(&missing);
        BMessage show(kShowMissing);
        window->PostMessage(&show, &missing);
    }
    const thread_id thread = window->Thread();
    window->Unlock();
    wait_for_thread(thread, nullptr);
}

extern "C" status_t write_playlist(const BMessage* message, uint32 order, const char* path,
    left_out_function leftOut, void* data, int32* unread, char* why, size_t whyLength)
{
    if (order != 0 && order != kSortByPath && order != kSortByTitle && order != kSortInAlbumOrder && order != kRandomize)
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
    // An empty playlist is a result a script may want, so it is written; but a person who
    // named the wrong files is told.
    if (list.IsEmpty())
        tell_no_songs(message);
    // Repeats go first, so that a sort or a shuffle orders each song once.
    bool unique = false;
    if (message != nullptr && message->FindBool("unique", &unique) == B_OK && unique) {
        BMessage command(kRemoveDuplicates);
        list.MessageReceived(&command);
    }
    if (order != 0) {
        BMessage command(order);
        list.MessageReceived(&command);
    }

    // Before the paths are made relative: the songs are found by their absolute paths.
    if (path != nullptr) {
        std::string reason;
        const status_t refused = check_playlist_target(path, &list, &reason);
        if (refused != B_OK) {
            if (why != nullptr && whyLength > 0)
                std::snprintf(why, whyLength, "%s", reason.c_str());
            return refused;
        }
    }

    // Standard output is plain unless the format is asked for; a file's name chooses it.
    const char* word = nullptr;
    PlaylistFormat format = path != nullptr ? playlist_format_of_name(path) : PlaylistFormat::kM3u;
    if (message != nullptr && message->FindString("format", &word) == B_OK && !playlist_format_of_word(word, &format))
        return B_BAD_VALUE;
    bool relative = false;
    std::optional<RelativeLines> lines;
    if (path != nullptr && message != nullptr && message->FindBool("relative", &relative) == B_OK && relative)
        lines.emplace(path);
    // The plain format never looks at a tag: its paths are rewritten in the list itself.
    std::function<std::string(const std::string&)> lineOf;
    if (lines && format == PlaylistFormat::kM3u)
        make_relative(&list, *lines);
    else if (lines)
        lineOf = [&lines](const std::string& song) { return lines->LineOf(song); };
    // Written as it is made, in blocks: the whole text of a large playlist in memory would
    // cost as much again as its list.
    std::vector<std::string> leftOutSongs;
    auto stream = [&](int fd) {
        const ssize_t written = write_playlist_in(format, list, false, &list.Tags(), lineOf,
            [fd](const char* bytes, size_t length) {
                const status_t status = write_all(fd, bytes, length);
                return status == B_OK ? static_cast<ssize_t>(length) : static_cast<ssize_t>(status);
            }, &leftOutSongs);
        return written < 0 ? static_cast<status_t>(written) : B_OK;
    };
    const status_t status = path == nullptr ? stream(STDOUT_FILENO) : replace_file(path, stream, playlist_format_type(format));
    if (leftOut != nullptr) {
        for (const std::string& song : leftOutSongs)
            leftOut(data, printable_path(song).c_str());
    }
    return status;
}

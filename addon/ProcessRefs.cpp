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
#include "Display.h"
#include "Entry.h"
#include "File.h"
#include "FolderWalk.h"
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
void add_refs(SongListView* songs, const BMessage* message, const std::function<bool()>& cancelled = {})
{
    if (message == nullptr)
        return;
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++) {
        if (cancelled && cancelled())
            return;
        songs->AddSongs(ref);
    }
}

// The first filling, before the main window is made. A long one shows the collecting window,
// whose Cancel ends it with the songs found so far, in their order. The walk needs no display;
// the collecting window does, and waits for it if the program is still starting it.
void fill_showing_progress(SongListView* songs, const BMessage* message)
{
    using namespace std::chrono_literals;
    WalkPacer pacer(500ms, 200ms);
    CollectingWindow* progress = nullptr;
    auto cancelled = [&] { return progress != nullptr && progress->Cancelled(); };
    songs->SetWalkProgress([&](int32 found) {
        if (pacer.Due()) {
            if (progress == nullptr) {
                kit::wait_for_display();
                progress = new CollectingWindow(BScreen(B_MAIN_SCREEN_ID).Frame());
                progress->Show();
            }
            progress->SetCount(found);
        }
        return !cancelled();
    });
    add_refs(songs, message, cancelled);
    songs->SetWalkProgress(nullptr);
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

// Where write_playlist tells what became of the songs and of the target.
struct Outcome {
    left_out_function leftOut;
    void* data;
    int32* unread;
    char* why;
    size_t whyLength;

    void Unread(int32 problems) const
    {
        if (unread != nullptr)
            *unread = problems;
    }
    void Why(const std::string& reason) const
    {
        if (why != nullptr && whyLength > 0)
            std::snprintf(why, whyLength, "%s", reason.c_str());
    }
    void LeftOut(const std::vector<std::string>& songs) const
    {
        if (leftOut == nullptr)
            return;
        for (const std::string& song : songs)
            leftOut(data, printable_path(song).c_str());
    }
};

// What a walk of the command line could not read: named on standard error, and counted.
SongListView::WalkReporter unread_reporter(int32* problems)
{
    return [problems](const char* what, const std::string& where, status_t why) {
        std::fprintf(stderr, "tunestrand: %s %s: %s\n", what, where.c_str(), strerror_status(why));
        ++*problems;
    };
}

// A playlist's text written to a descriptor, block by block.
std::function<ssize_t(const char*, size_t)> writing_to(int fd)
{
    return [fd](const char* bytes, size_t length) {
        const status_t status = write_all(fd, bytes, length);
        return status == B_OK ? static_cast<ssize_t>(length) : static_cast<ssize_t>(status);
    };
}

// The walk's songs made into lines as they are found, in the order found: the playlist never
// waits for a list of them to be built, nor for the walk to end before it is written.
class SongsToLines final : public FolderWalk::Client {
public:
    SongsToLines(PlaylistLines& lines, SongTargetWatch* watch, const RelativeLines* relative, int32* problems)
        : fLines(lines), fWatch(watch), fRelative(relative), fReporter(unread_reporter(problems))
    {
    }

    // Nothing more can be written once a write has failed (a full disk, a reader gone).
    bool GoOn() override { return !fLines.Failed(); }
    void Found(const char* path) override
    {
        const std::string_view song(path);
        fFound = true;
        if (fWatch != nullptr)
            fWatch->See(song);
        if (fRelative != nullptr)
            fLines.Add(playlist_line(fRelative->LineOf(path)));
        else
            fLines.Add(song);
    }
    void Report(const char* what, const std::string& path, status_t why) override { fReporter(what, path, why); }
    bool FoundAny() const { return fFound; }

private:
    PlaylistLines& fLines;
    SongTargetWatch* fWatch;
    const RelativeLines* fRelative;
    SongListView::WalkReporter fReporter;
    bool fFound = false;
};

// The plain playlist in the order the walk finds the songs, written while the walk goes on.
// A file is made beside the old one and renamed over it only once the walk is over and the old
// one is still no song (looked at before the walk, to spare a walk whose playlist could not
// be written, and after it, since a long walk leaves time for it to change).
status_t write_as_found(const BMessage* message, const char* path, const RelativeLines* relative,
    const Outcome& outcome)
{
    int32 problems = 0;
    std::vector<std::string> leftOutSongs;
    bool walked = false, found = false;
    auto walk = [&](const std::function<ssize_t(const char*, size_t)>& write, SongTargetWatch* watch) {
        walked = true;
        PlaylistLines lines(write, &leftOutSongs, PlaylistLines::kHere);
        SongsToLines songs(lines, watch, relative, &problems);
        entry_ref ref;
        for (int32 i = 0; message != nullptr && !lines.Failed() && message->FindRef("refs", i, &ref) == B_OK; i++)
            FolderWalk(songs).Run(BEntry(&ref, false));
        found = songs.FoundAny();
        const ssize_t written = lines.Finish();
        return written < 0 ? static_cast<status_t>(written) : B_OK;
    };
    status_t status = B_OK;
    if (path == nullptr) {
        status = walk(writing_to(STDOUT_FILENO), nullptr);
    } else {
        std::string reason;
        status = check_playlist_target(path, nullptr, &reason);
        if (status != B_OK) {
            outcome.Why(reason);
            return status;
        }
        SongTargetWatch watch(path);
        bool refused = false;
        status = replace_file(path, [&](int fd) {
            const status_t made = walk(writing_to(fd), &watch);
            if (made != B_OK)
                return made;
            status_t verdict = check_playlist_target(path, nullptr, &reason);
            if (verdict == B_OK)
                verdict = watch.Verdict(&reason);
            refused = verdict != B_OK;
            return verdict;
        }, playlist_format_type(PlaylistFormat::kM3u));
        if (refused) {
            outcome.Unread(problems);
            outcome.Why(reason);
            return status;
        }
    }
    outcome.Unread(problems);
    // An empty playlist is a result a script may want, so it is written; but a person who
    // named the wrong files is told.
    if (walked && !found)
        tell_no_songs(message);
    outcome.LeftOut(leftOutSongs);
    return status;
}

// Any other playlist: the window's list, collection, commands and writer without the window,
// which would read the settings that a playlist on the command line never uses.
status_t write_from_list(const BMessage* message, uint32 order, const char* path, PlaylistFormat format, bool unique,
    const RelativeLines* relative, const Outcome& outcome)
{
    SongListView list(BRect(0, 0, 450, 250));
    int32 problems = 0;
    list.SetWalkReporter(unread_reporter(&problems));
    entry_ref ref;
    for (int32 i = 0; message != nullptr && message->FindRef("refs", i, &ref) == B_OK; i++)
        list.AddSongs(ref);
    outcome.Unread(problems);
    // An empty playlist is a result a script may want, so it is written; but a person who
    // named the wrong files is told.
    if (list.IsEmpty())
        tell_no_songs(message);
    // Repeats go first, so that a sort or a shuffle orders each song once.
    if (unique) {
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
            outcome.Why(reason);
            return refused;
        }
    }

    // The plain format never looks at a tag: its paths are rewritten in the list itself.
    std::function<std::string(const std::string&)> lineOf;
    if (relative != nullptr && format == PlaylistFormat::kM3u)
        make_relative(&list, *relative);
    else if (relative != nullptr)
        lineOf = [relative](const std::string& song) { return relative->LineOf(song); };
    // Written as it is made, in blocks: the whole text of a large playlist in memory would
    // cost as much again as its list.
    std::vector<std::string> leftOutSongs;
    auto stream = [&](int fd) {
        const ssize_t written = write_playlist_in(format, list, false, &list.Tags(), lineOf, writing_to(fd), &leftOutSongs);
        return written < 0 ? static_cast<status_t>(written) : B_OK;
    };
    const status_t status = path == nullptr ? stream(STDOUT_FILENO) : replace_file(path, stream, playlist_format_type(format));
    outcome.LeftOut(leftOutSongs);
    return status;
}

} // namespace

extern "C" void process_refs(entry_ref /*directory*/, BMessage* message, void* /*reserved*/)
{
    // The selection is walked at once, while the program may still be starting the display:
    // the window, whose place and layout come from the display, is made once the walk is over.
    auto* songs = new SongListView(BRect(0, 0, 450, 250));
    fill_showing_progress(songs, message);
    kit::wait_for_display();
    const BRect screen = BScreen(B_MAIN_SCREEN_ID).Frame();
    const float left = (screen.right - 450) / 2;
    const float top = (screen.bottom - 250) / 2;
    PlayWindow* window = new PlayWindow(BRect(left, top, left + 450, top + 250), songs);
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
    // Standard output is plain unless the format is asked for; a file's name chooses it.
    const char* word = nullptr;
    PlaylistFormat format = path != nullptr ? playlist_format_of_name(path) : PlaylistFormat::kM3u;
    if (message != nullptr && message->FindString("format", &word) == B_OK && !playlist_format_of_word(word, &format))
        return B_BAD_VALUE;
    bool relative = false;
    std::optional<RelativeLines> lines;
    if (path != nullptr && message != nullptr && message->FindBool("relative", &relative) == B_OK && relative)
        lines.emplace(path);
    bool unique = false;
    if (message != nullptr)
        message->FindBool("unique", &unique);
    const Outcome outcome{leftOut, data, unread, why, whyLength};
    if (order == 0 && !unique && format == PlaylistFormat::kM3u)
        return write_as_found(message, path, lines ? &*lines : nullptr, outcome);
    return write_from_list(message, order, path, format, unique, lines ? &*lines : nullptr, outcome);
}

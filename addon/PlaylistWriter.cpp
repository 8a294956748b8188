// The main window's playlist files: M3U, one path per line ended by a line feed, typed
// "text/x-playlist", the text made and written in blocks that stay in the cache, each made
// while the one before is written; or, by the file's name, a format that carries tags.
#include "PlayWindow.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Entry.h"
#include "File.h"
#include "ListView.h"
#include "Message.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PlaylistTarget.h"
#include "PlaylistText.h"
#include "ReplaceFile.h"
#include "SongListView.h"
#include "SongTags.h"
#include "StorageDefs.h"
#include "StringItem.h"

namespace {

// Large enough that a write's fixed cost is lost in its copying, small enough to stay in the
// cache while it is filled and written: a whole playlist in one string would be written out
// of memory, after being grown and copied again and again. Every block but the last is filled
// to exactly this length, a line that passes its end going on in the next one, so that each
// write begins where a large page of the file's cache does: writes that begin anywhere leave
// the file in small pages, which cost more to write, to put on the disk and to free again.
constexpr size_t kBlockLength = 256 * 1024;

constexpr const char* kPlaylistType = "text/x-playlist";

// A song's item. A list holds plain string items: their type is asked first, which costs a
// comparison where a cast searches the class tree.
const BStringItem* string_item(const BListItem* item)
{
    if (item != nullptr && typeid(*item) == typeid(BStringItem))
        return static_cast<const BStringItem*>(item);
    return dynamic_cast<const BStringItem*>(item);
}

} // namespace

// Writes filled blocks in order, each by whichever of two threads is free first: a thread of
// its own, started with the first full block, so that the next blocks are made while the one
// before is written, and the caller, whenever the line of blocks is full or it is done and no
// block is being written. On a busy machine that thread may wait long for a processor; the
// caller then goes on writing as if it were alone, never waiting for a thread that is not
// writing. A playlist of one block is written by the caller alone. After a failed write nothing
// more is written; the result is the first failure or the sum of what was written. write is
// called from one thread at a time, in block order.
class PlaylistLines::BlockWriter {
public:
    explicit BlockWriter(const std::function<ssize_t(const char*, size_t)>& write) : fWrite(write) {}
    ~BlockWriter() { Finish(); }

    // Takes a full block (leaving an empty one of the same capacity in its place).
    void Hand(std::string& block)
    {
        std::unique_lock<std::mutex> hold(fLock);
        while (fQueue.size() >= kWaiting && fResult >= 0) {
            if (!fWriting)
                WriteFirst(hold);
            else
                fChanged.wait(hold);
        }
        if (fResult < 0) {
            block.clear();
            return;
        }
        fQueue.push_back(std::move(block));
        if (fSpare.empty()) {
            block = std::string();
            block.reserve(kBlockLength);
        } else {
            block = std::move(fSpare.back());
            fSpare.pop_back();
        }
        hold.unlock();
        if (!fThread.joinable())
            fThread = std::thread([this] { Run(); });
        fChanged.notify_all();
    }
    // Writes what is still in line and then the last block here, unless the thread is already
    // writing them; the thread ends.
    ssize_t Finish(const std::string& last = std::string())
    {
        {
            std::unique_lock<std::mutex> hold(fLock);
            fDone = true;
            while ((!fQueue.empty() || fWriting) && fResult >= 0) {
                if (!fWriting)
                    WriteFirst(hold);
                else
                    fChanged.wait(hold);
            }
        }
        fChanged.notify_all();
        if (fThread.joinable())
            fThread.join();
        if (fResult >= 0 && !last.empty())
            Add(fWrite(last.data(), last.size()));
        return fResult;
    }
    bool Failed()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fResult < 0;
    }

private:
    static constexpr size_t kWaiting = 2;   // blocks in line at most

    // Until the caller is done.
    void Run()
    {
        std::unique_lock<std::mutex> hold(fLock);
        for (;;) {
            fChanged.wait(hold, [this] { return fDone || (!fQueue.empty() && !fWriting && fResult >= 0); });
            if (fDone)
                return;
            WriteFirst(hold);
        }
    }
    // Writes the first block in line, the lock released meanwhile (held on entry and on return,
    // with no block being written); the block then waits to be filled again.
    void WriteFirst(std::unique_lock<std::mutex>& hold)
    {
        std::string writing = std::move(fQueue.front());
        fQueue.pop_front();
        fWriting = true;
        hold.unlock();
        const ssize_t written = fWrite(writing.data(), writing.size());
        hold.lock();
        fWriting = false;
        Add(written);
        writing.clear();
        fSpare.push_back(std::move(writing));
        fChanged.notify_all();
    }
    void Add(ssize_t written) { fResult = written < 0 ? written : fResult + written; }

    const std::function<ssize_t(const char*, size_t)>& fWrite;
    std::mutex fLock;
    std::condition_variable fChanged;   // a block put in line or written, or the caller done
    std::deque<std::string> fQueue;     // full blocks in order, the next to write first
    std::vector<std::string> fSpare;    // written blocks, emptied, for the caller to fill again
    bool fWriting = false;              // a block is being written (by either thread)
    bool fDone = false;
    ssize_t fResult = 0;
    std::thread fThread;
};

PlaylistLines::PlaylistLines(const std::function<ssize_t(const char*, size_t)>& write,
    std::vector<std::string>* leftOut, Writing writing)
    : fWrite(write), fLeftOut(leftOut)
{
    fBlock.reserve(kBlockLength);
    if (writing == kAhead)
        fAhead = std::make_unique<BlockWriter>(fWrite);
}

PlaylistLines::~PlaylistLines() = default;

bool PlaylistLines::Add(std::string_view path)
{
    // After a failed write nothing more is written, but every song left out is still named.
    if (breaks_lines(path)) {
        if (fLeftOut != nullptr)
            fLeftOut->emplace_back(path);
        return !fFailed;
    }
    if (fFailed)
        return false;
    if (fBlock.size() + path.size() + 1 < kBlockLength) {
        fBlock.append(path);
        fBlock += '\n';
        return true;
    }
    // Filled to its room and no further: grown past it, the string would double, and so
    // would every block in line with it.
    Append(path.data(), path.size());
    Append("\n", 1);
    return !fFailed;
}

void PlaylistLines::Append(const char* bytes, size_t length)
{
    while (length > 0 && !fFailed) {
        const size_t taken = std::min(length, kBlockLength - fBlock.size());
        fBlock.append(bytes, taken);
        bytes += taken;
        length -= taken;
        if (fBlock.size() == kBlockLength)
            Hand();
    }
}

void PlaylistLines::Hand()
{
    if (fAhead) {
        fAhead->Hand(fBlock);
        fFailed = fAhead->Failed();
        return;
    }
    Take(fWrite(fBlock.data(), fBlock.size()));
    fBlock.clear();
}

void PlaylistLines::Take(ssize_t written)
{
    fResult = written < 0 ? written : fResult + written;
    fFailed = fResult < 0;
}

ssize_t PlaylistLines::Finish()
{
    if (fFinished)
        return fResult;
    fFinished = true;
    if (fAhead) {
        fResult = fAhead->Finish(fBlock);
        fFailed = fResult < 0;
    } else if (!fFailed && !fBlock.empty()) {
        Take(fWrite(fBlock.data(), fBlock.size()));
    }
    fBlock.clear();
    return fResult;
}

namespace {

// Hands a list's string items to use(item, selected) in list order, each some rows after its row
// was met. A row's item and the item's text lie apart in memory, so taken as they come every row
// would wait for the one and then the other; here the item is fetched when its row is met and
// its text halfway to its turn, and the waits of many rows overlap. Rows whose item is not a
// string item are passed over.
template <typename Use>
class StringItemsAhead {
public:
    explicit StringItemsAhead(Use& use) : fUse(use) {}

    void Meet(const BListItem* item, bool selected)
    {
        __builtin_prefetch(item);
        if (fMet >= kHalf)
            FetchText(fSlots[(fMet - kHalf) % kSlots]);
        if (fMet >= kSlots)
            UseSlot(fSlots[fMet % kSlots]);
        fSlots[fMet % kSlots] = Slot{item, nullptr, selected};
        fMet++;
    }
    // The rows still waiting, in order.
    void Finish()
    {
        for (size_t row = fMet > kSlots ? fMet - kSlots : 0; row < fMet; row++) {
            if (row + kHalf >= fMet)
                FetchText(fSlots[row % kSlots]);
            UseSlot(fSlots[row % kSlots]);
        }
        fMet = 0;
    }

private:
    // Far enough ahead for a fetch from memory to arrive while the rows between are used.
    static constexpr size_t kSlots = 32, kHalf = kSlots / 2;
    struct Slot {
        const BListItem* item;
        const BStringItem* string;   // once its text is fetched; null when it is not one
        bool selected;
    };

    static void FetchText(Slot& slot)
    {
        slot.string = string_item(slot.item);
        if (slot.string == nullptr)
            return;
        // A path of a hundred bytes spans two or three lines of the cache, its length beside
        // its start.
        const char* text = slot.string->Text();
        __builtin_prefetch(text);
        __builtin_prefetch(text + 64);
        __builtin_prefetch(text + 128);
    }
    void UseSlot(const Slot& slot)
    {
        if (slot.string != nullptr)
            fUse(slot.string, slot.selected);
    }

    Use& fUse;
    Slot fSlots[kSlots];
    size_t fMet = 0;
};

} // namespace

ssize_t write_playlist_text(const BListView& list, bool selectedOnly,
    const std::function<ssize_t(const char*, size_t)>& write, std::vector<std::string>* leftOut,
    SongTargetWatch* watch)
{
    // The list's lines come as fast as memory gives them: a thread writes each block while
    // the next is made.
    PlaylistLines lines(write, leftOut, PlaylistLines::kAhead);
    auto add = [&](const BStringItem* item, bool selected) {
        const std::string_view path(item->Text(), item->TextLength());
        if (watch != nullptr)
            watch->See(path);
        if (selectedOnly && !selected)
            return;
        lines.Add(path);
    };
    StringItemsAhead<decltype(add)> items(add);
    list.ForEachItem([&items](const BListItem* item, bool selected) { items.Meet(item, selected); });
    items.Finish();
    return lines.Finish();
}

std::vector<std::string> song_paths(const BListView& list, bool selectedOnly)
{
    std::vector<std::string> paths;
    list.ForEachItem([&](const BListItem* listItem, bool selected) {
        const BStringItem* item = string_item(listItem);
        if (item != nullptr && (selected || !selectedOnly))
            paths.emplace_back(item->Text(), item->TextLength());
    });
    return paths;
}

std::vector<TaggedSong> tagged_songs(const BListView& list, bool selectedOnly, TagCache* tags,
    const std::function<std::string(const std::string&)>& lineOf)
{
    const std::vector<std::string> paths = song_paths(list, selectedOnly);
    tags->Read(paths);
    std::vector<TaggedSong> songs;
    songs.reserve(paths.size());
    for (const std::string& path : paths)
        songs.push_back(TaggedSong{lineOf ? lineOf(path) : path, tags->Find(path)});
    return songs;
}

ssize_t write_playlist_in(PlaylistFormat format, const BListView& list, bool selectedOnly, TagCache* tags,
    const std::function<std::string(const std::string&)>& lineOf,
    const std::function<ssize_t(const char*, size_t)>& write, std::vector<std::string>* leftOut,
    SongTargetWatch* watch)
{
    if (format == PlaylistFormat::kM3u)
        return write_playlist_text(list, selectedOnly, write, leftOut, watch);
    if (watch != nullptr) {
        list.ForEachItem([watch](const BListItem* listItem, bool) {
            if (const BStringItem* item = string_item(listItem))
                watch->See(std::string_view(item->Text(), item->TextLength()));
        });
    }
    const std::string text = tagged_playlist_text(format, tagged_songs(list, selectedOnly, tags, lineOf), leftOut);
    return write(text.data(), text.size());
}

PlaylistText playlist_text(const BListView& list, bool selectedOnly)
{
    PlaylistText playlist;
    write_playlist_text(list, selectedOnly, [&](const char* bytes, size_t length) {
        playlist.text.append(bytes, length);
        return static_cast<ssize_t>(length);
    }, &playlist.leftOut);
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
    fLastSaveIncomplete = false;
    fLastSaveKeptOld = false;
    fLastRefusal.clear();
    BEntry folderEntry;
    status_t status = folder.InitCheck();
    if (status == B_OK)
        status = folder.GetEntry(&folderEntry);
    BPath path(&folderEntry);
    if (status == B_OK)
        status = path.InitCheck();
    if (status == B_OK)
        status = name == nullptr || name[0] == '\0' ? B_BAD_VALUE : path.Append(name, false);
    if (status != B_OK)
        return status;
    // Nothing is written over music, nor over what is not a file.
    if (ownFileOnly) {
        status = check_playlist_target(path.Path(), fSongList, &fLastRefusal);
        return status != B_OK ? status : WriteOwnFile(folder, name, selectedOnly);
    }
    status = check_playlist_target(path.Path(), nullptr, &fLastRefusal);
    if (status != B_OK)
        return status;

    // Made beside the old playlist and renamed over it, so that a failure keeps the old one.
    // Whether the old one is one of the songs is looked for while the new content is made,
    // which touches nothing of the old; a refusal then leaves it as it was.
    SongTargetWatch watch(path.Path());
    bool made = false;
    status_t among = B_OK;
    std::string amongReason;
    const PlaylistFormat format = playlist_format_of_name(name);
    ssize_t written = 0;
    OldFile old = OldFile::kNone;
    status = replace_file(path.Path(), [&](int fd) {
        written = write_playlist_in(format, *fSongList, selectedOnly, &fSongList->Tags(), {},
            [fd](const char* bytes, size_t length) {
                const status_t status = write_all(fd, bytes, length);
                return status == B_OK ? static_cast<ssize_t>(length) : static_cast<ssize_t>(status);
            }, &fLeftOut, &watch);
        made = true;
        among = watch.Verdict(&amongReason);
        if (among != B_OK)
            return among;
        return written < 0 ? static_cast<status_t>(written) : B_OK;
    }, playlist_format_type(format), &old);
    // A refusal is the answer whatever else stopped the replace: nothing was written.
    if (status != B_OK && !made)
        among = check_target_among_songs(path.Path(), *fSongList, &amongReason);
    if (among != B_OK) {
        fLeftOut.clear();
        fLastSaveIncomplete = false;
        fLastSaveKeptOld = false;
        fLastRefusal = amongReason;
        return among;
    }
    if (status != B_OK) {
        fLastSaveIncomplete = old == OldFile::kChanged;
        fLastSaveKeptOld = old == OldFile::kKept;
        return status;
    }
    return static_cast<int32>(written);
}

int32 PlayWindow::WriteOwnFile(BDirectory& folder, const char* name, bool selectedOnly)
{
    // A file that must be our own is opened as it is and emptied only once it is known to be:
    // a link in its place is refused by the open, and another user's file (one that root, or a
    // program run with sudo, left there) is left as it was.
    BFile file(&folder, name, B_WRITE_ONLY | B_CREATE_FILE | B_OPEN_NO_FOLLOW);
    status_t status = file.InitCheck();
    if (status != B_OK)
        return status;
    struct stat st;
    status = file.GetStat(&st);
    if (status == B_OK && st.st_uid != geteuid())
        status = B_PERMISSION_DENIED;
    if (status == B_OK)
        status = file.SetSize(0);
    if (status != B_OK)
        return status;
    const PlaylistFormat format = playlist_format_of_name(name);
    // The type first, so that no reader ever sees the content untyped; a file system that
    // keeps no types still gets the playlist.
    BNodeInfo(&file).SetType(playlist_format_type(format));
    // Each block is written whole (BFile::Write repeats a short write) or not at all, so the
    // result is that of one write of the whole text: its length, or the failing status.
    const ssize_t written = write_playlist_in(format, *fSongList, selectedOnly, &fSongList->Tags(), {},
        [&](const char* bytes, size_t length) { return file.Write(bytes, length); }, &fLeftOut);
    fLastSaveIncomplete = written < 0;
    return static_cast<int32>(written);
}

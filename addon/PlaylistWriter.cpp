// The main window's playlist files: M3U, one path per line ended by a line feed, typed
// "text/x-playlist", the text made and written in blocks that stay in the cache.
#include "PlayWindow.h"

#include "File.h"
#include "ListView.h"
#include "Message.h"
#include "NodeInfo.h"
#include "SongListView.h"
#include "StorageDefs.h"
#include "StringItem.h"

namespace {

// Large enough that a write's fixed cost is lost in its copying, small enough to stay in the
// cache while it is filled and written: a whole playlist in one string would be written out
// of memory, after being grown and copied again and again.
constexpr size_t kBlockLength = 256 * 1024;

} // namespace

ssize_t write_playlist_text(const BListView& list, bool selectedOnly, const std::function<ssize_t(const char*, size_t)>& write)
{
    std::string block;
    block.reserve(kBlockLength);
    ssize_t total = 0;
    auto flush = [&] {
        ssize_t written = write(block.data(), block.size());
        block.clear();
        if (written < 0)
            return written;
        total += written;
        return ssize_t(0);
    };
    const int32 count = list.CountItems();
    for (int32 i = 0; i < count; i++) {
        if (selectedOnly && !list.IsItemSelected(i))
            continue;
        const auto* item = dynamic_cast<const BStringItem*>(list.ItemAt(i));
        if (item == nullptr)
            continue;
        block += item->Text();
        block += '\n';
        if (block.size() >= kBlockLength) {
            if (ssize_t failed = flush(); failed < 0)
                return failed;
        }
    }
    if (block.empty())
        return total;
    ssize_t failed = flush();
    return failed < 0 ? failed : total;
}

std::string playlist_text(const BListView& list, bool selectedOnly)
{
    std::string text;
    write_playlist_text(list, selectedOnly, [&](const char* bytes, size_t length) {
        text.append(bytes, length);
        return static_cast<ssize_t>(length);
    });
    return text;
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
    return WritePlaylist(folder, name, false);
}

int32 PlayWindow::SaveSelected(BDirectory folder, const char* name)
{
    return WritePlaylist(folder, name, true);
}

int32 PlayWindow::WritePlaylist(BDirectory& folder, const char* name, bool selectedOnly)
{
    // Emptied only by a successful open, so a failure leaves an existing file as it was.
    BFile file(&folder, name, B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    status_t status = file.InitCheck();
    if (status != B_OK)
        return status;
    // The type first, so that no reader ever sees the content untyped; a file system that
    // keeps no types still gets the playlist.
    BNodeInfo(&file).SetType("text/x-playlist");
    // Each block is written whole (BFile::Write repeats a short write) or not at all, so the
    // result is that of one write of the whole text: its length, or the failing status.
    return static_cast<int32>(write_playlist_text(*fSongList, selectedOnly,
        [&](const char* bytes, size_t length) { return file.Write(bytes, length); }));
}

// The walk of the songs below an entry, and its table of the folders walked.
#include "FolderWalk.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

#include "EntryRef.h"
#include "NodeInfo.h"
#include "SongType.h"
#include "StorageDefs.h"

namespace {

// A failure worth telling about: not an entry that went away while the walk ran, nor a link
// that leads nowhere or round in a circle (those add nothing, like a file without type).
bool telling(status_t status)
{
    return status != B_ENTRY_NOT_FOUND && status != B_LINK_LIMIT;
}

// The entry's path, for a report or the warmer.
std::string path_of(const BEntry& entry)
{
    entry_ref ref;
    entry.GetRef(&ref);
    return std::move(ref.path);
}

} // namespace

bool FolderWalk::WalkedFolders::Insert(dev_t device, ino_t inode)
{
    if ((fCount + 1) * 2 > fSlots.size())
        Grow();
    return Place(Slot{device, inode, true});
}

bool FolderWalk::WalkedFolders::Place(const Slot& folder)
{
    const size_t mask = fSlots.size() - 1;
    uint64_t hash = (static_cast<uint64_t>(folder.inode) ^ static_cast<uint64_t>(folder.device) << 40) * 0x9E3779B97F4A7C15ull;
    for (size_t at = (hash ^ hash >> 32) & mask;; at = (at + 1) & mask) {
        Slot& slot = fSlots[at];
        if (!slot.used) {
            slot = folder;
            fCount++;
            return true;
        }
        if (slot.device == folder.device && slot.inode == folder.inode)
            return false;
    }
}

void FolderWalk::WalkedFolders::Grow()
{
    std::vector<Slot> old = std::move(fSlots);
    fSlots.assign(old.empty() ? 256 : old.size() * 2, Slot{});
    fCount = 0;
    for (const Slot& slot : old) {
        if (slot.used)
            Place(slot);
    }
}

void FolderWalk::Run(BEntry entry)
{
    if (!GoOn())
        return;
    Visit(entry, false);
    while (fDepth > 0) {
        Frame& frame = fStack[fDepth - 1];
        if (frame.next == frame.names.size()) {
            fDepth--;
            continue;
        }
        if (!GoOn())
            return;
        const char* name = frame.names.c_str() + frame.next;
        frame.next += std::strlen(name) + 1;
        // One entry for every child, set anew each time: its buffer stays.
        fChild.SetTo(&frame.folder, name);
        Visit(fChild, true);
    }
}

// Before each entry: the warmer learns how the walk goes, and the client may end the walk there.
bool FolderWalk::GoOn()
{
    if (fWarmer)
        fWarmer->Step();
    return fClient.GoOn();
}

void FolderWalk::Visit(BEntry& entry, bool inFolder)
{
    struct stat info;
    status_t status = entry.GetStat(&info);
    bool throughLink = false;
    // The entry as it was reached, for a report; taken only where a link replaces it.
    entry_ref ref;
    if (status == B_OK && S_ISLNK(info.st_mode)) {
        entry.GetRef(&ref);
        status = entry.SetTo(&ref, true);
        if (status == B_OK)
            status = entry.GetStat(&info);
        throughLink = true;
    }
    if (status != B_OK) {
        // The selection's own entries that do not exist were named by whoever made it.
        if (inFolder && telling(status)) {
            if (!throughLink)
                entry.GetRef(&ref);
            fClient.Report("cannot reach", ref.path, status);
        }
        return;
    }
    if (S_ISDIR(info.st_mode))
        Enter(entry, throughLink);
    else
        AddIfAudio(entry);
}

// The node and the path are the walk's own, set anew for each file, so that a file costs no
// allocation until it turns out to be a song.
void FolderWalk::AddIfAudio(const BEntry& entry)
{
    if (fNode.SetTo(&entry) != B_OK)
        return;
    BNodeInfo nodeInfo(&fNode);
    char type[B_MIME_TYPE_LENGTH];
    if (nodeInfo.GetType(type) != B_OK || !IsSongType(type))
        return;
    if (fPath.SetTo(&entry) == B_OK)
        fClient.Found(fPath.Path());
}

// The rule asked once for each type a walk meets (up to a few dozen of them kept).
bool FolderWalk::IsSongType(const char* type)
{
    for (const auto& [known, song] : fTypeVerdicts) {
        if (known == type)
            return song;
    }
    const bool song = is_song_type(type);
    if (fTypeVerdicts.size() < 32)
        fTypeVerdicts.emplace_back(type, song);
    return song;
}

void FolderWalk::Enter(const BEntry& entry, bool throughLink)
{
    // Closed again before the folder's entries are visited, whatever the way out.
    struct Closing {
        BDirectory& folder;
        ~Closing() { folder.Unset(); }
    } closing{fFolder};
    fFolder.SetTo(&entry);
    struct stat info;
    status_t status = fFolder.InitCheck();
    if (status == B_OK)
        status = fFolder.GetStat(&info);
    if (status != B_OK) {
        if (telling(status))
            fClient.Report("cannot open folder", path_of(entry), status);
        return;
    }
    if (!fWalked.Insert(info.st_dev, info.st_ino))
        return;
    // A walk that waits on its disk gets the tree below its first folder read ahead; it asks
    // everything itself all the same, so what it finds and in what order stays its own.
    if (!fWarmer)
        fWarmer.emplace(path_of(entry));
    // /proc/self and its kind lead into the running system, never to music.
    if (throughLink && fFolder.IsOnKernelFileSystem())
        return;

    // Frames are kept when the walk leaves them and filled anew, buffers and all.
    if (fDepth == fStack.size())
        fStack.emplace_back();
    Frame& frame = fStack[fDepth];
    frame.names.clear();
    frame.next = 0;
    std::string_view name;
    while ((status = fFolder.GetNextName(&name)) == B_OK) {
        if (name.size() < B_FILE_NAME_LENGTH) {
            frame.names.append(name);
            frame.names.push_back('\0');
        }
    }
    if (status != B_ENTRY_NOT_FOUND)
        fClient.Report("cannot read folder", path_of(entry), status);
    if (frame.names.empty())
        return;
    frame.folder = entry;
    fDepth++;
}

// The song list: its input, its context menu, the collection of audio files and the editing
// commands.
#include "SongListView.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "AppDefs.h"
#include "Directory.h"
#include "Entry.h"
#include "FolderWarmer.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "Message.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PopUpMenu.h"
#include "SongType.h"
#include "StorageDefs.h"
#include "StringItem.h"
#include "WalkPacer.h"
#include "Window.h"

namespace {

const BStringItem* song_of(const void* slot)
{
    return static_cast<const BStringItem*>(*static_cast<BListItem* const*>(slot));
}

// The file name with the "/" in front of it, or the whole text when it has none. Found from the
// end, in place rather than in a copy: a sort of a long list compares each song many times, and
// so each comparison reads about a file name's length.
const char* title_key(const BStringItem* song)
{
    const char* text = song->Text();
    const void* slash = memrchr(text, '/', song->TextLength());
    return slash != nullptr ? static_cast<const char*>(slash) : text;
}

} // namespace

int sort_path(const void* a, const void* b)
{
    return std::strcmp(song_of(a)->Text(), song_of(b)->Text());
}

int sort_title(const void* a, const void* b)
{
    return std::strcmp(title_key(song_of(a)), title_key(song_of(b)));
}

SongListView::SongListView(BRect frame)
    : BListView(frame, nullptr, B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL, B_WILL_DRAW | B_FRAME_EVENTS),
      fPopUpMenu(new BPopUpMenu("popmenu", false, false, B_ITEMS_IN_COLUMN))
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    fPopUpMenu->AddItem(new BMenuItem("Move Up", new BMessage('mvup')));
    fPopUpMenu->AddItem(new BMenuItem("Move Down", new BMessage('mvdn')));
    fPopUpMenu->AddItem(new BMenuItem("Remove", new BMessage('remv')));
    fPopUpMenu->AddItem(new BMenuItem("Play", new BMessage('play')));

    BFont font;
    fPopUpMenu->GetFont(&font);
    font.SetSize(10.0);
    fPopUpMenu->SetFont(&font, B_FONT_ALL);
}

SongListView::~SongListView()
{
    delete fPopUpMenu;
    // The list let go of at once, then its items: taking them out one by one would rework the
    // list's rows for each.
    std::vector<BListItem*> items;
    items.reserve(static_cast<size_t>(CountItems()));
    for (int32 i = 0; i < CountItems(); i++)
        items.push_back(ItemAt(i));
    MakeEmpty();
    for (BListItem* item : items)
        delete item;
}

void SongListView::AttachedToWindow()
{
    if (Parent() != nullptr)
        fPopUpMenu->SetTargetForItems(this);
    BListView::AttachedToWindow();
}

void SongListView::MouseDown(BPoint where)
{
    BPoint cursor;
    uint32 buttons = 0;
    GetMouse(&cursor, &buttons, true);
    // The secondary button alone opens the menu and leaves the selection as it was, so that
    // the menu's commands act on what the user had selected.
    if (buttons != B_SECONDARY_MOUSE_BUTTON) {
        BListView::MouseDown(where);
        return;
    }
    BPoint screen = where;
    ConvertToScreen(&screen);
    fPopUpMenu->Go(screen, true, false, true);
}

void SongListView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes < 1 || (bytes[0] != B_BACKSPACE && bytes[0] != B_DELETE)) {
        BListView::KeyDown(bytes, numBytes);
        return;
    }
    // Carried out at once, not through the queue: the lines are gone when the key is done.
    BMessage remove('remv');
    MessageReceived(&remove);
}

void SongListView::SelectionChanged()
{
    if (fOwner)
        fOwner->EnablePlayButton(CurrentSelection(0) >= 0);
}

void SongListView::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case B_SIMPLE_DATA:
            AddDropped(message);
            break;
        // None of these may go on to the base class: it would pass them up to the window,
        // which hands them back to the list.
        case 'mvup':
            MoveUp();
            break;
        case 'mvdn':
            MoveDown();
            break;
        case 'remv':
            RemoveSelected();
            break;
        case 'cler':
            ClearAll();
            break;
        case 'srtp':
            SortItems(sort_path);
            break;
        case 'srtt':
            SortItems(sort_title);
            break;
        case 'rand':
            Shuffle();
            break;
        default:
            BListView::MessageReceived(message);
            break;
    }
}

// A drop is walked on the window's thread, so input waits until it is done. A long one
// says so with the busy cursor and shows the songs as they come, a few times a second.
void SongListView::AddDropped(BMessage* message)
{
    using namespace std::chrono_literals;
    BWindow* window = Window();
    WalkPacer pacer(500ms, 100ms);
    WalkProgress previous = std::move(fProgress);
    fProgress = [&](int32) {
        if (window != nullptr && pacer.Due()) {
            window->SetBusy(true);
            window->Flush();
        }
        return true;
    };
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
        AddSongs(ref);
    fProgress = std::move(previous);
    if (window != nullptr && pacer.Started())
        window->SetBusy(false);
}

// The selected songs from the top down, each one place up; a selected first line holds them
// all where they are.
void SongListView::MoveUp()
{
    for (int32 i = 0;; i++) {
        const int32 at = CurrentSelection(i);
        if (at <= 0)
            break;
        MoveItem(at, at - 1);
    }
    ScrollToSelection();
}

// From the bottom up: a selected song moves unless the selected songs below it already fill
// the places down to the end, so repeated moves gather them at the bottom.
void SongListView::MoveDown()
{
    int32 selected = 0;
    while (CurrentSelection(selected) >= 0)
        selected++;
    for (int32 k = selected - 1; k >= 0; k--) {
        const int32 at = CurrentSelection(k);
        if (at < CountItems() - (selected - k))
            MoveItem(at, at + 1);
    }
    ScrollToSelection();
}

// Afterwards the one selected song is the one that now stands where the bottom-most removed
// song stood, or the new last song; with nothing selected, the first.
void SongListView::RemoveSelected()
{
    int32 place = 0;
    while (CurrentSelection(0) >= 0) {
        place = CurrentSelection(0);
        delete RemoveItem(place);
        if (place >= CountItems())
            place = CountItems() - 1;
    }
    Select(place, false);
    ScrollToSelection();
    if (IsEmpty()) {
        if (fOwner)
            fOwner->EnableSaveButton(false);
    }
}

void SongListView::ClearAll()
{
    while (CountItems() > 0)
        delete RemoveItem(0);
    if (fOwner)
        fOwner->EnableSaveButton(false);
}

void SongListView::Shuffle()
{
    for (int32 i = 0; i < CountItems(); i++)
        Randomize(i);
}

void SongListView::Randomize(int32 index)
{
    const int32 count = CountItems();
    // An empty list has no place to draw, and rand() % 0 is undefined.
    if (count == 0)
        return;
    MoveItem(index, std::rand() % count);
}

// One AddSongs call's walk: depth first, in the order each folder yields its entries, with
// no recursion. A folder's names are read whole and the folder closed before any of them is
// visited, so one folder is open at a time however deep the tree; the names wait on a stack.
class SongListView::Walk {
public:
    explicit Walk(SongListView& list) : fList(list) {}

    void Run(BEntry entry)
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

private:
    struct Frame {
        BEntry folder;
        std::string names;   // each one followed by a NUL
        size_t next = 0;     // where the next name begins
    };
    // The folders walked so far, by device and inode, in one open-addressed table: a lookup
    // costs a line or two of one array, where a node-based set chases nodes strewn over a
    // heap that the songs fill.
    class WalkedFolders {
    public:
        // False when the folder was walked already.
        bool Insert(dev_t device, ino_t inode)
        {
            if ((fCount + 1) * 2 > fSlots.size())
                Grow();
            return Place(Slot{device, inode, true});
        }

    private:
        struct Slot {
            dev_t device = 0;
            ino_t inode = 0;
            bool used = false;
        };

        bool Place(const Slot& folder)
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

        void Grow()
        {
            std::vector<Slot> old = std::move(fSlots);
            fSlots.assign(old.empty() ? 256 : old.size() * 2, Slot{});
            fCount = 0;
            for (const Slot& slot : old) {
                if (slot.used)
                    Place(slot);
            }
        }

        std::vector<Slot> fSlots;   // a power of two of them, at most half used
        size_t fCount = 0;
    };

    // Before each entry: the warmer learns how the walk goes, and the list's progress may end
    // the walk there.
    bool GoOn()
    {
        if (fWarmer)
            fWarmer->Step();
        return !fList.fProgress || fList.fProgress(fList.CountItems());
    }

    // A failure worth telling about: not an entry that went away while the walk ran, nor a
    // link that leads nowhere or round in a circle (those add nothing, like a file without type).
    static bool Telling(status_t status)
    {
        return status != B_ENTRY_NOT_FOUND && status != B_LINK_LIMIT;
    }

    void Visit(BEntry& entry, bool inFolder)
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
            if (inFolder && Telling(status)) {
                if (!throughLink)
                    entry.GetRef(&ref);
                fList.Report("cannot reach", ref.path, status);
            }
            return;
        }
        if (S_ISDIR(info.st_mode))
            Enter(entry, throughLink);
        else
            AddIfAudio(entry);
    }

    // The node and the path are the walk's own, set anew for each file, so that a file
    // costs no allocation until it turns out to be a song.
    void AddIfAudio(const BEntry& entry)
    {
        if (fNode.SetTo(&entry) != B_OK)
            return;
        BNodeInfo nodeInfo(&fNode);
        char type[B_MIME_TYPE_LENGTH];
        if (nodeInfo.GetType(type) != B_OK || !IsSongType(type))
            return;
        if (fPath.SetTo(&entry) == B_OK)
            fList.AddItem(new BStringItem(fPath.Path(), 0, true));
    }

    // The rule asked once for each run of files of one type, as the files of a folder mostly are.
    bool IsSongType(const char* type)
    {
        if (fLastType != type) {
            fLastType = type;
            fLastIsSong = is_song_type(type);
        }
        return fLastIsSong;
    }

    // The entry's path, for a report or the warmer.
    static std::string PathOf(const BEntry& entry)
    {
        entry_ref ref;
        entry.GetRef(&ref);
        return std::move(ref.path);
    }

    void Enter(const BEntry& entry, bool throughLink)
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
            if (Telling(status))
                fList.Report("cannot open folder", PathOf(entry), status);
            return;
        }
        if (!fWalked.Insert(info.st_dev, info.st_ino))
            return;
        // A walk that waits on its disk gets the tree below its first folder read ahead; it
        // asks everything itself all the same, so what it finds and in what order stays its own.
        if (!fWarmer)
            fWarmer.emplace(PathOf(entry));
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
            fList.Report("cannot read folder", PathOf(entry), status);
        if (frame.names.empty())
            return;
        frame.folder = entry;
        fDepth++;
    }

    SongListView& fList;
    BEntry fChild;
    BNode fNode;
    BPath fPath;
    std::string fLastType;
    bool fLastIsSong = false;
    BDirectory fFolder;   // open only inside Enter
    std::vector<Frame> fStack;
    size_t fDepth = 0;    // the frames in use, from the front of fStack
    WalkedFolders fWalked;
    std::optional<FolderWarmer> fWarmer;   // from the first folder on
};

void SongListView::AddSongs(entry_ref ref)
{
    // The ref as it stands, so that a link given as the ref counts as one too.
    Walk(*this).Run(BEntry(&ref, false));
    if (CountItems() > 0) {
        if (fOwner)
            fOwner->EnableSaveButton(true);
    }
}

void SongListView::Report(const char* what, const std::string& path, status_t why) const
{
    if (fReporter) {
        fReporter(what, path, why);
        return;
    }
    // A walk cut short for want of descriptors would look like a complete one.
    if (why == B_NO_MORE_FDS)
        std::fprintf(stderr, "tunestrand: %s %s: %s\n", what, path.c_str(), strerror_status(why));
}

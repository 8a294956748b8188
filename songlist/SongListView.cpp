// The song list: its input, its context menu, the collection of audio files and the editing
// commands.
#include "SongListView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

#include "AppDefs.h"
#include "Directory.h"
#include "Entry.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "Message.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Path.h"
#include "PlayWindow.h"
#include "PopUpMenu.h"
#include "StorageDefs.h"
#include "StringItem.h"
#include "String.h"
#include "Window.h"

namespace {

// The window holding the list, when it is the main window; a list placed anywhere else (or
// a window already being torn down) has no buttons to switch.
PlayWindow* play_window(BView* view)
{
    return dynamic_cast<PlayWindow*>(view->Window());
}

const char* song_text(const void* slot)
{
    return static_cast<const BStringItem*>(*static_cast<BListItem* const*>(slot))->Text();
}

// The file name with the "/" in front of it. Found in place rather than in a copy of the path:
// a sort of a long list compares each song many times.
const char* title_key(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash : path;
}

} // namespace

int sort_path(const void* a, const void* b)
{
    return std::strcmp(song_text(a), song_text(b));
}

int sort_title(const void* a, const void* b)
{
    return std::strcmp(title_key(song_text(a)), title_key(song_text(b)));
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
    // From the end, so that nothing shifts while the items go.
    for (int32 i = CountItems() - 1; i >= 0; i--)
        delete RemoveItem(i);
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
    if (PlayWindow* window = play_window(this))
        window->EnablePlayButton(CurrentSelection(0) >= 0);
}

void SongListView::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case B_SIMPLE_DATA: {
            entry_ref ref;
            for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
                AddSongs(ref);
            break;
        }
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
        if (PlayWindow* window = play_window(this))
            window->EnableSaveButton(false);
    }
}

void SongListView::ClearAll()
{
    while (CountItems() > 0)
        delete RemoveItem(0);
    if (PlayWindow* window = play_window(this))
        window->EnableSaveButton(false);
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

void SongListView::AddSongs(entry_ref ref)
{
    std::vector<FolderId> walking;
    AddSongs(BEntry(&ref, true), walking);
}

// An entry's path is resolved up to its leaf, and a folder's entries come to the walk as they
// stand: only an entry that is itself a link is resolved, so a plain file costs one lstat here.
void SongListView::AddSongs(BEntry entry, std::vector<FolderId>& walking)
{
    struct stat info;
    status_t status = entry.GetStat(&info);
    if (status == B_OK && S_ISLNK(info.st_mode)) {
        entry_ref ref;
        entry.GetRef(&ref);
        entry.SetTo(&ref, true);
        status = entry.GetStat(&info);
    }
    if (status == B_OK && S_ISDIR(info.st_mode)) {
        AddFolder(entry, FolderId{info.st_dev, info.st_ino}, walking);
    } else {
        BNode node(&entry);
        BNodeInfo nodeInfo(&node);
        char type[B_MIME_TYPE_LENGTH];
        if (nodeInfo.GetType(type) == B_OK && BString(type).FindFirst("audio") == 0) {
            BPath path(&entry);
            if (path.InitCheck() == B_OK)
                AddItem(new BStringItem(path.Path(), 0, true));
        }
    }
    if (CountItems() > 0) {
        if (PlayWindow* window = play_window(this))
            window->EnableSaveButton(true);
    }
}

// Walks one folder depth first. A folder that is already being walked further up (reached
// again through a link) is skipped, so link loops end; the same folder reached twice side by
// side is walked twice, like a file selected twice.
void SongListView::AddFolder(const BEntry& entry, FolderId id, std::vector<FolderId>& walking)
{
    if (std::find(walking.begin(), walking.end(), id) != walking.end())
        return;

    BDirectory folder(&entry);
    if (folder.InitCheck() != B_OK)
        return;
    walking.push_back(id);
    BEntry child;
    while (folder.GetNextEntry(&child, false) == B_OK)
        AddSongs(child, walking);
    walking.pop_back();
}

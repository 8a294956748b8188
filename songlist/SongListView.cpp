// The song list: its input, its context menu, the collection of audio files and the editing
// commands.
#include "SongListView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AlbumOrder.h"
#include "AppDefs.h"
#include "Commands.h"
#include "Display.h"
#include "Entry.h"
#include "FolderWalk.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "Message.h"
#include "Messenger.h"
#include "MoveReplay.h"
#include "PopUpMenu.h"
#include "RandDraws.h"
#include "SongTags.h"
#include "StringItem.h"
#include "WalkPacer.h"
#include "Window.h"

namespace {

// The list to itself: the history's dropped steps to be let go of.
constexpr uint32 kLetGoOfSteps = 'ltgo';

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

// The sorts' keys, from where they start in a song's path.
size_t whole_path(const char*, size_t)
{
    return 0;
}

size_t file_name(const char* text, size_t length)
{
    const void* slash = memrchr(text, '/', length);
    return slash != nullptr ? static_cast<size_t>(static_cast<const char*>(slash) - text) : 0;
}

// The selected rows' indices, from the top down, when so few are selected that an edit of
// them goes row by row; otherwise none, found without a pass over the list. A few rows go one
// by one, so that the list's versions before and after share every chunk the rows were not
// in: an undo of the edit then keeps a chunk or two, not the list's rows anew as a pass over
// the whole list makes them. Many go in one pass over the list, where one by one would rework
// a chunk for each.
std::vector<int32> few_selected(const BListView& list)
{
    constexpr int32 kRowsPerEditedRow = 512;
    std::vector<int32> selected;
    const int32 count = list.CountItems();
    // The most that go row by row: fewer than one in kRowsPerEditedRow.
    const int32 most = count > 0 ? (count - 1) / kRowsPerEditedRow : 0;
    if (count == 0 || list.CurrentSelection(most) >= 0)
        return selected;
    for (int32 i = 0, at; (at = list.CurrentSelection(i)) >= 0; i++)
        selected.push_back(at);
    return selected;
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
      fPopUpMenu(new BPopUpMenu("popmenu", false, false, B_ITEMS_IN_COLUMN)),
      fTags(std::make_unique<TagCache>()),
      fDraws(std::make_unique<RandDraws>(static_cast<unsigned>(std::time(nullptr))))
{
    fPopUpMenu->AddItem(new BMenuItem("Move Up", new BMessage(kMoveUp)));
    fPopUpMenu->AddItem(new BMenuItem("Move Down", new BMessage(kMoveDown)));
    fPopUpMenu->AddItem(new BMenuItem("Remove", new BMessage(kRemoveSelected)));
    fPopUpMenu->AddItem(new BMenuItem("Play", new BMessage(kPlaySelected)));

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
    // Gathered in one pass, where an ItemAt for each would look every one up from the top.
    std::vector<BListItem*> items;
    items.reserve(static_cast<size_t>(CountItems()));
    ForEachItem([&items](BListItem* item, bool) { items.push_back(item); });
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
    BMessage remove(kRemoveSelected);
    MessageReceived(&remove);
}

void SongListView::SelectionChanged()
{
    if (fOwner)
        fOwner->EnablePlayButton(CurrentSelection(0) >= 0);
}

std::string SongListView::ToolTipText(int32 index)
{
    const auto* song = dynamic_cast<const BStringItem*>(ItemAt(index));
    if (song == nullptr)
        return BListView::ToolTipText(index);
    std::string path(song->Text(), song->TextLength());
    const SongTags* tags = fTags->Find(path);
    if (tags == nullptr) {
        if (BWindow* window = Window())
            fTags->ReadThenTell({path}, BMessenger(this, window), BMessage(kToolTipTagsRead));
        return path;
    }
    const std::string summary = tag_summary(*tags);
    return summary.empty() ? path : path + "\n" + summary;
}

std::string_view SongListView::TypeAheadText(const BListItem* item) const
{
    const std::string_view path = BListView::TypeAheadText(item);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void SongListView::MessageReceived(BMessage* message)
{
    switch (message->what) {
        // What changes the rows is kept as one step that Undo takes back whole.
        case B_SIMPLE_DATA:
        case kMoveUp:
        case kMoveDown:
        case kRemoveSelected:
        case kClearAll:
        case kSortByPath:
        case kSortByTitle:
        case kRandomize:
        case kSortInAlbumOrder:
        case kRemoveDuplicates:
        case kit::kRowsDropped:
            // A list outside a window (the command line's) has nobody to undo for.
            if (!fEditing && Window() != nullptr) {
                BeginEdit();
                Carry(message);
                EndEdit();
                return;
            }
            break;
        default:
            break;
    }
    Carry(message);
}

void SongListView::Carry(BMessage* message)
{
    switch (message->what) {
        case B_SIMPLE_DATA:
            AddDropped(message);
            break;
        // None of these may go on to the base class: it would pass them up to the window,
        // which hands them back to the list.
        case kMoveUp:
            MoveUp();
            break;
        case kMoveDown:
            MoveDown();
            break;
        case kRemoveSelected:
            RemoveSelected();
            break;
        case kClearAll:
        case kSortByPath:
        case kSortByTitle:
        case kRandomize:
            WholeListCommand(message->what);
            break;
        case kSelectAll:
            Select(0, CountItems() - 1, false);
            break;
        case kRemoveDuplicates:
            RemoveDuplicates();
            break;
        case kUndo:
            PutBack(fHistory.Undo());
            break;
        case kLetGoOfSteps:
            fHistory.LetGoOfDropped();
            break;
        case kRedo:
            PutBack(fHistory.Redo());
            break;
        case kSortInAlbumOrder:
            SortInAlbumOrder();
            break;
        case kTagsRead:
            TagsRead(message);
            break;
        case kToolTipTagsRead:
            UpdateToolTip();
            break;
        default:
            BListView::MessageReceived(message);
            break;
    }
}

void SongListView::WholeListCommand(uint32 what)
{
    switch (what) {
        case kClearAll:
            ClearAll();
            break;
        // Both give the order of sort_path and sort_title, each key found once.
        case kSortByPath:
            SortItemsByKey(whole_path);
            break;
        case kSortByTitle:
            SortItemsByKey(file_name);
            break;
        case kRandomize:
            Shuffle();
            break;
    }
}

void SongListView::SetOwner(SongListOwner* owner)
{
    fOwner = owner;
    if (fOwner && fSaveOn)
        fOwner->EnableSaveButton(true);
}

void SongListView::SetSave(bool enable)
{
    fSaveOn = enable;
    if (fOwner)
        fOwner->EnableSaveButton(enable);
}

void SongListView::Retire(BListItem* item)
{
    if (fEditing)
        fRemoved.push_back(item);
    else
        delete item;
}

void SongListView::Retire(std::vector<BListItem*> items)
{
    if (!fEditing) {
        for (BListItem* item : items)
            delete item;
        return;
    }
    if (fRemoved.empty())
        fRemoved = std::move(items);
    else
        fRemoved.insert(fRemoved.end(), items.begin(), items.end());
}

void SongListView::AddSong(BListItem* item)
{
    if (!AddItem(item)) {
        delete item;
        return;
    }
    if (fEditing)
        fAdded.push_back(item);
}

void SongListView::BeginEdit()
{
    fEditing = true;
    fBefore = EditHistory::State{KeepRows(), fSaveOn};
    fRemoved.clear();
    fAdded.clear();
}

// A command that left the rows as they were (Move Up with the first line selected, a sort of a
// sorted list, a drop of no songs) is no step: an undo of it would seem to do nothing.
void SongListView::EndEdit()
{
    fEditing = false;
    EditHistory::State after{KeepRows(), fSaveOn};
    if (after.rows.rowsVersion == fBefore.rows.rowsVersion && fRemoved.empty() && fAdded.empty()) {
        fBefore = {};
        return;
    }
    fHistory.Add(std::move(fBefore), std::move(after), std::move(fRemoved), std::move(fAdded));
    fBefore = {};
    fRemoved.clear();
    fAdded.clear();
    TellUndo();
    // Once this command's rows are handed to the display.
    if (fHistory.HoldsDropped() && Window() != nullptr) {
        BMessage letGo(kLetGoOfSteps);
        Window()->PostMessage(&letGo, this);
    }
}

void SongListView::PutBack(const EditHistory::State* state)
{
    if (state == nullptr)
        return;
    PutRowsBack(state->rows);
    SetSave(state->save);
    ScrollToSelection();
    TellUndo();
}

void SongListView::TellUndo()
{
    if (fOwner)
        fOwner->EnableUndo(fHistory.CanUndo(), fHistory.CanRedo());
}

// A drop is walked on the window's thread, so input waits until it is done. A long one shows
// the songs as they come, a few times a second (and the busy cursor, as any long message does).
void SongListView::AddDropped(BMessage* message)
{
    using namespace std::chrono_literals;
    BWindow* window = Window();
    WalkPacer pacer(500ms, 100ms);
    WalkProgress previous = std::move(fProgress);
    fProgress = [&](int32) {
        if (window != nullptr && pacer.Due())
            window->Flush();
        return true;
    };
    entry_ref ref;
    for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
        AddSongs(ref);
    fProgress = std::move(previous);
}

// The selected songs from the top down, each one place up; a selected first line holds them
// all where they are. Many go in one pass, each run of selected songs taking the place of the
// song above it, which goes below the run.
void SongListView::MoveUp()
{
    // None selected, or the first line.
    if (CurrentSelection(0) <= 0)
        return ScrollToSelection();
    const std::vector<int32> selected = few_selected(*this);
    for (int32 at : selected)
        MoveItem(at, at - 1);
    if (selected.empty())
        MoveSelectedItems(true);
    ScrollToSelection();
}

// From the bottom up: a selected song moves unless the selected songs below it already fill
// the places down to the end, so repeated moves gather them at the bottom. In one pass, each
// other run of selected songs takes the place of the song below it, which goes above the run.
void SongListView::MoveDown()
{
    if (CurrentSelection(0) < 0)
        return ScrollToSelection();
    std::vector<int32> selected = few_selected(*this);
    if (selected.empty()) {
        MoveSelectedItems(false);
        return ScrollToSelection();
    }
    // The run at the end stays where it is.
    for (int32 end = CountItems() - 1; !selected.empty() && selected.back() == end; end--)
        selected.pop_back();
    for (auto at = selected.rbegin(); at != selected.rend(); ++at)
        MoveItem(*at, *at + 1);
    ScrollToSelection();
}

// Afterwards the one selected song is the one that now stands where the bottom-most removed
// song stood, or the new last song; with nothing selected, the first.
//
// The songs that stay are kept in one pass over the list, where taking the selected out one by
// one would rework the list's rows for each.
void SongListView::RemoveSelected()
{
    // A few songs go one by one, from the bottom up; many in one pass over the list.
    std::vector<int32> few = few_selected(*this);
    int32 last = -1;
    size_t gone = few.size();
    if (!few.empty()) {
        last = few.back();
        for (auto at = few.rbegin(); at != few.rend(); ++at)
            Retire(RemoveItem(*at));
    } else if (CurrentSelection(0) >= 0) {
        last = CurrentSelection(CountSelected() - 1);
        std::vector<BListItem*> going = TakeSelectedItems();
        gone = going.size();
        Retire(std::move(going));
    }
    // The bottom-most removed song stood there once the ones above it had gone.
    const int32 place = gone == 0 ? 0 : std::min(last - static_cast<int32>(gone - 1), CountItems() - 1);
    Select(place, false);
    ScrollToSelection();
    if (IsEmpty())
        SetSave(false);
}

// The list let go of at once, its items handed back from the same pass: taking them out one
// by one would rework the list's rows for each.
void SongListView::ClearAll()
{
    Retire(TakeAllItems());
    SetSave(false);
}

// The first line of each path stays where it is, with its selection; the later ones go, as
// Remove takes lines out, and an emptied list turns Save off (it cannot empty it, as the first
// of each stays).
void SongListView::RemoveDuplicates()
{
    std::unordered_set<std::string_view> seen;
    seen.reserve(static_cast<size_t>(CountItems()));
    std::vector<int32> repeats;
    int32 index = 0;
    ForEachItem([&](BListItem* item, bool) {
        const auto* song = static_cast<const BStringItem*>(item);
        if (!seen.insert(std::string_view(song->Text(), song->TextLength())).second)
            repeats.push_back(index);
        index++;
    });
    seen.clear();
    // From the bottom up, so that each index still names its line.
    for (auto at = repeats.rbegin(); at != repeats.rend(); ++at)
        Retire(RemoveItem(*at));
}

// The draws of a Randomize of every place in turn, in the same order, so that a seed gives
// the order it always gave; the moves are replayed on the places alone and the list takes its
// new order at once.
void SongListView::Shuffle()
{
    const int32 count = CountItems();
    if (count == 0)
        return;
    MoveReplay places(count);
    // Drawn a few thousand ahead, so that the moves do not wait on a draw and its division,
    // in a buffer small enough to stay in the cache.
    constexpr int32 kAhead = 4096;
    std::vector<int32> targets(static_cast<size_t>(std::min(count, kAhead)));
    for (int32 first = 0; first < count; first += kAhead) {
        const int32 last = std::min(count, first + kAhead);
        for (int32 i = first; i < last; i++)
            targets[static_cast<size_t>(i - first)] = fDraws->Next() % count;
        for (int32 i = first; i < last; i++)
            places.Move(i, targets[static_cast<size_t>(i - first)]);
    }
    ReorderItems(places.Order());
}

bool SongListView::HasTagsOrReads(const std::vector<std::string>& paths, const BMessage& message, bool toWindow)
{
    if (fTags->Has(paths))
        return true;
    BWindow* window = Window();
    // A list without a window (the command line's) has no input to keep answering.
    if (window == nullptr) {
        fTags->Read(paths);
        return true;
    }
    BMessage later(message);
    later.AddInt32("tags:what", static_cast<int32>(message.what));
    later.AddBool("tags:window", toWindow);
    later.what = kTagsRead;
    fTagReadsWaiting++;
    window->SetBusy(true);
    fTags->ReadThenTell(paths, BMessenger(this, window), later);
    return false;
}

void SongListView::TagsRead(BMessage* message)
{
    BWindow* window = Window();
    if (--fTagReadsWaiting == 0 && window != nullptr)
        window->SetBusy(false);
    int32 what = 0;
    bool toWindow = false;
    if (message->FindInt32("tags:what", &what) != B_OK || message->FindBool("tags:window", &toWindow) != B_OK)
        return;
    BMessage command(*message);
    command.RemoveName("tags:what");
    command.RemoveName("tags:window");
    command.what = static_cast<uint32>(what);
    // Carried out now, as if it had just come: the list may have changed while the tags were
    // read, and the command asks again for what is still missing.
    if (toWindow && window != nullptr)
        window->MessageReceived(&command);
    else
        MessageReceived(&command);
}

void SongListView::SortInAlbumOrder()
{
    std::vector<const BStringItem*> songs;
    std::vector<std::string> paths;
    ForEachItem([&](const BListItem* item, bool) {
        if (const auto* song = dynamic_cast<const BStringItem*>(item)) {
            songs.push_back(song);
            paths.emplace_back(song->Text(), song->TextLength());
        }
    });
    if (!HasTagsOrReads(paths, BMessage(kSortInAlbumOrder), false))
        return;
    // Each song's path and tags found once, not at every comparison.
    struct Song {
        std::string_view path;
        const SongTags* tags;
    };
    std::unordered_map<const BListItem*, Song> known;
    known.reserve(songs.size());
    for (size_t i = 0; i < songs.size(); i++)
        known.emplace(songs[i], Song{std::string_view(songs[i]->Text(), songs[i]->TextLength()), fTags->Find(paths[i])});
    SortItems([&known](const BListItem* a, const BListItem* b) {
        const auto songA = known.find(a), songB = known.find(b);
        // What is not a song keeps to the end.
        if (songA == known.end() || songB == known.end())
            return songB == known.end() && songA != known.end();
        return album_before(songA->second.path, songA->second.tags, songB->second.path, songB->second.tags);
    });
}

void SongListView::SeedDraws(unsigned seed)
{
    fDraws->Seed(seed);
}

void SongListView::Randomize(int32 index)
{
    const int32 count = CountItems();
    // An empty list has no place to draw, and a draw % 0 is undefined.
    if (count == 0)
        return;
    MoveItem(index, fDraws->Next() % count);
}

// The list as a walk's client: each song is a line at the end, and the list's progress and
// reporter are asked.
class SongListView::Collector final : public FolderWalk::Client {
public:
    explicit Collector(SongListView& list) : fList(list) {}

    bool GoOn() override { return !fList.fProgress || fList.fProgress(fList.CountItems()); }
    void Found(const char* path) override { fList.AddSong(new BStringItem(path, 0, true)); }
    void Report(const char* what, const std::string& path, status_t why) override { fList.Report(what, path, why); }

private:
    SongListView& fList;
};

void SongListView::AddSongs(entry_ref ref)
{
    // The ref as it stands, so that a link given as the ref counts as one too.
    Collector collector(*this);
    FolderWalk(collector).Run(BEntry(&ref, false));
    if (CountItems() > 0) {
        SetSave(true);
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

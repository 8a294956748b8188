// The main window's list of songs: one line per audio file, its absolute path. Fills itself
// from files and folders, opens its context menu and takes the list commands.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditHistory.h"
#include "EntryRef.h"
#include "ListView.h"
#include "SongListOwner.h"

class BEntry;
class RandDraws;
class BPopUpMenu;
class TagCache;

// Lives in the main window and runs on its thread; before the window is first shown the
// thread that builds the window fills it. Owns its items and its context menu.
class SongListView : public BListView {
public:
    explicit SongListView(BRect frame);
    ~SongListView() override;

    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void SelectionChanged() override;
    // The song's path and, once its tags are known, "Artist – Title (3:45)" on a second line;
    // tags not read yet are read off the window's thread, and the tooltip follows.
    std::string ToolTipText(int32 index) override;
    // A typed search finds songs by their file names.
    std::string_view TypeAheadText(const BListItem* item) const override;

    // The window whose buttons follow the list; none (the default) for a list placed anywhere
    // else. The owner outlives the list or hands it null before it goes. A new owner's Save is
    // switched on at once when the list holds songs: it may have been filled before it had one.
    void SetOwner(SongListOwner* owner);

    // Appends every audio file that ref names: a file, a folder walked through all its
    // levels, or a link to either. Each folder is walked once per call, however many links
    // lead to it, so every walk ends.
    void AddSongs(entry_ref ref);
    // Moves the song at index to a place drawn as rand() % count would draw it; nothing on an
    // empty list.
    void Randomize(int32 index);
    // Randomize's draws from now on: those rand() gives after srand(seed). The list starts
    // from the time it was made.
    void SeedDraws(unsigned seed);

    // The songs' tags, read on demand and kept for the list's life, by path.
    TagCache& Tags() const { return *fTags; }
    // For a command that needs the tags of paths: true when they are all known, so that it can
    // go on at once. Otherwise they are read off the window's thread, the window is busy until
    // every such read is done, and then message comes back to the list (toWindow false) or to
    // its window, to be carried out anew. Without a window they are read here and now.
    bool HasTagsOrReads(const std::vector<std::string>& paths, const BMessage& message, bool toWindow);

    // Told of what a walk below ref could not read: a folder it could not open or read, a
    // path it could not reach. The window tells the user nothing of these; the command line
    // names each one. Running out of file descriptors goes to standard error whatever is set.
    using WalkReporter = std::function<void(const char* what, const std::string& path, status_t why)>;
    void SetWalkReporter(WalkReporter reporter) { fReporter = std::move(reporter); }

    // Asked by a walk before each entry it takes, with the number of songs in the list so
    // far; false ends the walk of the current AddSongs there, the songs found staying. Runs
    // on the walking thread. None by default.
    using WalkProgress = std::function<bool(int32 songs)>;
    void SetWalkProgress(WalkProgress progress) { fProgress = std::move(progress); }

private:
    class Collector;
    void Report(const char* what, const std::string& path, status_t why) const;

    // The editing commands, each carried out whole; the display is sent its result once, when
    // the window unlocks after the command.
    void MoveUp();
    void MoveDown();
    void RemoveSelected();
    void ClearAll();
    void Shuffle();
    // One of the commands that take the whole list: a sort, Randomize, Clear All.
    void WholeListCommand(uint32 what);
    void RemoveDuplicates();
    // Sorts once every song's tags are known (HasTagsOrReads).
    void SortInAlbumOrder();
    void TagsRead(BMessage* message);

    // What MessageReceived does with each message, once it is recorded.
    void Carry(BMessage* message);
    void AddDropped(BMessage* message);

    // Save's state, as the list last set it.
    void SetSave(bool enable);
    // Songs taken out of the list: kept for Undo while a command is recorded, else deleted.
    void Retire(BListItem* item);
    void Retire(std::vector<BListItem*> items);
    // A song found by a walk, appended (and noted, while a command is recorded).
    void AddSong(BListItem* item);
    // Around every command that may change the rows: a step of the history when it did.
    void BeginEdit();
    void EndEdit();
    void PutBack(const EditHistory::State* state);
    void TellUndo();

    BPopUpMenu* fPopUpMenu;
    SongListOwner* fOwner = nullptr;
    bool fSaveOn = false;
    EditHistory fHistory;
    bool fEditing = false;
    EditHistory::State fBefore;              // while editing: the state the command started from
    std::vector<BListItem*> fRemoved;        // while editing: songs it took out, not yet deleted
    std::vector<BListItem*> fAdded;          // while editing: songs it put in
    std::unique_ptr<TagCache> fTags;
    std::unique_ptr<RandDraws> fDraws;
    int32 fTagReadsWaiting = 0;   // commands whose tags are being read; the window is busy
    WalkReporter fReporter;
    WalkProgress fProgress;
};

// Orders for SortItems: each argument is the address of a list slot holding a song's
// BStringItem. By the whole path, and by the file name (the path from its last "/"), both
// compared byte by byte with strcmp, so upper case comes before lower case.
int sort_path(const void* a, const void* b);
int sort_title(const void* a, const void* b);

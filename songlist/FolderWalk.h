// The walk that finds the songs below what a user selected or dropped: files, folders through
// all their levels, and links to either, each folder walked once.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "Directory.h"
#include "Entry.h"
#include "FolderWarmer.h"
#include "Node.h"
#include "Path.h"
#include "SupportDefs.h"

// One walk: depth first, in the order each folder yields its entries, with no recursion. A
// folder's names are read whole and the folder closed before any of them is visited, so one
// folder is open at a time however deep the tree; the names wait on a stack. Runs on the
// calling thread, and tells its client of what it finds as it goes.
class FolderWalk {
public:
    class Client {
    public:
        // Asked before each entry; false ends the walk there, what was found staying found.
        virtual bool GoOn() = 0;
        // An audio file, by its absolute path after following links.
        virtual void Found(const char* path) = 0;
        // What the walk could not read below its start: a folder it could not open or read, an
        // entry it could not reach.
        virtual void Report(const char* what, const std::string& path, status_t why) = 0;

    protected:
        ~Client() = default;
    };

    explicit FolderWalk(Client& client) : fClient(client) {}

    // Walks entry as it stands, so that a link given as the start counts as one too.
    void Run(BEntry entry);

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
        bool Insert(dev_t device, ino_t inode);

    private:
        struct Slot {
            dev_t device = 0;
            ino_t inode = 0;
            bool used = false;
        };
        bool Place(const Slot& folder);
        void Grow();

        std::vector<Slot> fSlots;   // a power of two of them, at most half used
        size_t fCount = 0;
    };

    bool GoOn();
    void Visit(BEntry& entry, bool inFolder);
    void AddIfAudio(const BEntry& entry);
    bool IsSongType(const char* type);
    void Enter(const BEntry& entry, bool throughLink);

    Client& fClient;
    BEntry fChild;
    BNode fNode;
    BPath fPath;
    // The types judged so far and whether each is a song's: a library holds a handful of types,
    // and the rule asks the MIME database, which costs as much again as the walk.
    std::vector<std::pair<std::string, bool>> fTypeVerdicts;
    BDirectory fFolder;   // open only inside Enter
    std::vector<Frame> fStack;
    size_t fDepth = 0;    // the frames in use, from the front of fStack
    WalkedFolders fWalked;
    std::optional<FolderWarmer> fWarmer;   // from the first folder on
};

// The song list's undo and redo: each change of the rows kept as the versions of the rows before
// and after it, which share every chunk the change did not touch, with the songs it took out.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "ListModel.h"

class BListItem;

// Used by its list on the window's thread. Ownership: a song a step took out of the list is the
// step's while the step can be undone, and a song a step put in is the step's while the step can
// be redone; the history deletes them when it lets go of the step, and when it goes.
//
// Bound: the last kMostSteps steps, fewer when what the steps hold beyond the list as it is
// now passes kMostBytes (the newest step is always kept, so that a Clear All of any list can be
// taken back). A step's cost is what its versions do not share with each other, and the songs
// it holds (many songs' bytes found from an even sample of them): a Move Up costs a chunk or
// two, a sort or a shuffle the list's rows anew.
//
// A step dropped past the bound, or forgotten by a new change, is let go of later, when its
// list calls LetGoOfDropped: the songs of a Clear All of a long list take longer to delete than
// the command that drops them, and the list's new rows should be shown first.
class EditHistory {
public:
    static constexpr size_t kMostSteps = 100;
    static constexpr size_t kMostBytes = size_t(64) << 20;

    // The rows, their selection and whether Save could be pressed.
    struct State {
        kit::ListModel::Kept rows;
        bool save = false;
    };

    EditHistory() = default;
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // A change made: what it started from and ended at, the songs it took out (not in after)
    // and put in (not in before). What could be redone is forgotten.
    void Add(State before, State after, std::vector<BListItem*> removed, std::vector<BListItem*> added);
    bool CanUndo() const { return fDone > 0; }
    bool CanRedo() const { return fDone < fSteps.size(); }
    // The state to put back, or null when there is nothing to undo or redo; the caller puts
    // it back at once. The songs the step held are then the list's again, and the songs it
    // had put in the step's.
    const State* Undo();
    const State* Redo();

    // What the steps hold beyond the list as it is now, by the measure of the bound.
    size_t Bytes() const { return fBytes; }

    // Whether steps wait to be let go of, and letting go of them: their songs deleted, their
    // versions of the rows given up.
    bool HoldsDropped() const { return !fDropped.empty(); }
    void LetGoOfDropped();

private:
    struct Step {
        State before;
        State after;
        std::vector<BListItem*> removed;   // the step's own while it is done
        std::vector<BListItem*> added;     // the step's own while it is undone
        size_t bytes = 0;
    };
    static void Delete(std::vector<BListItem*>& items);

    std::deque<Step> fSteps;
    std::vector<Step> fDropped;   // each holding only the songs that are its own
    size_t fDone = 0;     // steps [0, fDone) can be undone, the others redone
    size_t fBytes = 0;
};

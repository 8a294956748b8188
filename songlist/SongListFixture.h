// A window of the song list's tests, standing in for the main window: it holds one list and
// records what the list asks of the Play and Save buttons.
#pragma once

#include <vector>

#include "EntryRef.h"
#include "SongListOwner.h"
#include "SongListView.h"
#include "Window.h"

namespace ts_test {

// Built hidden and filled on the test's thread, as the main window is before it is shown; the
// test ends it with Lock and Quit.
class ListWindow : public BWindow, public SongListOwner {
public:
    ListWindow()
        : BWindow(BRect(0, 0, 450, 250), "Songs", B_TITLED_WINDOW, 0), fList(new SongListView(BRect(10, 10, 426, 200)))
    {
        AddChild(fList);
        fList->SetOwner(this);
    }
    ~ListWindow() override { fList->SetOwner(nullptr); }

    void EnablePlayButton(bool enable) override { fPlay = enable; }
    void EnableSaveButton(bool enable) override { fSaveCalls.push_back(enable); }
    void EnableUndo(bool undo, bool redo) override
    {
        fUndo = undo;
        fRedo = redo;
    }

    SongListView* SongList() const { return fList; }
    void AddSongs(entry_ref ref) { fList->AddSongs(ref); }

    bool fPlay = false;
    std::vector<bool> fSaveCalls;
    bool fUndo = false, fRedo = false;

private:
    SongListView* fList;
};

} // namespace ts_test

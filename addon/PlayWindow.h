// The main window: the song list in a scroll view, the menus, and along the bottom the icon,
// the title and the Play, Cancel and Save buttons.
#pragma once

#include <string>

#include "Directory.h"
#include "EntryRef.h"
#include "Preferences.h"
#include "Window.h"

class BBitmap;
class BButton;
class BFilePanel;
class BListView;
class BMenu;
class BMenuBar;
class BScrollView;
class BStringView;
class BView;
class PrefWindow;
class SongListView;

// Built hidden on the thread that calls process_refs and filled there; from its first Show on
// it runs on its own thread and deletes itself when it quits. Its views belong to it; the
// settings store is a member and ends with it.
class PlayWindow : public BWindow {
public:
    explicit PlayWindow(BRect frame);
    ~PlayWindow() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;
    virtual void EnablePlayButton(bool enable);
    virtual void EnableSaveButton(bool enable);

    void AddSongs(entry_ref ref);

    // Playlist files (PlaylistWriter.cpp). Each returns the number of bytes written, or the
    // first failing status; RequestSave takes the save panel's "directory" and "name".
    int32 RequestSave(BMessage* message);
    int32 Save(BDirectory folder, const char* name);
    int32 SaveSelected(BDirectory folder, const char* name);

    SongListView* SongList() const { return fSongList; }

private:
    int32 WritePlaylist(BDirectory& folder, const char* name, bool selectedOnly);

    // Opens one more preferences window.
    void OpenPreferences();
    // Asks every preferences window opened from here that is still open to quit.
    void AskPreferencesToQuit();

    SongListView* fSongList;
    BScrollView* fScrollView;
    BButton* fSaveButton;
    BButton* fCancelButton;
    BButton* fPlayButton;
    BView* fIconView;
    BBitmap* fIconBitmap;
    BStringView* fTitleView;
    BStringView* fSubtitleView;
    BFilePanel* fSavePanel;
    BMenuBar* fMenuBar;
    BMenu* fFileMenu;
    BMenu* fPlaylistMenu;
    Preferences fPrefs;
    PrefWindow* fPrefWindow;
    bool fPrefWindowOpen;
};

// The playlist text of a list: each line's path and a line feed, in list order, all lines
// or only the selected ones. The one place the file's bytes are made.
std::string playlist_text(const BListView& list, bool selectedOnly);

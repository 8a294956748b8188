// The main window: the song list in a scroll view, the menus, and along the bottom the icon,
// the title and the Play, Cancel and Save buttons.
#pragma once

#include <string>
#include <vector>

#include "Directory.h"
#include "EntryRef.h"
#include "Preferences.h"
#include "SongListOwner.h"
#include "Window.h"

class BBitmap;
class BButton;
class BFilePanel;
class BListView;
class BMenu;
class BMenuBar;
class BMenuItem;
class BScrollView;
class BStringView;
class BView;
class PrefWindow;
class SongListView;
class TagCache;

// Built hidden on the thread that calls process_refs and filled there; from its first Show on
// it runs on its own thread and deletes itself when it quits. Its views belong to it; the
// settings store is a member and ends with it.
class PlayWindow : public BWindow, public SongListOwner {
public:
    // songs, when given, is a list already filled (the first selection, walked while the
    // display started up), which the window takes and places where its list goes; without it
    // the window makes an empty one.
    explicit PlayWindow(BRect frame, SongListView* songs = nullptr);
    ~PlayWindow() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void FrameResized(float width, float height) override;
    void EnablePlayButton(bool enable) override;
    void EnableSaveButton(bool enable) override;
    // Undo and Redo in the Playlist menu, as the list's history allows.
    void EnableUndo(bool undo, bool redo) override;

    void AddSongs(entry_ref ref);

    // Playlist files (PlaylistWriter.cpp). Each returns the number of bytes written, or the
    // first failing status; RequestSave takes the save panel's "directory" and "name". The
    // name's extension chooses the format (PlaylistFormats.h); tags not read yet are read
    // first, on the tag cache's threads while this one waits. Songs whose paths cannot be a
    // line are left out (see playlist_text, PlaylistText.h). SaveSelected writes the
    // temporary playlist behind Play, so it neither follows a link in the file's place nor
    // writes into a file of another user's there (B_LINK_LIMIT, B_PERMISSION_DENIED).
    int32 RequestSave(BMessage* message);
    int32 Save(BDirectory folder, const char* name);
    int32 SaveSelected(BDirectory folder, const char* name);
    // Save writes beside the old file and renames the new one over it (see replace_file), and
    // refuses a target that holds music or is not a file (see check_playlist_target). Whether
    // the last of these failed after the file had been changed in place, so that it may now
    // hold only part of the playlist; whether it failed with an old file there that is as it
    // was; and, when the target was refused, why, in words that follow its path.
    bool LastSaveIncomplete() const { return fLastSaveIncomplete; }
    bool LastSaveKeptOld() const { return fLastSaveKeptOld; }
    const std::string& LastRefusal() const { return fLastRefusal; }

    SongListView* SongList() const { return fSongList; }
    // The songs the last playlist written had to leave out, in list order.
    const std::vector<std::string>& LeftOut() const { return fLeftOut; }

private:
    int32 WritePlaylist(BDirectory& folder, const char* name, bool selectedOnly, bool ownFileOnly);
    // The temporary playlist, written in place into a file of this user's own.
    int32 WriteOwnFile(BDirectory& folder, const char* name, bool selectedOnly);

    // The commands the window carries out itself.
    void ShowAbout();
    // Opens one more preferences window.
    void OpenPreferences();
    // Asks every preferences window opened from here that is still open to quit.
    void AskPreferencesToQuit();

    // Save and play (SaveAndPlay.cpp).
    void ShowSavePanel();
    void SaveRequested(BMessage* message);
    void PlaySelected();
    // Hands the playlist to the user's player; says so when there is none or it cannot start.
    void LaunchPlayer(const std::string& playlist);
    // With no player set for playlists: offers the installed players, makes the one chosen the
    // player of playlists and plays; says so plainly when there is none.
    void ChoosePlayer(const std::string& playlist);
    // Tells the user which songs the last write had to leave out of playlist, if any.
    void TellLeftOut(const std::string& playlist);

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
    BMenuItem* fUndoItem;
    BMenuItem* fRedoItem;
    Preferences fPrefs;
    PrefWindow* fPrefWindow;
    bool fPrefWindowOpen;
    std::vector<std::string> fLeftOut;   // what the last playlist written left out, in list order
    bool fLastSaveIncomplete = false;
    bool fLastSaveKeptOld = false;
    std::string fLastRefusal;
};

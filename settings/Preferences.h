// Preferences: the settings that outlive a window, kept as one message in one settings file.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "File.h"
#include "Message.h"
#include "Messenger.h"
#include "OS.h"
#include "Path.h"
#include "Rect.h"

// The settings' field names, as the settings file stores them: a renamed one would lose what
// users have set.
inline constexpr char kWindowFrameKey[] = "winsize";            // rect: the main window's frame
inline constexpr char kPlaylistFolderKey[] = "playlistdir";     // string: where playlists go
inline constexpr char kPlayOnSaveKey[] = "playonsave";          // bool: play a playlist once saved
inline constexpr char kQuitOnSaveKey[] = "quitonsave";          // bool: close the window once saved

// The store is the message itself: its fields are the settings. Readers call Load right before
// reading; writers call Save right after their setters.
//
// Threads. One store belongs to the main window and is lent by pointer to every preferences
// window it opens; each of those runs on its own thread. Their uses never overlap:
// - Every operation of the store takes its lock, which is recursive. A use made of several
//   steps (a Load and the finds after it, with what they point into; or setters and the Save
//   after them) holds it across all of them with a PreferencesLocker, so that no other thread's
//   Load or setter comes in between.
// - The lock guards the store and its file only: nobody waits for another thread, or takes a
//   window's lock, while holding it. So a thread that waits for it waits at most for one
//   other thread's file access, and the lock can never be part of a deadlock.
// - The store outlives its borrowers. A preferences window notes itself with AddBorrower
//   while its creator's thread is still building it. Before the owner lets the store go it
//   calls RecallBorrowers, which asks those still open to quit and waits until every one of
//   them has ended; a borrower that has closed by itself is not addressed again.
class Preferences : public BMessage {
public:
    Preferences();
    ~Preferences() override;

    bool Lock();
    void Unlock();

    // Replaces the store's content with the settings file's. On any failure (no settings
    // folder, no file, a file that is not one whole message) the store is left as it was; a
    // file that is there but cannot be read is first copied to "tunestrand_settings.damaged"
    // beside it, unless an earlier one is kept there already. Creates nothing else.
    virtual status_t Load();
    // Writes the store over the start of the settings file, created when missing, as is the
    // settings folder (for the user alone); the file is not shortened, as Load ignores what
    // follows the message. Room is reserved before a longer message is written, so a full
    // disk or a size limit changes nothing.
    virtual status_t Save();

    // One value per field: the first value is replaced, a missing field is added. A field of
    // that name holding another type keeps its value and the replace's status is returned.
    status_t SetRect(const char* name, BRect value);
    status_t SetString(const char* name, const char* value);
    status_t SetBool(const char* name, const bool& value);
    status_t SetInt32(const char* name, int32 value);

    // A window the store is lent to, and the thread that runs it.
    void AddBorrower(const BMessenger& window, thread_id thread);
    // Posts B_QUIT_REQUESTED to every borrower still open, then waits until each borrower's
    // thread has ended. Called by the owner, without the store's lock, on a thread that is no
    // borrower; the borrowers never wait for the owner, so this wait always ends.
    void RecallBorrowers();

private:
    struct Borrower {
        BMessenger window;
        thread_id thread;
    };

    status_t BuildPath(bool createFolder);
    void KeepDamaged();

    BPath fPath;
    BFile fFile;
    std::recursive_mutex fLock;
    std::vector<Borrower> fBorrowers;   // guarded by fLock
};

// Holds a store's lock for the length of a scope: one use of several steps.
class PreferencesLocker {
public:
    explicit PreferencesLocker(Preferences* prefs) : fPrefs(prefs) { fPrefs->Lock(); }
    ~PreferencesLocker() { fPrefs->Unlock(); }
    PreferencesLocker(const PreferencesLocker&) = delete;
    PreferencesLocker& operator=(const PreferencesLocker&) = delete;

private:
    Preferences* fPrefs;
};

// Where new playlists go while kPlaylistFolderKey is not set: the user's music folder, with a
// trailing "/".
std::string default_playlist_folder();

// Preferences: the settings that outlive a window, kept as one message in one settings file.
#pragma once

#include <string>

#include "File.h"
#include "Message.h"
#include "Path.h"
#include "Rect.h"

// The store is the message itself: its fields are the settings. It has no lock: the main
// window and the preferences windows it lends the store to must not use it at the same time,
// and the owner keeps it alive while any of them holds it. Readers call Load right before
// reading; writers call Save right after their setters.
class Preferences : public BMessage {
public:
    Preferences();
    ~Preferences() override;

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

private:
    status_t BuildPath(bool createFolder);
    void KeepDamaged();

    BPath fPath;
    BFile fFile;
};

// Where new playlists go while "playlistdir" is not set: the user's music folder, with a
// trailing "/".
std::string default_playlist_folder();

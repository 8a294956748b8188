// find_directory: where the user's own folders are.
#pragma once

#include "SupportDefs.h"

class BPath;

enum directory_which {
    B_USER_DIRECTORY = 3000,            // $HOME
    B_USER_SETTINGS_DIRECTORY = 3006,   // $XDG_CONFIG_HOME when absolute, else $HOME/.config
    B_USER_MUSIC_DIRECTORY = 3020,      // XDG_MUSIC_DIR of the user's user-dirs.dirs, else $HOME/Music
    B_USER_CACHE_DIRECTORY = 3021,      // $XDG_CACHE_HOME when absolute, else $HOME/.cache
    B_USER_RUNTIME_DIRECTORY = 3022,    // $XDG_RUNTIME_DIR when absolute; B_ENTRY_NOT_FOUND without one
};

// Fills path with the folder. It is not created unless createIt is true (then missing folders
// are made, readable by the user only). volume is accepted and ignored: there is one tree.
// B_ENTRY_NOT_FOUND when no home folder is known, B_BAD_VALUE for an unknown which.
status_t find_directory(directory_which which, BPath* path, bool createIt = false, void* volume = nullptr);

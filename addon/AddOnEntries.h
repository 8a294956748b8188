// What the add-on image exports with C linkage, and the types the program looks them up as.
#pragma once

#include "EntryRef.h"
#include "SupportDefs.h"

#include <cstddef>

class BMessage;

extern "C" {

// Told of each song write_playlist leaves out because its path cannot be one line of a
// playlist; the path comes printable, on one line (line breaks written as \n and \r).
typedef void (*left_out_function)(void* data, const char* printablePath);

// The file manager's entry: opens the main window on message's "refs", fills it, and returns
// when the window has closed. directory and reserved are not read.
void process_refs(entry_ref directory, BMessage* message, void* reserved);

// The command line's entry: collects the songs of message's "refs" exactly as the window
// does, naming on standard error what the walk could not read (their count goes to unread),
// orders them as the window's list command of that code does (kSortByPath, kSortByTitle,
// kSortInAlbumOrder or kRandomize of Commands.h; 0 keeps the order found), and writes the playlist to path (a new file renamed into place, so that a
// failure leaves the old one whole) or, when path is null, to standard output. A true
// "relative" in message writes each path relative to the file's folder (absolute when the song
// is on another file system); a true "unique" keeps only the first line of each path, before
// the order is applied. The format is the one path's name says (plain for standard
// output), or the one a "format" string in message names ("m3u", "extm3u", "pls", "xspf";
// B_BAD_VALUE for another). The settings are not read. B_OK, or the status of what failed
// (B_BAD_VALUE for any other command, B_BUSTED_PIPE when standard output was closed by its
// reader). Songs left out are named to leftOut, when given, in list order. A path that may not
// take a playlist (see check_playlist_target: B_NOT_ALLOWED when it holds music) is left as it
// was, and why, in words that follow its name, goes to why (whyLength bytes with the NUL).
// No songs at all: the empty playlist is written, and standard error says so.
status_t write_playlist(const BMessage* message, uint32 order, const char* path, left_out_function leftOut,
    void* data, int32* unread, char* why, size_t whyLength);

}

typedef void (*process_refs_function)(entry_ref, BMessage*, void*);
typedef status_t (*write_playlist_function)(const BMessage*, uint32, const char*, left_out_function, void*, int32*,
    char*, size_t);

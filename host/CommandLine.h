// The tunestrand program's arguments: what the user asked for, read without side effects so
// that the reading can be tested on its own.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    enum Mode { kWindow, kWrite, kHelp, kVersion, kInstall, kUninstall, kError };
    // kWrite: the songs in the order the folders gave them, or sorted or shuffled as the
    // window's Playlist menu would.
    enum Order { kAsFound, kByPath, kByTitle, kByAlbum, kShuffled };

    Mode mode = kWindow;
    std::string output;                 // kWrite: the playlist file, "-" for standard output
    Order order = kAsFound;
    std::vector<std::string> paths;     // files and folders, in the order given, as bytes
    bool relative = false;              // kWrite: paths relative to the playlist's folder
    bool unique = false;                // kWrite: each path once, its first line kept
    std::string format;                 // kWrite: m3u, extm3u, pls or xspf; empty: by the file's name
    std::string program;                // kInstall: the program the files name (--program)
    bool quiet = false;                 // kInstall, kUninstall: no list of what was done
    std::string error;                  // kError: what is wrong, without the program's name
};

// Options may stand anywhere before "--"; everything after it is a path.
CommandLine parse_command_line(int argc, const char* const* argv);

// The text --help prints.
const char* usage_text();

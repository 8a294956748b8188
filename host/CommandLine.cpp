// Reading the tunestrand program's arguments.
#include "CommandLine.h"

#include <cstring>

// Reads argv into a CommandLine in two stages: the loop takes the arguments one by one, and the
// checks after it judge which options may go together, because they can be given in any order.
// Values that follow an option are consumed by stepping i inside the loop. The first mistake ends
// the reading with kError and a message, while --help and --version return at once, leaving
// whatever follows them unread. The mode becomes kWrite only at the very end, when every
// combination has passed.
CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine line;
    // Remembers that -o was seen, which line.mode cannot tell during the loop because kWrite is
    // set last.
    bool wantOutput = false;
    // Kept apart from shuffled, and out of line.order, so that giving both is noticed whichever
    // came first.
    CommandLine::Order sorted = CommandLine::kAsFound;
    bool shuffled = false;
    // Works on the one line by reference and returns a copy of it, so an error result still
    // carries the fields read before the mistake.
    auto fail = [&line](std::string error) {
        line.mode = CommandLine::kError;
        line.error = std::move(error);
        return line;
    };

    bool optionsOver = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        // A lone "-" is a path here; it means standard output only as the value of -o. An empty
        // argument also lands here, since its first character is not '-'.
        if (optionsOver || arg[0] != '-' || std::strcmp(arg, "-") == 0) {
            line.paths.emplace_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            optionsOver = true;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.mode = CommandLine::kHelp;
            return line;
        }
        if (std::strcmp(arg, "--version") == 0) {
            line.mode = CommandLine::kVersion;
            return line;
        }
        if (std::strcmp(arg, "--install-integration") == 0 || std::strcmp(arg, "--uninstall-integration") == 0) {
            // Both words begin with "--", so the third character tells them apart: 'i' for
            // install, 'u' for uninstall.
            const CommandLine::Mode asked = arg[2] == 'i' ? CommandLine::kInstall : CommandLine::kUninstall;
            // The one would undo the other; which of them the user meant is not ours to guess.
            if (line.mode != CommandLine::kWindow && line.mode != asked)
                return fail("--install-integration and --uninstall-integration cannot be used together");
            // Giving the same option twice is accepted, since the check above refuses only a mode
            // that differs from the one asked for.
            line.mode = asked;
            continue;
        }
        if (std::strcmp(arg, "--program") == 0) {
            // Refusing an empty path lets the check after the loop read an empty line.program as
            // "--program was not given".
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return fail("option --program needs the program's path");
            line.program = argv[++i];
            continue;
        }
        if (std::strcmp(arg, "--quiet") == 0) {
            line.quiet = true;
            continue;
        }
        if (std::strcmp(arg, "--relative") == 0) {
            line.relative = true;
            continue;
        }
        if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
            // The bound is tested before argv[++i] is read. Whatever comes next is taken as the
            // name, even if it looks like an option: "-o --help" names a file called --help.
            if (i + 1 >= argc)
                return fail(std::string("option ") + arg + " needs a file name");
            if (wantOutput)
                return fail("only one -o is allowed");
            wantOutput = true;
            line.output = argv[++i];
            if (line.output.empty())
                return fail("the file name after -o is empty");
            continue;
        }
        if (std::strcmp(arg, "--sort") == 0) {
            if (i + 1 >= argc)
                return fail("option --sort needs a key: path, title or album");
            // kAsFound stands for "no key yet", which works because no key maps to it. A second
            // --sort is refused even with the same key.
            if (sorted != CommandLine::kAsFound)
                return fail("only one --sort is allowed");
            const char* key = argv[++i];
            if (std::strcmp(key, "path") == 0)
                sorted = CommandLine::kByPath;
            else if (std::strcmp(key, "title") == 0)
                sorted = CommandLine::kByTitle;
            else if (std::strcmp(key, "album") == 0)
                sorted = CommandLine::kByAlbum;
            else
                return fail(std::string("unknown sort key '") + key + "' for --sort (use path, title or album)");
            continue;
        }
        if (std::strcmp(arg, "--format") == 0) {
            if (i + 1 >= argc)
                return fail("option --format needs a format: m3u, extm3u, pls or xspf");
            // An empty format can mean "not given" because the empty word is not among the known
            // ones and is refused below.
            if (!line.format.empty())
                return fail("only one --format is allowed");
            const char* format = argv[++i];
            bool known = false;
            // The comparison is exact, so "M3U" is unknown. A format added here also has to be
            // added to the two messages and to usage_text.
            for (const char* name : {"m3u", "extm3u", "pls", "xspf"})
                known = known || std::strcmp(format, name) == 0;
            if (!known)
                return fail(std::string("unknown format '") + format + "' for --format (use m3u, extm3u, pls or xspf)");
            line.format = format;
            continue;
        }
        if (std::strcmp(arg, "--shuffle") == 0) {
            shuffled = true;
            continue;
        }
        if (std::strcmp(arg, "--unique") == 0) {
            line.unique = true;
            continue;
        }
        return fail(std::string("unknown option ") + arg);
    }
    // Either one would undo the other.
    if (sorted != CommandLine::kAsFound && shuffled)
        return fail("--sort and --shuffle cannot be used together");
    // At most one of the two is set by now, so neither choice can hide the other.
    line.order = shuffled ? CommandLine::kShuffled : sorted;
    if (line.order != CommandLine::kAsFound && !wantOutput)
        return fail(std::string(shuffled ? "--shuffle" : "--sort") + " needs -o FILE; in the window the Playlist menu orders the list");
    if (line.unique && !wantOutput)
        return fail("--unique needs -o FILE; in the window Playlist > Remove Duplicates does the same");
    const bool integration = line.mode == CommandLine::kInstall || line.mode == CommandLine::kUninstall;
    if (line.quiet && !integration)
        return fail("--quiet goes with --install-integration and --uninstall-integration");
    // Testing wantOutput covers the ordering options and --unique as well: without -o they were
    // refused above, and with it they are caught here. A --format without -o falls to its own
    // check below.
    if (integration && (wantOutput || !line.paths.empty() || line.relative))
        return fail("--install-integration and --uninstall-integration take no paths and no other options");
    if (!line.program.empty() && line.mode != CommandLine::kInstall)
        return fail("--program goes with --install-integration");
    if (!line.format.empty() && !wantOutput)
        return fail("--format goes with -o FILE or -o -");
    // Standard output has no folder that paths could be made relative to, so "-" is refused along
    // with a missing -o.
    if (line.relative && (!wantOutput || line.output == "-"))
        return fail("--relative goes with -o FILE: paths are made relative to the playlist's folder");
    if (wantOutput && line.paths.empty())
        return fail("-o needs at least one PATH to take songs from");
    // Overwriting the mode loses nothing: -o together with either integration option was refused
    // above, so only kWindow can be replaced here.
    if (wantOutput)
        line.mode = CommandLine::kWrite;
    return line;
}

// Returns one string literal joined from the pieces, so the caller must not free it. The option
// names, sort keys and formats are spelled out by hand and have to be kept in step with
// parse_command_line.
const char* usage_text()
{
    return "Usage: tunestrand [PATH...]\n"
           "       tunestrand -o FILE [--format FORMAT] [--unique] [--sort path|title|album | --shuffle]\n"
           "                  [--relative] PATH...\n"
           "       tunestrand --install-integration [--program PATH] [--quiet]\n"
           "       tunestrand --uninstall-integration [--quiet]\n"
           "\n"
           "Lists every audio file in the given files and folders (folders are searched\n"
           "through all their levels) in a window, where the list can be rearranged, saved\n"
           "as an M3U playlist or played.\n"
           "\n"
           "  -o FILE      write the playlist to FILE without opening a window;\n"
           "               -o - writes it to standard output\n"
           "  --unique     with -o: each song once, where its first line stood\n"
           "               (before any --sort or --shuffle)\n"
           "  --sort path  with -o: sort the songs by their whole paths\n"
           "  --sort title with -o: sort the songs by their file names\n"
           "  --sort album with -o: sort the songs by album artist, album, disc and track,\n"
           "               from their tags; songs without them by path, numbers as numbers\n"
           "  --format FORMAT\n"
           "               with -o: write m3u (plain paths), extm3u (with titles and\n"
           "               lengths, UTF-8), pls or xspf; by default FILE's extension\n"
           "               decides (.m3u8, .pls, .xspf; anything else is m3u), and\n"
           "               -o - writes m3u\n"
           "  --shuffle    with -o: put the songs in a random order\n"
           "  --relative   with -o FILE: write each path relative to FILE's folder\n"
           "               (absolute when the song is on another file system)\n"
           "  --install-integration [--program PATH]\n"
           "               add Tunestrand to this user's desktop and file managers\n"
           "  --uninstall-integration\n"
           "               take out again what --install-integration added\n"
           "  --quiet      with either: list nothing of what was done, only errors\n"
           "  --help       show this text\n"
           "  --version    show the version\n";
}

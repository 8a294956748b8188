// Reading the tunestrand program's arguments.
#include "CommandLine.h"

#include <cstring>

CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine line;
    bool wantOutput = false;
    auto fail = [&line](std::string error) {
        line.mode = CommandLine::kError;
        line.error = std::move(error);
        return line;
    };

    bool optionsOver = false;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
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
            line.mode = arg[2] == 'i' ? CommandLine::kInstall : CommandLine::kUninstall;
            continue;
        }
        if (std::strcmp(arg, "--program") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return fail("option --program needs the program's path");
            line.program = argv[++i];
            continue;
        }
        if (std::strcmp(arg, "--relative") == 0) {
            line.relative = true;
            continue;
        }
        if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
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
        return fail(std::string("unknown option ") + arg);
    }
    const bool integration = line.mode == CommandLine::kInstall || line.mode == CommandLine::kUninstall;
    if (integration && (wantOutput || !line.paths.empty() || line.relative))
        return fail("--install-integration and --uninstall-integration take no paths and no other options");
    if (!line.program.empty() && line.mode != CommandLine::kInstall)
        return fail("--program goes with --install-integration");
    if (line.relative && (!wantOutput || line.output == "-"))
        return fail("--relative goes with -o FILE: paths are made relative to the playlist's folder");
    if (wantOutput && line.paths.empty())
        return fail("-o needs at least one PATH to take songs from");
    if (wantOutput)
        line.mode = CommandLine::kWrite;
    return line;
}

const char* usage_text()
{
    return "Usage: tunestrand [PATH...]\n"
           "       tunestrand -o FILE [--relative] PATH...\n"
           "       tunestrand --install-integration [--program PATH] | --uninstall-integration\n"
           "\n"
           "Lists every audio file in the given files and folders (folders are searched\n"
           "through all their levels) in a window, where the list can be rearranged, saved\n"
           "as an M3U playlist or played.\n"
           "\n"
           "  -o FILE      write the playlist to FILE without opening a window;\n"
           "               -o - writes it to standard output\n"
           "  --relative   with -o FILE: write each path relative to FILE's folder\n"
           "               (absolute when the song is on another file system)\n"
           "  --install-integration [--program PATH]\n"
           "               add Tunestrand to this user's desktop and file managers\n"
           "  --uninstall-integration\n"
           "               take out again what --install-integration added\n"
           "  --help       show this text\n"
           "  --version    show the version\n";
}

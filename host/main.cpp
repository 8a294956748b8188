// The tunestrand program: opens the main window on the files and folders it is given, or
// writes their playlist without a window (-o).
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AddOnImage.h"
#include "CommandLine.h"
#include "Commands.h"
#include "IntegrationImage.h"
#include "Display.h"
#include "AppDefs.h"
#include "Message.h"
#include "OS.h"
#include "WindowImage.h"

namespace {

// Every argument becomes a ref, in order, even one that names nothing (it adds nothing);
// the user is told which ones could not be found. False when any was missing.
bool add_refs(const std::vector<std::string>& paths, BMessage* refs)
{
    bool allThere = true;
    for (const std::string& path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            std::fprintf(stderr, "tunestrand: %s: %s\n", path.c_str(), std::strerror(errno));
            allThere = false;
        }
        entry_ref ref;
        if (get_ref_for_path(path.c_str(), &ref) == B_OK)
            refs->AddRef("refs", &ref);
    }
    return allThere;
}

// Whether each of the standard descriptors was open at start. A closed one is opened on
// /dev/null, so that no file the program opens can take its number and receive what is
// meant for it.
struct StandardFiles {
    bool open[3];
};

StandardFiles fill_standard_files()
{
    StandardFiles files;
    for (int fd = 0; fd < 3; fd++) {
        files.open[fd] = fcntl(fd, F_GETFD) != -1;
        if (!files.open[fd]) {
            const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                dup2(null, fd);
                close(null);
            }
        }
    }
    return files;
}

// The window's list command that puts the songs in the asked order.
uint32 order_command(CommandLine::Order order)
{
    switch (order) {
        case CommandLine::kByPath:
            return kSortByPath;
        case CommandLine::kByTitle:
            return kSortByTitle;
        case CommandLine::kByAlbum:
            return kSortInAlbumOrder;
        case CommandLine::kShuffled:
            return kRandomize;
        case CommandLine::kAsFound:
            break;
    }
    return 0;
}

// Each song the playlist could not hold is named; the run then fails, the rest written.
void name_left_out(void* count, const char* printablePath)
{
    std::fprintf(stderr, "tunestrand: %s: left out: a name with a line break in it cannot be a playlist line\n",
        printablePath);
    ++*static_cast<int*>(count);
}

int write_mode(const AddOnImage& addOn, const CommandLine& line, const BMessage& refs, bool allThere,
    const StandardFiles& files)
{
    const bool toStandardOutput = line.output == "-";
    if (toStandardOutput && !files.open[STDOUT_FILENO]) {
        std::fputs("tunestrand: cannot write the playlist: standard output is closed\n", stderr);
        return 1;
    }
    if (!toStandardOutput && line.output.back() == '/') {
        std::fprintf(stderr, "tunestrand: cannot write %s: it names a folder, not a file\n", line.output.c_str());
        return 1;
    }
    // A reader that stops early (head) closes the pipe: that ends the output, quietly.
    if (toStandardOutput)
        std::signal(SIGPIPE, SIG_IGN);
    int leftOut = 0;
    int32 unread = 0;
    char why[1024] = "";
    status_t status = addOn.WritePlaylist()(&refs, order_command(line.order),
        toStandardOutput ? nullptr : line.output.c_str(), name_left_out, &leftOut, &unread, why, sizeof(why));
    if (status == B_BUSTED_PIPE && toStandardOutput)
        return 141;
    // A target that holds music is a mistake in the command (the shell's g/*.mp3 made the
    // first song the target), as a wrong option is.
    if (status != B_OK && why[0] != '\0') {
        std::fprintf(stderr, "tunestrand: cannot write %s: it %s\n", line.output.c_str(), why);
        return status == B_NOT_ALLOWED ? 2 : 1;
    }
    if (status != B_OK) {
        std::fprintf(stderr, "tunestrand: cannot write %s: %s\n", toStandardOutput ? "standard output" : line.output.c_str(),
            strerror_status(status));
        return 1;
    }
    return allThere && leftOut == 0 && unread == 0 ? 0 : 1;
}

bool set_in_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

int window_mode(const AddOnImage& addOn, const BMessage& refs, const char* programName)
{
    // Without a display Qt gives up by aborting the process; say so plainly instead. A
    // platform named in QT_QPA_PLATFORM (offscreen, linuxfb...) may need none, so Qt decides.
    const bool platformChosen = set_in_environment("QT_QPA_PLATFORM");
    if (!platformChosen && !set_in_environment("DISPLAY") && !set_in_environment("WAYLAND_DISPLAY")) {
        std::fputs("tunestrand: cannot open the window: no display (DISPLAY is not set);"
                   " -o FILE writes the playlist without one\n", stderr);
        return 1;
    }
    // Only now is Qt loaded, with the image that holds the window.
    std::string error;
    auto runWindow = reinterpret_cast<run_window_function>(image_entry(kWindowImageName, "run_window", &error));
    if (runWindow == nullptr) {
        std::fprintf(stderr, "tunestrand: %s\n", error.c_str());
        return 1;
    }
    return runWindow(addOn.ProcessRefs(), &refs, programName);
}

int integration_mode(const CommandLine& line)
{
    std::string error;
    std::vector<std::string> report;
    // Only now are GLib and GIO loaded, with the image that writes the desktop's files.
    auto change = reinterpret_cast<change_integration_function>(image_entry(kIntegrationImageName, "change_integration", &error));
    if (change == nullptr) {
        std::fprintf(stderr, "tunestrand: %s\n", error.c_str());
        return 1;
    }
    bool done = false;
    if (line.mode == CommandLine::kUninstall) {
        done = change(false, nullptr, &report, &error);
    } else {
        std::string program = line.program.empty() ? program_path() : line.program;
        char folder[PATH_MAX];
        if (!program.empty() && program[0] != '/' && getcwd(folder, sizeof(folder)) != nullptr)
            program = std::string(folder) + "/" + program;
        struct stat info;
        if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(program.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "tunestrand: %s: not an executable file, so the file managers could not start it\n",
                program.c_str());
            return 1;
        }
        done = change(true, &program, &report, &error);
    }
    if (!done) {
        std::fprintf(stderr, "tunestrand: %s\n", error.c_str());
        return 1;
    }
    if (!line.quiet) {
        for (const std::string& said : report)
            std::printf("%s\n", said.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const StandardFiles files = fill_standard_files();
    // Past the file-size limit a write then fails with a status the user is told of, instead
    // of the signal killing the program half way.
    std::signal(SIGXFSZ, SIG_IGN);
    const CommandLine line = parse_command_line(argc, argv);
    switch (line.mode) {
        case CommandLine::kHelp:
            std::fputs(usage_text(), stdout);
            return 0;
        case CommandLine::kVersion:
            std::puts("tunestrand 1.2");
            return 0;
        case CommandLine::kError:
            std::fprintf(stderr, "tunestrand: %s\nTry 'tunestrand --help'.\n", line.error.c_str());
            return 2;
        case CommandLine::kInstall:
        case CommandLine::kUninstall:
            return integration_mode(line);
        case CommandLine::kWindow:
        case CommandLine::kWrite:
            break;
    }

    AddOnImage addOn;
    if (addOn.Load() != B_OK) {
        std::fprintf(stderr, "tunestrand: %s\n", addOn.Error().c_str());
        return 1;
    }
    BMessage refs(B_REFS_RECEIVED);
    const bool allThere = add_refs(line.paths, &refs);
    if (line.relative)
        refs.AddBool("relative", true);
    if (line.unique)
        refs.AddBool("unique", true);
    if (!line.format.empty())
        refs.AddString("format", line.format.c_str());
    if (line.mode == CommandLine::kWrite)
        return write_mode(addOn, line, refs, allThere, files);
    return window_mode(addOn, refs, argv[0]);
}

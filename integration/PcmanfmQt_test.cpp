// The real PCManFM-Qt on a virtual X screen, driven by xdotool as a user drives it: a folder and
// a song selected together, the context menu opened from the keyboard, and our action chosen
// in it runs the program on both.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "ProgramRun.h"
#include "TestSupport.h"
#include "VirtualScreen.h"

namespace {

using namespace ts_test;

// A shell command run in a process group of its own, ended with the whole group.
class Started {
public:
    explicit Started(const std::string& command)
    {
        fPid = fork();
        if (fPid == 0) {
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (fPid > 0)
            setpgid(fPid, fPid);
    }
    ~Started()
    {
        if (fPid <= 0)
            return;
        kill(-fPid, SIGTERM);
        waitpid(fPid, nullptr, 0);
    }

private:
    pid_t fPid = -1;
};

bool installed(const char* program)
{
    gchar* found = g_find_program_in_path(program);
    g_free(found);
    return found != nullptr;
}

TEST(PcmanfmQt, OffersTheActionForAFolderTogetherWithASong)
{
    for (const char* needed : {"pcmanfm-qt", "xdotool", "dbus-run-session", "import", "convert"}) {
        if (!installed(needed))
            GTEST_SKIP() << needed << " is not installed (scripts/deps --test installs it)";
    }
    Watchdog watchdog{std::chrono::seconds(110)};
    TempDir dir;
    VirtualScreen screen;
    ASSERT_FALSE(screen.Name().empty()) << "no virtual X screen";
    for (const char* folder : {"home", "run", "settings", "music", "music/album"})
        make_folder(dir / folder);
    chmod((dir / "run").c_str(), 0700);
    make_file(dir / "music/song.mp3", "audio/mpeg");
    make_file(dir / "music/album/track.mp3", "audio/mpeg");
    // Stands in for the program the action starts: keeps its arguments, then lists their songs
    // as the window would, through the program itself.
    const std::string recorder = dir / "recorder";
    make_file(recorder, nullptr,
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + quoted(dir / "arguments.new") + "\n"
        + quoted(TUNESTRAND_PROGRAM) + " -o " + quoted(dir / "playlist.m3u") + " -- \"$@\"\n"
        "mv " + quoted(dir / "arguments.new") + " " + quoted(dir / "arguments") + "\n");
    chmod(recorder.c_str(), 0755);
    const std::string user = "HOME=" + quoted(dir / "home") + " XDG_RUNTIME_DIR=" + quoted(dir / "run") + " DISPLAY=" + screen.Name();
    RunResult install = run_shell("env -u XDG_DATA_HOME -u XDG_CONFIG_HOME " + user + " $TS --install-integration --quiet --program "
            + quoted(recorder),
        dir.Path(), dir / "settings");
    ASSERT_EQ(install.status, 0) << install.err;

    // A fresh user's PCManFM-Qt, on a session bus of its own, showing the music folder.
    Started fileManager("cd " + quoted(dir.Path()) + " && exec env -i PATH=\"$PATH\" " + user
        + " LSAN_OPTIONS=\"$LSAN_OPTIONS\" ASAN_OPTIONS=\"$ASAN_OPTIONS\" dbus-run-session pcmanfm-qt "
        + quoted(dir / "music") + " >/dev/null 2>&1");
    auto x = [&](const std::string& command) {
        return run_shell("DISPLAY=" + screen.Name() + " " + command, dir.Path(), dir / "settings");
    };
    RunResult window = x("timeout 80 xdotool search --sync --onlyvisible --name '^music$' | head -n 1");
    ASSERT_EQ(window.status, 0) << window.err;
    const std::string id = window.out.substr(0, window.out.find('\n'));
    ASSERT_FALSE(id.empty()) << "PCManFM-Qt showed no window";

    // Select All until the view shows a selection (the folder is read after the window shows),
    // in Qt's colour for the selected items.
    const std::string selected = "import -window " + id + " png:- | convert - -fuzz 4% -fill black +opaque 'srgb(48,140,198)'"
        " -fill white -opaque 'srgb(48,140,198)' -format '%[fx:mean*w*h]' info:";
    ASSERT_TRUE(eventually([&] {
        x("xdotool windowfocus --sync " + id + " key --clearmodifiers ctrl+a");
        return std::atof(x(selected).out.c_str()) > 100;
    }, std::chrono::seconds(60))) << "the folder's two entries were never shown selected";

    // The menu of the selection, from the keyboard: Open, Open With..., Cut, Copy, Delete,
    // Rename, then the file manager's actions, ours the only one.
    x("xdotool key --clearmodifiers Menu Down Down Down Down Down Down Down Return");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(dir / "arguments"); }, std::chrono::seconds(60)))
        << "choosing the action ran nothing";
    EXPECT_EQ(read_file(dir / "arguments"), dir / "music/album\n" + dir / "music/song.mp3\n");
    EXPECT_EQ(read_file(dir / "playlist.m3u"),
        real_path(dir / "music/album/track.mp3") + "\n" + real_path(dir / "music/song.mp3") + "\n");
}

} // namespace

// A desktop of the test's own for handing playlists to a player: a folder of applications
// holding a stand-in player that records its arguments, made the default for M3U playlists,
// found through the XDG folders as the desktop's own tools find them.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "TestFiles.h"
#include "TestSupport.h"

extern char** environ;

namespace ts_test {

enum class Player {
    kRecording,     // the stand-in, default for "audio/x-mpegurl"
    kNone,          // no application opens playlists
    kCannotStart,   // the stand-in, but GIO's launcher cannot be run
    kUnclaimed,     // the stand-in, claiming no type: only a default the user sets finds it
    kLateReader,    // a player that reads its playlist a second after it starts, into read-PID
    kSongsOnly,     // the stand-in, claiming songs ("audio/mpeg") but not playlists
};

// GIO reads the desktop's folders and finds its launcher once per process. So the first
// desktop of a process is set up in it, and a test that needs one in a process that already
// has one runs again in a new process of this test program (its outcome reported here).
// True when the test is to go on in this process.
inline bool use_desktop(const std::string& folder, Player player, ScopedEnvironment& environment)
{
    static bool installed = false;
    if (installed) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string program = "/proc/self/exe";
        std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        char* argv[] = {program.data(), filter.data(), nullptr};
        pid_t child = -1;
        fflush(nullptr);
        EXPECT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed in its own process (above)";
        return false;
    }
    installed = true;

    make_folder(folder);
    make_folder(folder + "/data");
    make_folder(folder + "/data/applications");
    make_folder(folder + "/config-dirs");
    // The system's MIME database, so that files without a stored type are typed as on a desktop;
    // its applications stay out.
    make_link("/usr/share/mime", folder + "/data/mime");
    if (player == Player::kLateReader) {
        const std::string script = folder + "/late-player";
        std::ofstream(script) << "#!/bin/sh\nsleep 1\ncat \"$1\" >\"" << folder << "/.read-$$\" && mv \"" << folder
                              << "/.read-$$\" \"" << folder << "/read-$$\"\n";
        chmod(script.c_str(), 0755);
        std::ofstream(folder + "/data/applications/ts-player.desktop")
            << "[Desktop Entry]\nType=Application\nName=Late player\nExec=\"" << script << "\" %f\n"
            << "MimeType=audio/x-mpegurl;\nNoDisplay=true\n";
    } else if (player != Player::kNone) {
        std::ofstream(folder + "/data/applications/ts-player.desktop")
            << "[Desktop Entry]\nType=Application\nName=Stand-in player\nExec=\"" TS_RECORDER "\" --player %F\n"
            << (player == Player::kUnclaimed ? ""
                   : player == Player::kSongsOnly ? "MimeType=audio/mpeg;\n"
                                                  : "MimeType=audio/x-mpegurl;\n")
            << "NoDisplay=true\n";
    }
    if (player == Player::kSongsOnly)
        std::ofstream(folder + "/data/applications/mimeinfo.cache") << "[MIME Cache]\naudio/mpeg=ts-player.desktop;\n";
    if (player != Player::kNone && player != Player::kUnclaimed && player != Player::kSongsOnly) {
        std::ofstream(folder + "/data/applications/mimeinfo.cache")
            << "[MIME Cache]\naudio/x-mpegurl=ts-player.desktop;\n";
        std::ofstream(folder + "/config-dirs/mimeapps.list")
            << "[Default Applications]\naudio/x-mpegurl=ts-player.desktop\n";
    }
    environment.Set("XDG_DATA_DIRS", (folder + "/data").c_str());
    environment.Set("XDG_DATA_HOME", (folder + "/data-home").c_str());
    environment.Set("XDG_CONFIG_DIRS", (folder + "/config-dirs").c_str());
    environment.Set("XDG_CURRENT_DESKTOP", nullptr);
    // No session bus: GIO would otherwise announce the launch on the developer's own.
    environment.Set("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").c_str());
    environment.Set("TS_RECORDER_OUT", (folder + "/record").c_str());
    if (player == Player::kCannotStart)
        environment.Set("GIO_LAUNCH_DESKTOP", "/nonexistent/launcher");
    return true;
}

// The arguments the stand-in player was started with, once it has written them; none when it
// was not started within the limit.
inline std::optional<std::vector<std::string>> player_arguments(const std::string& folder,
    std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const std::string record = folder + "/record";
    if (!eventually([&] { return access(record.c_str(), F_OK) == 0; }, limit))
        return std::nullopt;
    const std::string data = read_file(record);
    std::vector<std::string> fields;
    for (size_t start = 0, end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(data.substr(start, end - start));
    // The first field is the player's process id.
    if (!fields.empty())
        fields.erase(fields.begin());
    return fields;
}

} // namespace ts_test

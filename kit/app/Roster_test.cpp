// BRoster::Launch starting a real stand-in application through the desktop's default
// applications, found in fixture XDG folders. GIO reads those folders once per process, so
// every launch runs in a child process that sets them up first.
#include "Roster.h"

#include <fcntl.h>
#include <optional>
#include <vector>

#include "StorageFixture.h"

#ifndef TS_RECORDER
#error "TS_RECORDER must name the stand-in application"
#endif

namespace {

// Each test writes desktop entries and default applications into the fixture's folders, launches
// from a forked child and compares what Launch returned with what the recorder wrote. AddApp and
// SetDefault have to come before LaunchInChild, since the child finds only what is on disk by
// then. The status and team come back through a pipe, the arguments through the record file that
// Recorded waits for. The argument checks at the end need no folders and call Launch directly.
class RosterTest : public ts_test::StorageFixture {
protected:
    void SetUp() override
    {
        StorageFixture::SetUp();
        // The folders data-home, config-dirs and home stay empty: the child is pointed at them so
        // that no real entry or default of the user is found.
        for (const char* folder : {"data", "data/applications", "data-home", "config", "config-dirs", "home"})
            MakeFolder(folder);
    }

    // A desktop entry whose program is the recorder, with marker as its first argument, and
    // its line in the index of types that the desktop's tools keep beside the entries.
    void AddApp(const std::string& id, const std::string& type, const std::string& marker,
        const std::string& program = TS_RECORDER)
    {
        // The quotes keep a program path with spaces in one piece. %F becomes one argument for
        // each file, so the marker is argument 1 and the paths start at 2.
        MakeFile("data/applications/" + id,
            "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=\"" + program + "\" " + marker
                + " %F\nMimeType=" + type + ";\nNoDisplay=true\n");
        // The index grows with each call and is written whole again, so a second application keeps
        // the first one's line. Each test gives a type to one application only.
        fIndex += type + "=" + id + ";\n";
        MakeFile("data/applications/mimeinfo.cache", "[MIME Cache]\n" + fIndex);
    }

    void SetDefault(const std::string& type, const std::string& id)
    {
        fDefaults += type + "=" + id + "\n";
        MakeFile("config/mimeapps.list", "[Default Applications]\n" + fDefaults);
    }

    // Crosses the pipe as raw bytes, so it must hold plain values only, no strings or pointers.
    // The initial values mean failure: a read that brings nothing cannot pass for a launch.
    struct Outcome {
        status_t status = B_ERROR;
        team_id team = -1;
    };

    // Launches in a child process whose desktop folders are the fixture's alone.
    Outcome LaunchInChild(const char* type, const std::vector<std::string>& args,
        const char* launchWrapper = nullptr)
    {
        ts_test::Watchdog watchdog;
        int channel[2];
        // Close-on-exec keeps the write end out of the launched application, which may outlive the
        // child and would otherwise hold off the end of file.
        EXPECT_EQ(pipe2(channel, O_CLOEXEC), 0);
        // Output still buffered would be copied by the fork and could be printed twice.
        fflush(nullptr);
        pid_t child = ts_test::fork_when_quiet();
        if (child == 0) {
            close(channel[0]);
            setenv("XDG_DATA_DIRS", At("data").c_str(), 1);
            setenv("XDG_DATA_HOME", At("data-home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", At("config").c_str(), 1);
            setenv("XDG_CONFIG_DIRS", At("config-dirs").c_str(), 1);
            setenv("HOME", At("home").c_str(), 1);
            // With a desktop named, GIO would also look for that desktop's own mimeapps.list.
            unsetenv("XDG_CURRENT_DESKTOP");
            // No session bus: GIO would otherwise announce the launch on the developer's own.
            setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + At("no-bus")).c_str(), 1);
            // The launched application inherits this and so knows where to write.
            setenv("TS_RECORDER_OUT", At("record").c_str(), 1);
            if (launchWrapper)
                setenv("GIO_LAUNCH_DESKTOP", launchWrapper, 1);
            // The pointers lead into args, which outlives the call; the count is passed along, so
            // no null ends the array.
            std::vector<const char*> argv;
            for (const auto& arg : args)
                argv.push_back(arg.c_str());
            Outcome outcome;
            outcome.status = be_roster->Launch(type, static_cast<int>(argv.size()), argv.data(), &outcome.team);
            bool sent = write(channel[1], &outcome, sizeof(outcome)) == sizeof(outcome);
            // Not exit or return: the child is a copy of the test process and must not run its
            // exit handlers or the fixture's teardown.
            _exit(sent ? 0 : 1);
        }
        // With this copy open, read would wait forever on a child that died before writing.
        close(channel[1]);
        Outcome outcome;
        EXPECT_EQ(read(channel[0], &outcome, sizeof(outcome)), static_cast<ssize_t>(sizeof(outcome)));
        close(channel[0]);
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return outcome;
    }

    // What the recorder wrote: its process id, then its arguments.
    std::optional<std::vector<std::string>> Recorded()
    {
        std::string path = At("record");
        // The recorder renames a finished file into place, so once the name exists the contents
        // are complete.
        if (!ts_test::eventually([&] { return access(path.c_str(), F_OK) == 0; }, std::chrono::seconds(10)))
            return std::nullopt;
        std::string data = ReadAll(path);
        std::vector<std::string> fields;
        // Each field ends in a NUL: "812\0--player\0/a\0" gives "812", "--player" and "/a". An
        // empty argument would still count as a field.
        for (size_t start = 0, end; (end = data.find('\0', start)) != std::string::npos; start = end + 1)
            fields.push_back(data.substr(start, end - start));
        return fields;
    }

    std::string fDefaults;
    std::string fIndex;
};

TEST_F(RosterTest, EachPathArrivesAsOneArgumentByteForByte)
{
    AddApp("ts-player.desktop", "audio/x-mpegurl", "--player");
    SetDefault("audio/x-mpegurl", "ts-player.desktop");
    MakeFolder("-dash folder");
    // Bytes that are not valid UTF-8, spaces, quotes and shell syntax in one name; a leading dash
    // in the folder's.
    std::string tricky = At("-dash folder/list \xff\xfe 'quoted' \"double\" $(touch pwned) `id` ; | & *.m3u");
    MakeFile("-dash folder/list \xff\xfe 'quoted' \"double\" $(touch pwned) `id` ; | & *.m3u", "");
    Outcome outcome = LaunchInChild("audio/x-mpegurl", {tricky});
    ASSERT_EQ(outcome.status, B_OK);
    auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    // Process id, marker and path: a path split at its spaces would give more.
    ASSERT_EQ(recorded->size(), 3u);
    EXPECT_EQ((*recorded)[1], "--player");
    EXPECT_EQ((*recorded)[2], tricky);
    EXPECT_EQ(outcome.team, std::stoi((*recorded)[0]));
    // A shell that had read the name would have run touch and left this file.
    EXPECT_NE(access("pwned", F_OK), 0);
    EXPECT_NE(access(At("-dash folder/pwned").c_str(), F_OK), 0);
}

TEST_F(RosterTest, ARelativePathArrivesAbsoluteSoItCannotPassForAnOption)
{
    AddApp("ts-player.desktop", "audio/x-mpegurl", "--player");
    SetDefault("audio/x-mpegurl", "ts-player.desktop");
    char cwd[PATH_MAX];
    ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(LaunchInChild("audio/x-mpegurl", {"-rf"}).status, B_OK);
    auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->size(), 3u);
    // The child inherits this process's working folder, so the path is completed from it. No file
    // named -rf is needed.
    EXPECT_EQ((*recorded)[2], std::string(cwd) + "/-rf");
}

TEST_F(RosterTest, PlaylistsGoToTheM3uPlayerNotToTheTextEditor)
{
    AddApp("ts-player.desktop", "audio/x-mpegurl", "--player");
    AddApp("ts-editor.desktop", "text/plain", "--editor");
    SetDefault("audio/x-mpegurl", "ts-player.desktop");
    SetDefault("text/plain", "ts-editor.desktop");
    std::string list = MakeFile("list.m3u", "");
    // No entry names text/x-playlist itself, so the player can only be found through
    // audio/x-mpegurl.
    ASSERT_EQ(LaunchInChild("text/x-playlist", {list}).status, B_OK);
    auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->size(), 3u);
    EXPECT_EQ((*recorded)[1], "--player");
    EXPECT_EQ((*recorded)[2], list);
}

TEST_F(RosterTest, AnApplicationMadeForPlaylistsComesBeforeTheFallback)
{
    AddApp("ts-player.desktop", "audio/x-mpegurl", "--player");
    AddApp("ts-lister.desktop", "text/x-playlist", "--lister");
    SetDefault("audio/x-mpegurl", "ts-player.desktop");
    SetDefault("text/x-playlist", "ts-lister.desktop");
    ASSERT_EQ(LaunchInChild("text/x-playlist", {MakeFile("list.m3u", "")}).status, B_OK);
    auto recorded = Recorded();
    ASSERT_TRUE(recorded);
    // Guards the index below; only the marker matters here.
    ASSERT_GE(recorded->size(), 2u);
    EXPECT_EQ((*recorded)[1], "--lister");
}

TEST_F(RosterTest, NoPreferredApplication)
{
    // Only an editor, reached through "text/plain": playing must not open it.
    AddApp("ts-editor.desktop", "text/plain", "--editor");
    SetDefault("text/plain", "ts-editor.desktop");
    std::string list = MakeFile("list.m3u", "");
    EXPECT_EQ(LaunchInChild("text/x-playlist", {list}).status, B_LAUNCH_FAILED_NO_PREFERRED_APP);
    EXPECT_EQ(LaunchInChild("audio/x-nothing-knows-this", {list}).status, B_LAUNCH_FAILED_NO_PREFERRED_APP);
    // Checked at once, as Recorded would spend its ten seconds waiting for a file that must not
    // come.
    EXPECT_NE(access(At("record").c_str(), F_OK), 0);
}

TEST_F(RosterTest, AProgramThatCannotStartIsALaunchFailure)
{
    AddApp("ts-player.desktop", "audio/x-mpegurl", "--player");
    SetDefault("audio/x-mpegurl", "ts-player.desktop");
    // GIO starts applications through a small launcher of its own; when that cannot be run,
    // nothing starts.
    Outcome outcome = LaunchInChild("audio/x-mpegurl", {MakeFile("list.m3u", "")}, "/nonexistent/launcher");
    EXPECT_EQ(outcome.status, B_LAUNCH_FAILED);
    EXPECT_EQ(outcome.team, -1);
    EXPECT_NE(access(At("record").c_str(), F_OK), 0);
}

TEST(RosterArgumentsTest, BadValuesAreRefusedBeforeAnythingStarts)
{
    const char* one[] = {"/tmp/x.m3u"};
    const char* withNull[] = {"/tmp/x.m3u", nullptr};
    const char* withEmpty[] = {""};
    struct Case {
        const char* type;
        int argc;
        const char* const* args;
    } cases[] = {
        {nullptr, 1, one},
        {"", 1, one},
        {"audio/x-mpegurl", -1, one},
        {"audio/x-mpegurl", 1, nullptr},
        {"audio/x-mpegurl", 2, withNull},
        {"audio/x-mpegurl", 1, withEmpty},
    };
    for (const auto& c : cases) {
        // Any value but -1, so that finding -1 afterwards shows Launch set it even when it
        // refused.
        team_id team = 12345;
        EXPECT_EQ(be_roster->Launch(c.type, c.argc, c.args, &team), B_BAD_VALUE) << (c.type ? c.type : "null");
        EXPECT_EQ(team, -1);
    }
}

} // namespace

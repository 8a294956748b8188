// The program ends when its last window has gone, not when the main window's thread ends: run
// on Qt's offscreen platform with a stand-in add-on image whose windows open and close on
// command (ProgramWindows_test_addon.cpp), laid out beside a copy of the real program where the
// program looks for its image.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"
#include "TestSupport.h"


namespace {

using namespace ts_test;
using Clock = std::chrono::steady_clock;

// The program with its standard input and output on pipes: killed at the end if it is still
// running, so that a failed check leaves nothing behind.
class Program {
public:
    Program(const std::string& path, const std::string& folder)
    {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        ChildEnvironment environment(
            {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + folder, "XDG_CONFIG_HOME=" + folder + "/settings"},
            {"DISPLAY"});
        std::string program = path;
        char* argv[] = {program.data(), nullptr};
        std::string errors = folder + "/stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (int fd : {in[0], in[1], out[0], out[1]})
            posix_spawn_file_actions_addclose(&actions, fd);
        if (posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv, environment.Pointers()) != 0)
            fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        fIn = in[1];
        fOut = out[0];
    }
    ~Program()
    {
        if (fIn >= 0)
            close(fIn);
        if (fOut >= 0)
            close(fOut);
        if (fPid > 0 && waitpid(fPid, nullptr, WNOHANG) == 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return fPid > 0; }
    void Send(const std::string& command)
    {
        std::string line = command + "\n";
        ASSERT_EQ(write(fIn, line.data(), line.size()), ssize_t(line.size())) << command;
    }
    // The next line the program reports; empty once its output has ended or the limit passed.
    std::string NextLine(std::chrono::seconds limit = std::chrono::seconds(30))
    {
        const auto until = Clock::now() + limit;
        for (;;) {
            size_t end = fPending.find('\n');
            if (end != std::string::npos) {
                std::string line = fPending.substr(0, end);
                fPending.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd ready{fOut, POLLIN, 0};
            if (left <= 0 || poll(&ready, 1, int(left)) <= 0)
                return std::string();
            char buffer[256];
            ssize_t got = read(fOut, buffer, sizeof(buffer));
            if (got <= 0)
                return std::string();
            fPending.append(buffer, size_t(got));
        }
    }
    // The exit status once the program has ended, or -1.
    int Wait()
    {
        int status = 0;
        pid_t pid = fPid;
        fPid = -1;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

private:
    pid_t fPid = -1;
    int fIn = -1;
    int fOut = -1;
    std::string fPending;
};

struct Step {
    std::string command;   // empty: only wait for what follows
    std::vector<std::string> reports;
};

struct Case {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// After the last step the program must end by itself, with status 0, and report nothing more.
const Case kCases[] = {
    {"SecondWindowClosedFirst",
        {
            {"open prefs main", {"shown prefs"}},
            {"close prefs", {"gone prefs"}},
            {"ping main", {"pong main"}},
            {"close main", {"gone main", "returned"}},
        }},
    {"MainWindowClosedFirst",
        {
            {"open prefs main", {"shown prefs"}},
            // process_refs has returned: the program lives on for the window left.
            {"close main", {"gone main", "returned"}},
            {"ping prefs", {"pong prefs"}},
            // A window opened from a window's thread once the main window has gone counts too.
            {"open about prefs", {"shown about"}},
            {"close prefs", {"gone prefs"}},
            {"ping about", {"pong about"}},
            {"close about", {"gone about"}},
        }},
};

class ProgramWindows : public ::testing::TestWithParam<Case> {};

TEST_P(ProgramWindows, TheProgramEndsWhenItsLastWindowHasGone)
{
    Watchdog watchdog(std::chrono::seconds(90));
    TempDir dir;
    make_folder(dir / "settings");
    make_folder(dir / "bin");
    make_folder(dir / "addon");
    // A copy of the real program, which finds its images beside itself in ../addon.
    std::filesystem::copy_file(TUNESTRAND_PROGRAM, dir / "bin/tunestrand");
    std::filesystem::copy_file(TEST_ADDON, dir / "addon/libtunestrand-addon.so");
    std::filesystem::copy_file(WINDOW_IMAGE, dir / "addon/libtunestrand-window.so");

    Program program(dir / "bin/tunestrand", dir.Path());
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.NextLine(), "shown main") << read_file(dir / "stderr");
    for (const Step& step : GetParam().steps) {
        if (!step.command.empty())
            program.Send(step.command);
        for (const std::string& report : step.reports)
            ASSERT_EQ(program.NextLine(), report) << "after " << step.command << "\n" << read_file(dir / "stderr");
    }
    EXPECT_EQ(program.NextLine(), "") << "nothing more before the program ends";
    EXPECT_EQ(program.Wait(), 0) << read_file(dir / "stderr");
}

INSTANTIATE_TEST_SUITE_P(Windows, ProgramWindows, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace

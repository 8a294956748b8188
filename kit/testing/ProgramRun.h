// Runs the built tunestrand program for the tests, through /bin/sh so that pipes and setpriv
// can be part of the command, and collects its output and exit status.
#pragma once

#include <string>
#include <vector>

#include <sys/wait.h>

#include "TestFiles.h"

namespace ts_test {

// One shell word, quoted so that any bytes pass unchanged.
inline std::string quoted(const std::string& word)
{
    std::string out = "'";
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

struct RunResult {
    int status = -1;   // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `shell` (which may name the program as $TS) in folder, with the test's settings
// folder and no display at all unless the command sets one.
inline RunResult run_shell(const std::string& shell, const std::string& folder, const std::string& settings)
{
    const std::string outPath = folder + "/.run-out";
    const std::string errPath = folder + "/.run-err";
    const std::string command = "cd " + quoted(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
        + " XDG_CONFIG_HOME=" + quoted(settings) + " TS=" + quoted(TUNESTRAND_PROGRAM) + " /bin/sh -c "
        + quoted(shell) + " >" + quoted(outPath) + " 2>" + quoted(errPath);
    RunResult result;
    int raw = std::system(command.c_str());
    if (raw != -1 && WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    result.out = read_file(outPath);
    result.err = read_file(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}

} // namespace ts_test

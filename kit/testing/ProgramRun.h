// Runs the built tunestrand program for the tests, through /bin/sh so that pipes and setpriv
// can be part of the command, and collects its output and exit status (run_command).
#pragma once

#include <string>
#include <vector>

#include "ChildRun.h"
#include "Escapes.h"

namespace ts_test {

// One shell word, quoted so that any bytes pass unchanged.
inline std::string quoted(const std::string& word)
{
    return kit::shell_word(word);
}

// Runs `shell` (which may name the program as $TS) in folder, with the test's settings
// folder and no display at all unless the command sets one.
inline RunResult run_shell(const std::string& shell, const std::string& folder, const std::string& settings)
{
    return run_command({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                           "XDG_CONFIG_HOME=" + settings, std::string("TS=") + TUNESTRAND_PROGRAM, "/bin/sh", "-c", shell},
        folder);
}

} // namespace ts_test

// Runs a command for the tests, without a shell, in a folder of the test's own, and collects
// what it writes and how it ends: for the real readers (players, parsers) of what we write.
#pragma once

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"

namespace ts_test {

struct RunResult {
    int status = -1;   // the exit status, or -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs args (the first looked up on PATH) in folder; its standard output and error are kept in
// folder while it runs, and removed once read.
inline RunResult run_command(std::vector<std::string> args, const std::string& folder)
{
    const std::string out = folder + "/.run-out", err = folder + "/.run-err";
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = -1;
    waitpid(child, &status, 0);
    RunResult run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_file(out);
    run.err = read_file(err);
    unlink(out.c_str());
    unlink(err.c_str());
    return run;
}

} // namespace ts_test

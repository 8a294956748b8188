// Bringing the user's desktop databases (MIME types, applications) up to date after a change.
#include "DesktopDatabases.h"

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

extern "C" char** environ;

namespace integration {

namespace {

// Runs a desktop database tool on folder when the system has it; its absence is no fault.
void refresh(const char* tool, const std::string& folder)
{
    gchar* found = g_find_program_in_path(tool);
    if (found == nullptr)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = found, argument = folder;
    char* argv[] = {path.data(), argument.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    g_free(found);
}

} // namespace

void refresh_databases(const std::string& dataFolder)
{
    struct stat info;
    if (stat((dataFolder + "/mime/packages").c_str(), &info) == 0)
        refresh("update-mime-database", dataFolder + "/mime");
    if (stat((dataFolder + "/applications").c_str(), &info) == 0)
        refresh("update-desktop-database", dataFolder + "/applications");
}

} // namespace integration

// find_directory: the user's folders from the environment, as the desktop finds them.
#include "FindDirectory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Path.h"

namespace {

bool is_absolute(const char* path)
{
    return path && path[0] == '/';
}

// $HOME when it is an absolute path, else the home folder of the account.
status_t home_folder(std::string* home)
{
    const char* fromEnvironment = getenv("HOME");
    if (is_absolute(fromEnvironment)) {
        *home = fromEnvironment;
        return B_OK;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size : 16384);
    struct passwd account;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &account, buffer.data(), buffer.size(), &found) != 0 || !found
        || !is_absolute(found->pw_dir))
        return B_ENTRY_NOT_FOUND;
    *home = found->pw_dir;
    return B_OK;
}

// Makes every missing folder of an absolute path, for the user alone.
status_t make_folders(const std::string& path)
{
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return status_from_errno(errno);
        if (slash == std::string::npos)
            break;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return status_from_errno(errno);
    return S_ISDIR(st.st_mode) ? B_OK : B_NOT_A_DIRECTORY;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, void* /*volume*/)
{
    if (!path)
        return B_BAD_VALUE;
    std::string folder;
    switch (which) {
        case B_USER_DIRECTORY: {
            status_t status = home_folder(&folder);
            if (status != B_OK)
                return status;
            break;
        }
        case B_USER_SETTINGS_DIRECTORY: {
            // A relative XDG_CONFIG_HOME is to be ignored, as the desktop's own lookup does.
            const char* config = getenv("XDG_CONFIG_HOME");
            if (is_absolute(config)) {
                folder = config;
                break;
            }
            status_t status = home_folder(&folder);
            if (status != B_OK)
                return status;
            folder = join_path(std::move(folder), ".config");
            break;
        }
        default:
            return B_BAD_VALUE;
    }
    if (createIt) {
        status_t status = make_folders(folder);
        if (status != B_OK)
            return status;
    }
    return path->SetTo(folder.c_str());
}

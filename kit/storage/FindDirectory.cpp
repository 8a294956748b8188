// find_directory: the user's folders from the environment, as the desktop finds them.
#include "FindDirectory.h"

#include <cerrno>
#include <cstdio>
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

// The folder the environment variable names when it is absolute (a relative one is to be
// ignored, as the desktop's own lookup does), else homeLeaf in the home folder.
status_t xdg_folder(const char* variable, const char* homeLeaf, std::string* folder)
{
    const char* value = getenv(variable);
    if (is_absolute(value)) {
        *folder = value;
        return B_OK;
    }
    status_t status = home_folder(folder);
    if (status != B_OK)
        return status;
    *folder = join_path(std::move(*folder), homeLeaf);
    return B_OK;
}

// One line of user-dirs.dirs, as xdg-user-dirs writes it: NAME="$HOME/sub" or NAME="/abs",
// with backslash escapes inside the quotes. Any other form names no folder.
bool user_dir_line(const std::string& line, const std::string& name, const std::string& home, std::string* folder)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, name.size(), name) != 0)
        return false;
    at = line.find_first_not_of(" \t", at + name.size());
    if (at == std::string::npos || line[at] != '=')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line[at] != '"')
        return false;
    at++;
    std::string value;
    if (line.compare(at, 5, "$HOME") == 0) {
        value = home;
        at += 5;
        if (at < line.size() && line[at] != '/' && line[at] != '"')
            return false;
    } else if (at >= line.size() || line[at] != '/') {
        return false;
    }
    for (; at < line.size() && line[at] != '"'; at++) {
        if (line[at] == '\\' && at + 1 < line.size())
            at++;
        value += line[at];
    }
    if (at >= line.size())
        return false;
    while (value.size() > 1 && value.back() == '/')
        value.pop_back();
    *folder = value;
    return true;
}

// The user's music folder as the desktop's user-dirs.dirs names it (its last valid line),
// else Music in the home folder.
status_t music_folder(std::string* folder)
{
    std::string home;
    status_t status = home_folder(&home);
    if (status != B_OK)
        return status;
    *folder = join_path(home, "Music");
    std::string config;
    if (xdg_folder("XDG_CONFIG_HOME", ".config", &config) != B_OK)
        return B_OK;
    // Read with C's stdio: a stream of the C++ library would bring its locales into every
    // program linked with the kit, and their cost into each one's start.
    FILE* dirs = std::fopen(join_path(config, "user-dirs.dirs").c_str(), "re");
    if (dirs == nullptr)
        return B_OK;
    char* text = nullptr;
    size_t room = 0;
    for (ssize_t length; (length = getline(&text, &room, dirs)) >= 0;) {
        std::string line(text, static_cast<size_t>(length));
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        user_dir_line(line, "XDG_MUSIC_DIR", home, folder);
    }
    std::free(text);
    std::fclose(dirs);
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
    status_t status;
    switch (which) {
        case B_USER_DIRECTORY:
            status = home_folder(&folder);
            break;
        case B_USER_SETTINGS_DIRECTORY:
            status = xdg_folder("XDG_CONFIG_HOME", ".config", &folder);
            break;
        case B_USER_CACHE_DIRECTORY:
            status = xdg_folder("XDG_CACHE_HOME", ".cache", &folder);
            break;
        case B_USER_MUSIC_DIRECTORY:
            status = music_folder(&folder);
            break;
        case B_USER_RUNTIME_DIRECTORY: {
            // Only the session gives one; there is nothing in the home folder to fall back to.
            const char* runtime = getenv("XDG_RUNTIME_DIR");
            status = is_absolute(runtime) ? B_OK : B_ENTRY_NOT_FOUND;
            if (status == B_OK)
                folder = runtime;
            break;
        }
        default:
            return B_BAD_VALUE;
    }
    if (status != B_OK)
        return status;
    if (createIt) {
        status = make_folders(folder);
        if (status != B_OK)
            return status;
    }
    return path->SetTo(folder.c_str());
}

// Fixture files for the application's tests: real files with real user.mime_type attributes,
// folders, links, and a settings folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "TestSupport.h"

namespace ts_test {

// A file with the given bytes and, when type is not null, that type in user.mime_type.
inline void make_file(const std::string& path, const char* type, const std::string& bytes = "x")
{
    std::ofstream(path, std::ios::binary) << bytes;
    if (type == nullptr)
        return;
    if (setxattr(path.c_str(), "user.mime_type", type, std::strlen(type), 0) != 0)
        FAIL() << "cannot set user.mime_type on " << path << ": " << std::strerror(errno)
               << " (the fixture folder's file system must keep user extended attributes)";
}

inline void make_folder(const std::string& path)
{
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path << ": " << std::strerror(errno);
}

inline void make_link(const std::string& target, const std::string& path)
{
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0) << path << ": " << std::strerror(errno);
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string mime_type_of(const std::string& path)
{
    char buffer[256];
    ssize_t length = getxattr(path.c_str(), "user.mime_type", buffer, sizeof(buffer));
    return length < 0 ? std::string() : std::string(buffer, static_cast<size_t>(length));
}

// The names of a folder in the order the file system yields them, which is the order a walk
// takes them in.
inline std::vector<std::string> names_in(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    closedir(dir);
    return names;
}

inline std::string real_path(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::string();
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Settings are read from and written to a folder of the test's own, never the user's.
inline void use_settings_folder(const std::string& folder)
{
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
}

// The usual start of a test that walks songs: settings in dir's "settings", and a music folder
// "m" in dir, whose real path is returned.
inline std::string use_settings_and_music_folder(const TempDir& dir)
{
    make_folder(dir / "settings");
    use_settings_folder(dir / "settings");
    make_folder(dir / "m");
    return real_path(dir / "m");
}

// A home folder ("home", where the music folder is looked for) and a settings folder
// ("settings") of the test's own, made in dir and used while environment lives.
inline void use_own_home_and_settings(const TempDir& dir, ScopedEnvironment& environment)
{
    make_folder(dir / "home");
    make_folder(dir / "settings");
    environment.Set("HOME", (dir / "home").c_str());
    environment.Set("XDG_CONFIG_HOME", (dir / "settings").c_str());
}

// A chain of depth folders, each named "d" inside the one before, below root; every level
// listed in songsAt holds an audio file "s.mp3". Made through open folders, so that the chain
// may go past PATH_MAX. Returns the songs' paths (spelt from root), shallowest first.
inline std::vector<std::string> make_deep_chain(const std::string& root, int depth, const std::vector<int>& songsAt)
{
    std::vector<std::string> songs;
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = root;
    size_t nextSong = 0;
    for (int level = 1; level <= depth && fd >= 0; level++) {
        mkdirat(fd, "d", 0755);
        int next = openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
        path += "/d";
        if (nextSong < songsAt.size() && songsAt[nextSong] == level) {
            nextSong++;
            int song = openat(fd, "s.mp3", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            fsetxattr(song, "user.mime_type", "audio/mpeg", 10, 0);
            close(song);
            songs.push_back(path + "/s.mp3");
        }
    }
    if (fd < 0)
        ADD_FAILURE() << "cannot make the chain below " << root << ": " << std::strerror(errno);
    else
        close(fd);
    return songs;
}

// Removes a tree of any depth (the fixture's own removal works by whole paths, which a tree
// past PATH_MAX defeats): folders are entered through open descriptors and left by "..".
inline void remove_tree(const std::string& path)
{
    struct Level {
        std::string name;                   // this folder's name in the one above
        std::vector<std::string> folders;   // its subfolders still to remove
    };
    std::vector<Level> levels;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string name;
    while (fd >= 0) {
        // A folder just entered: its files go at once, its folders one by one. One that a test
        // made read-only is opened up when it refuses.
        Level level{name, {}};
        DIR* dir = fdopendir(dup(fd));
        if (!dir && errno == EACCES && fchmod(fd, 0700) == 0)
            dir = fdopendir(dup(fd));
        while (dir) {
            dirent* e = readdir(dir);
            if (!e)
                break;
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
                continue;
            struct stat st;
            const bool folder = e->d_type == DT_DIR
                || (e->d_type == DT_UNKNOWN && fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode));
            if (folder)
                level.folders.emplace_back(e->d_name);
            else if (unlinkat(fd, e->d_name, 0) != 0 && errno == EACCES && fchmod(fd, 0700) == 0)
                unlinkat(fd, e->d_name, 0);
        }
        if (dir)
            closedir(dir);
        levels.push_back(std::move(level));
        int next = -1;
        while (next < 0 && !levels.empty()) {
            Level& top = levels.back();
            if (!top.folders.empty()) {
                name = top.folders.back();
                top.folders.pop_back();
                next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (next < 0 && errno == EACCES && fchmodat(fd, name.c_str(), 0700, 0) == 0)
                    next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                continue;
            }
            const std::string done = top.name;
            levels.pop_back();
            if (levels.empty())
                break;
            const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(fd);
            fd = up;
            if (fd < 0)
                return;
            if (unlinkat(fd, done.c_str(), AT_REMOVEDIR) != 0 && errno == EACCES && fchmod(fd, 0700) == 0)
                unlinkat(fd, done.c_str(), AT_REMOVEDIR);
        }
        if (next < 0)
            break;
        close(fd);
        fd = next;
    }
    if (fd >= 0)
        close(fd);
    rmdir(path.c_str());
}

} // namespace ts_test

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

// A home folder ("home", where the music folder is looked for) and a settings folder
// ("settings") of the test's own, made in dir and used while environment lives.
inline void use_own_home_and_settings(const TempDir& dir, ScopedEnvironment& environment)
{
    make_folder(dir / "home");
    make_folder(dir / "settings");
    environment.Set("HOME", (dir / "home").c_str());
    environment.Set("XDG_CONFIG_HOME", (dir / "settings").c_str());
}

} // namespace ts_test

// Test helpers for the storage kit and its users: a fixture folder where user extended
// attributes are known to work, small file makers, and running code as an unprivileged user.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "TestSupport.h"

namespace ts_test {

// Runs fn in a child process and returns what fn returned (or -1 when the child died). Only
// the calling thread exists in the child: fn must not wait for other threads.
inline int run_in_child(const std::function<int()>& fn)
{
    fflush(nullptr);
    pid_t child = fork_when_quiet();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(fn() & 0xff);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    int code = WEXITSTATUS(status);
    return code == 255 ? -1 : code;
}

// Runs fn in a child process as the user "nobody" (65534) when we are root, as ourselves
// otherwise, and returns what fn returned (or -1 when the child died or could not drop).
inline int run_unprivileged(const std::function<int()>& fn)
{
    return run_in_child([&] {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            return 255;
        return fn();
    });
}

// A fresh folder in which user extended attributes have been seen to work; a test that gets a
// file system refusing them fails at once and says so, instead of passing for a wrong reason.
class StorageFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fDir.Path().empty());
        char* real = realpath(fDir.Path().c_str(), nullptr);
        ASSERT_TRUE(real);
        fRoot = real;
        free(real);
        std::string probe = At(".xattr-probe");
        MakeFile(".xattr-probe", "");
        if (setxattr(probe.c_str(), "user.probe", "1", 1, 0) != 0) {
            FAIL() << "user extended attributes are refused under " << fDir.Path() << ": "
                   << strerror(errno) << "; the tests need a file system that keeps them";
        }
        unlink(probe.c_str());
    }

    // A path in the fixture folder, spelt canonically (the build tree may lie behind a link).
    std::string At(const std::string& leaf) const { return fRoot + "/" + leaf; }

    std::string MakeFile(const std::string& leaf, const std::string& content, const char* type = nullptr)
    {
        std::string path = At(leaf);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path << ": " << strerror(errno);
        if (fd < 0)
            return path;
        EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        close(fd);
        if (type) {
            EXPECT_EQ(setxattr(path.c_str(), "user.mime_type", type, strlen(type), 0), 0) << strerror(errno);
        }
        return path;
    }

    std::string MakeFolder(const std::string& leaf)
    {
        std::string path = At(leaf);
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << path << ": " << strerror(errno);
        return path;
    }

    std::string MakeLink(const std::string& leaf, const std::string& target)
    {
        std::string path = At(leaf);
        EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0) << path << ": " << strerror(errno);
        return path;
    }

    std::string MakeFifo(const std::string& leaf)
    {
        std::string path = At(leaf);
        EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path << ": " << strerror(errno);
        return path;
    }

    // The content of a regular file; empty for anything else, which is never waited on.
    static std::string ReadAll(const std::string& path)
    {
        std::string data;
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return data;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            return data;
        }
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0)
            data.append(buffer, got);
        close(fd);
        return data;
    }

    // Lets another user into the fixture folder (mkdtemp makes it 0700). Fixtures are made where
    // other users can reach them, so a refusal seen by that user comes from what the test
    // closed, never from the path above; false, with the test failed and the reason given, if
    // that does not hold.
    bool OpenToAll()
    {
        EXPECT_EQ(chmod(fDir.Path().c_str(), 0777), 0);
        std::string root = fRoot;
        if (run_unprivileged([&] { return access(root.c_str(), R_OK | W_OK | X_OK) == 0 ? 0 : 1; }) == 0)
            return true;
        ADD_FAILURE() << "another user cannot reach " << fRoot << "; the permission checks would prove nothing";
        return false;
    }

    TempDir fDir;
    std::string fRoot;
};

} // namespace ts_test

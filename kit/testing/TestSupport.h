// Helpers for the tests: a fresh fixture folder that is removed whatever the outcome, a
// watchdog that turns a hang into a failure with a message instead of a blocked run, and
// environment variables set for one test only or for a child process it starts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

#ifndef TS_FIXTURE_ROOT
#define TS_FIXTURE_ROOT "/tmp"
#endif

namespace ts_test {

// Whether every folder from / down to path lets other users through: the tests that run as
// another user need to reach their fixtures.
inline bool others_can_reach(const std::string& path)
{
    std::string prefix;
    for (size_t at = 0; at != std::string::npos;) {
        size_t next = path.find('/', at + 1);
        prefix = path.substr(0, next);
        struct stat st;
        if (!prefix.empty() && (stat(prefix.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0))
            return false;
        at = next;
    }
    return true;
}

// Where fixture folders are made: the build tree's fixture folder, where user extended
// attributes work; when a folder above it is closed to others (a checkout in a private home
// folder), a private folder of this process in /var/tmp (kept on disk, so extended attributes
// work there too) instead, removed at exit.
inline const std::string& fixture_root()
{
    static const std::string root = [] {
        std::string build = TS_FIXTURE_ROOT;
        if (others_can_reach(build))
            return build;
        std::string pattern = "/var/tmp/tunestrand-fixtures-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0)
            return build;
        static std::string made;
        made = pattern;
        std::atexit([] { rmdir(made.c_str()); });
        return pattern;
    }();
    return root;
}

// A new folder below the build tree's fixture root (where user extended attributes work),
// removed recursively when the object goes away.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = fixture_root() + "/fixture-XXXXXX";
        char* made = mkdtemp(pattern.data());
        if (!made) {
            ADD_FAILURE() << "cannot make a fixture folder under " << fixture_root();
            return;
        }
        fPath = made;
    }
    ~TempDir()
    {
        if (fPath.empty())
            return;
        std::error_code ignored;
        // Folders made read-only by a test must be writable again to be removed.
        for (auto& e : std::filesystem::recursive_directory_iterator(fPath,
                 std::filesystem::directory_options::skip_permission_denied, ignored)) {
            if (e.is_directory(ignored) && !e.is_symlink(ignored))
                std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                    std::filesystem::perm_options::add, ignored);
        }
        std::filesystem::remove_all(fPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return fPath; }
    std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
    std::string fPath;
};

// Aborts the whole test binary, naming the test, when the scope outlives its limit. The limit
// is for a hang, not for a slow run: a walk of a hundred thousand files under ThreadSanitizer,
// with every core busy, takes longer than twenty seconds. It stays under ctest's own timeout
// (cmake/Tunestrand.cmake), so that a hang is reported with the test's name.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(90))
        : fThread([this, limit] {
              std::unique_lock<std::mutex> lock(fMutex);
              fWaiting = true;
              fCondition.notify_all();
              if (fCondition.wait_for(lock, limit, [this] { return fDone; }))
                  return;
              const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
              std::fprintf(stderr, "watchdog: %s.%s hung for %lld s\n", info ? info->test_suite_name() : "?",
                  info ? info->name() : "?", static_cast<long long>(limit.count()));
              std::fflush(stderr);
              std::abort();
          })
    {
        // Not before the thread is waiting: a test that forks at once would otherwise fork while
        // the new thread sets itself up (its first allocations), and the child would wait for
        // an allocator lock that no thread of its own will ever let go of.
        std::unique_lock<std::mutex> lock(fMutex);
        fCondition.wait(lock, [this] { return fWaiting; });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fDone = true;
        }
        fCondition.notify_all();
        fThread.join();
    }

private:
    std::mutex fMutex;
    std::condition_variable fCondition;
    bool fDone = false;
    bool fWaiting = false;
    std::thread fThread;
};

// fork() for a child that goes on running the test's code (not one that only execs). A forked
// child has only the thread that forked; a lock another thread held at that moment stays held
// in the child for good. The sanitizers' allocators take such locks, and a thread just started
// (a watchdog's, a display's) allocates for a while, so a child forked then can hang on its
// first allocation. So this waits, for at most two seconds, until every other thread of the
// process sleeps in the kernel, and then forks; the child's own work then takes no lock a
// sleeping thread could hold.
inline pid_t fork_when_quiet()
{
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto quiet = [self] {
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
            const std::string tid = task.path().filename().string();
            if (tid == std::to_string(self))
                continue;
            std::FILE* stat = std::fopen((task.path() / "stat").c_str(), "r");
            if (stat == nullptr)
                continue;   // ended meanwhile
            char line[512] = {};
            const size_t got = std::fread(line, 1, sizeof(line) - 1, stat);
            std::fclose(stat);
            // "tid (name) S ...": the state follows the name's last parenthesis.
            const char* close = static_cast<const char*>(memrchr(line, ')', got));
            if (close == nullptr || close + 2 >= line + got || close[2] != 'S')
                return false;
        }
        return true;
    };
    // Twice in a row, so that a thread caught between two sleeps is not taken for a sleeper.
    while (std::chrono::steady_clock::now() < until && !(quiet() && quiet()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fork();
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
public:
    void Set(const char* name, const char* value)
    {
        const char* old = getenv(name);
        fSaved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        for (auto it = fSaved.rbegin(); it != fSaved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> fSaved;
};

// The environment of a child process that a test starts: this process's own, with the entries
// given ("NAME=value") in place of the variables they name, and the variables named in dropped
// left out. Holds the strings the pointers point into, so it lives until the child is started.
class ChildEnvironment {
public:
    explicit ChildEnvironment(std::vector<std::string> entries, const std::vector<std::string>& dropped = {})
        : fEntries(std::move(entries))
    {
        std::vector<std::string> replaced = dropped;
        for (const std::string& entry : fEntries)
            replaced.push_back(entry.substr(0, entry.find('=')));
        for (char** e = environ; *e != nullptr; e++) {
            std::string entry(*e);
            if (std::find(replaced.begin(), replaced.end(), entry.substr(0, entry.find('='))) == replaced.end())
                fEntries.push_back(std::move(entry));
        }
        for (std::string& entry : fEntries)
            fPointers.push_back(entry.data());
        fPointers.push_back(nullptr);
    }
    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    // For posix_spawn and execve.
    char** Pointers() { return fPointers.data(); }

private:
    std::vector<std::string> fEntries;
    std::vector<char*> fPointers;
};

// Polls until the condition holds or the limit passes; for state that another thread changes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(5000))
{
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace ts_test

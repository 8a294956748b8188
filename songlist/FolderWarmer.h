// Reads a folder tree ahead of a walk that has proved slow (a disk not read lately, a network
// share), on a few threads of its own, so that the walk finds what it asks for in the
// system's caches. The walk still asks everything itself, in its own order: the warmer only
// makes the answers come sooner, and changes none of them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// Made by the walking thread for one walk and told of every entry the walk takes (Step);
// its threads end when it is destroyed. They open one folder each at a time, follow no
// link and stay on the root's file system.
class FolderWarmer {
public:
    // slowFor: how long a run of entries the walk waited through shows it slow.
    explicit FolderWarmer(std::string root, std::chrono::steady_clock::duration slowFor = std::chrono::milliseconds(2));
    ~FolderWarmer();
    FolderWarmer(const FolderWarmer&) = delete;
    FolderWarmer& operator=(const FolderWarmer&) = delete;

    // After each entry of the walk: once the walk has shown itself slow, the threads start.
    void Step();
    bool Started() const { return !fThreads.empty(); }

private:
    void Work();
    void Warm(const std::string& folder);

    std::string fRoot;
    dev_t fDevice = 0;
    std::chrono::steady_clock::duration fSlowFor;
    std::chrono::steady_clock::time_point fBegun;   // of the run of entries being judged
    uint32_t fSteps = 0;
    long fWaits = 0;   // the thread's voluntary switches when the run began
    bool fDecided = false;   // started, or nothing to warm

    std::mutex fLock;
    std::condition_variable fChanged;
    std::deque<std::string> fFolders;   // with fLock
    int fWorking = 0;                   // threads inside a folder, with fLock
    std::atomic<bool> fStop{false};
    std::vector<std::thread> fThreads;
};

// Kit threads: std::threads kept by id until joined, so any thread can wait for any other.
#include "OS.h"

#include <ctime>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct ThreadRegistry {
    std::mutex mutex;
    std::map<thread_id, std::thread> threads;   // running, or ended and not yet joined
    std::vector<thread_id> ended;              // ended, not yet joined by anyone
    std::set<thread_id> reaped;                // joined before anyone waited for them
    std::set<thread_id> ending;                // said they are about to end, and have not yet
    std::condition_variable oneEnded;
    thread_id next = 1;
};

void reap_at_exit();

// Never destroyed: threads nobody waits for may still run while the process exits. Those that
// have ended by then are joined on the way out (a window that closed just before the program
// ended), so that the process leaves none of its threads unjoined.
ThreadRegistry& registry()
{
    static ThreadRegistry* instance = [] {
        std::atexit(reap_at_exit);
        return new ThreadRegistry;
    }();
    return *instance;
}

thread_local thread_id tCurrent = -1;

// Joins the threads that have ended without anyone waiting for them (a window that closed by
// itself), so that their stacks are given back; a later wait for one of them still succeeds.
void reap_ended()
{
    std::vector<std::thread> done;
    {
        ThreadRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (thread_id id : r.ended) {
            auto it = r.threads.find(id);
            if (it == r.threads.end())
                continue;
            done.push_back(std::move(it->second));
            r.threads.erase(it);
            r.reaped.insert(id);
        }
        r.ended.clear();
    }
    // Each has returned from its function, so these joins only wait for it to exit.
    for (std::thread& thread : done)
        thread.join();
}

// On the way out: the threads that said they are ending are given the moment they need to get
// there (they have nothing left to wait for), then every thread that has ended is joined.
void reap_at_exit()
{
    {
        ThreadRegistry& r = registry();
        std::unique_lock<std::mutex> lock(r.mutex);
        r.oneEnded.wait_for(lock, std::chrono::seconds(5), [&r] { return r.ending.empty(); });
    }
    reap_ended();
}

} // namespace

thread_id spawn_kit_thread(std::function<void()> fn)
{
    reap_ended();
    ThreadRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    thread_id id = r.next++;
    r.threads.emplace(id, std::thread([id, fn = std::move(fn)] {
        tCurrent = id;
        fn();
        ThreadRegistry& r = registry();
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            r.ended.push_back(id);
            r.ending.erase(id);
        }
        r.oneEnded.notify_all();
    }));
    return id;
}

void kit_thread_ending()
{
    if (tCurrent < 0)
        return;
    ThreadRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ending.insert(tCurrent);
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
    if (thread == tCurrent)
        return B_BAD_THREAD_ID;
    std::thread joinable;
    {
        ThreadRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.threads.find(thread);
        if (it != r.threads.end()) {
            joinable = std::move(it->second);
            r.threads.erase(it);
        } else if (r.reaped.erase(thread) == 0) {
            return B_BAD_THREAD_ID;
        }
    }
    if (joinable.joinable())
        joinable.join();
    if (exitValue)
        *exitValue = 0;
    return B_OK;
}

thread_id find_thread(const char*)
{
    return tCurrent;
}

bigtime_t system_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<bigtime_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Kit threads: std::threads kept by id until joined, so any thread can wait for any other.
#include "OS.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct ThreadRegistry {
    std::mutex mutex;
    std::map<thread_id, std::thread> threads;
    thread_id next = 1;
};

// Never destroyed: threads nobody waits for may still run while the process exits.
ThreadRegistry& registry()
{
    static ThreadRegistry* instance = new ThreadRegistry;
    return *instance;
}

thread_local thread_id tCurrent = -1;

} // namespace

thread_id spawn_kit_thread(std::function<void()> fn)
{
    ThreadRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    thread_id id = r.next++;
    r.threads.emplace(id, std::thread([id, fn = std::move(fn)] {
        tCurrent = id;
        fn();
    }));
    return id;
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
        if (it == r.threads.end())
            return B_BAD_THREAD_ID;
        joinable = std::move(it->second);
        r.threads.erase(it);
    }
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
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

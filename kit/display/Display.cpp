// The process's display, and the idle probe that lets a test wait until a window has caught up.
#include "Display.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "Looper.h"
#include "Message.h"

namespace kit {

namespace {

std::atomic<Display*>& display_slot()
{
    static std::atomic<Display*> slot{nullptr};
    return slot;
}

struct ProbeBoard {
    std::mutex mutex;
    std::condition_variable reached;
    std::set<int64> serials;
};

// Never destroyed: a window's thread may report a probe while the process is ending.
ProbeBoard& probe_board()
{
    static ProbeBoard* board = new ProbeBoard;
    return *board;
}

} // namespace

Display* display()
{
    return display_slot().load(std::memory_order_acquire);
}

void set_display(Display* newDisplay)
{
    display_slot().store(newDisplay, std::memory_order_release);
}

Metrics current_metrics()
{
    Display* current = display();
    return current ? current->GetMetrics() : Metrics();
}

void idle_probe_reached(int64 serial)
{
    ProbeBoard& board = probe_board();
    {
        std::lock_guard<std::mutex> lock(board.mutex);
        board.serials.insert(serial);
    }
    board.reached.notify_all();
}

int64 post_idle_probe(int32 window)
{
    static std::atomic<int64> nextSerial{1};
    int64 serial = nextSerial.fetch_add(1);
    BMessage probe(kIdleProbe);
    probe.AddInt64("serial", serial);
    return BLooper::PostTo(window, -1, probe) == B_OK ? serial : -1;
}

bool wait_for_idle_probe(int64 serial, bigtime_t timeout)
{
    ProbeBoard& board = probe_board();
    std::unique_lock<std::mutex> lock(board.mutex);
    bool done = board.reached.wait_for(lock, std::chrono::microseconds(timeout),
        [&] { return board.serials.count(serial) > 0; });
    if (done)
        board.serials.erase(serial);
    return done;
}

void forget_idle_probe(int64 serial)
{
    ProbeBoard& board = probe_board();
    std::lock_guard<std::mutex> lock(board.mutex);
    board.serials.erase(serial);
}

} // namespace kit

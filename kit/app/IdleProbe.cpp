// The board of idle probes posted and reached, shared by every looper of the process.
#include "IdleProbe.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "Looper.h"
#include "Message.h"

namespace kit {

namespace {

// The probes posted and not yet waited for or forgotten, and those of them reached: a probe
// reached after its waiter forgot it leaves no trace.
struct ProbeBoard {
    std::mutex mutex;
    std::condition_variable reached;
    std::set<int64> posted;
    std::set<int64> serials;
};

// Never destroyed: a window's thread may report a probe while the process is ending.
ProbeBoard& probe_board()
{
    static ProbeBoard* board = new ProbeBoard;
    return *board;
}

} // namespace

void idle_probe_reached(int64 serial)
{
    ProbeBoard& board = probe_board();
    {
        std::lock_guard<std::mutex> lock(board.mutex);
        if (!board.posted.count(serial))
            return;
        board.serials.insert(serial);
    }
    board.reached.notify_all();
}

int64 post_idle_probe(int32 window)
{
    static std::atomic<int64> nextSerial{1};
    int64 serial = nextSerial.fetch_add(1);
    {
        ProbeBoard& board = probe_board();
        std::lock_guard<std::mutex> lock(board.mutex);
        board.posted.insert(serial);
    }
    BMessage probe(kIdleProbe);
    probe.AddInt64("serial", serial);
    if (BLooper::PostTo(window, -1, probe) == B_OK)
        return serial;
    forget_idle_probe(serial);
    return -1;
}

bool wait_for_idle_probe(int64 serial, bigtime_t timeout)
{
    ProbeBoard& board = probe_board();
    std::unique_lock<std::mutex> lock(board.mutex);
    bool done = board.reached.wait_for(lock, std::chrono::microseconds(timeout),
        [&] { return board.serials.count(serial) > 0; });
    if (done) {
        board.serials.erase(serial);
        board.posted.erase(serial);
    }
    return done;
}

void forget_idle_probe(int64 serial)
{
    ProbeBoard& board = probe_board();
    std::lock_guard<std::mutex> lock(board.mutex);
    board.serials.erase(serial);
    board.posted.erase(serial);
}

} // namespace kit

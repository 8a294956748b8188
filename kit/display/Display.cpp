// The process's display: who holds it, and the wait until the last holder has let go.
#include "Display.h"

#include <condition_variable>
#include <mutex>

namespace kit {

namespace {

// The display in use and, for each display set, a flag that turns true when the last holder
// of it has let go.
struct Released {
    std::mutex mutex;
    std::condition_variable done;
    bool released = false;
};

struct DisplaySlot {
    std::mutex mutex;
    std::condition_variable set;   // a display has been set
    std::shared_ptr<Display> current;
    std::shared_ptr<Released> released;
};

// Never destroyed: a window's thread may ask for the display while the process is ending.
DisplaySlot& display_slot()
{
    static DisplaySlot* slot = new DisplaySlot;
    return *slot;
}

} // namespace

std::shared_ptr<Display> display()
{
    DisplaySlot& slot = display_slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.current;
}

std::shared_ptr<Display> wait_for_display()
{
    DisplaySlot& slot = display_slot();
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.set.wait(lock, [&] { return slot.current != nullptr; });
    return slot.current;
}

void set_display(Display* newDisplay)
{
    std::shared_ptr<Display> held;
    std::shared_ptr<Released> released;
    {
        DisplaySlot& slot = display_slot();
        std::lock_guard<std::mutex> lock(slot.mutex);
        held = std::move(slot.current);
        released = std::move(slot.released);
        if (newDisplay) {
            auto flag = std::make_shared<Released>();
            // The display belongs to whoever set it: the last holder only says it is done.
            slot.current = std::shared_ptr<Display>(newDisplay, [flag](Display*) {
                std::lock_guard<std::mutex> flagLock(flag->mutex);
                flag->released = true;
                flag->done.notify_all();
            });
            slot.released = std::move(flag);
            slot.set.notify_all();
        }
    }
    held.reset();
    if (!released)
        return;
    std::unique_lock<std::mutex> lock(released->mutex);
    released->done.wait(lock, [&] { return released->released; });
}

Metrics current_metrics()
{
    std::shared_ptr<Display> current = display();
    return current ? current->GetMetrics() : Metrics();
}

} // namespace kit

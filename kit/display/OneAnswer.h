// Kit-internal: one answer that a display gives on its own thread, waited for by the thread
// that asked (an alert's button, a synchronous pop-up's choice).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kit {

// Shared between the asking thread and the display's callback, so that either may be last.
template <typename T>
class OneAnswer {
public:
    void Give(T value)
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            if (fGiven)
                return;
            fGiven = true;
            fValue = value;
        }
        fAnswered.notify_all();
    }
    T Wait()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fAnswered.wait(lock, [this] { return fGiven; });
        return fValue;
    }

private:
    std::mutex fMutex;
    std::condition_variable fAnswered;
    bool fGiven = false;
    T fValue{};
};

} // namespace kit

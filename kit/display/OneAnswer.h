// Kit-internal: one answer that a display gives on its own thread, waited for by the thread
// that asked (an alert's button, a synchronous pop-up's choice).
#pragma once

#include <condition_variable>
#include <functional>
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

// The callback to hand a display: it gives the answer it is called with, or unanswered once the
// display lets go of every copy of it without calling it (a display that ends, or a queued call
// dropped with it), so that whoever waits never waits for ever.
template <typename T>
std::function<void(T)> answer_callback(std::shared_ptr<OneAnswer<T>> answer, T unanswered)
{
    struct Guard {
        Guard(std::shared_ptr<OneAnswer<T>> given, T fallback) : answer(std::move(given)), unanswered(fallback) {}
        ~Guard() { answer->Give(unanswered); }
        std::shared_ptr<OneAnswer<T>> answer;
        T unanswered;
    };
    auto guard = std::make_shared<Guard>(std::move(answer), unanswered);
    return [guard](T value) { guard->answer->Give(value); };
}

} // namespace kit

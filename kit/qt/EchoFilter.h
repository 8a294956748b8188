// EchoFilter: keeps the screen and the kit from echoing each other's changes of one value (a
// window's position or size, a text field's text). Display thread only.
#pragma once

#include <deque>
#include <utility>

namespace kit {

// The screen reports values (the user moved the window, typed a letter) and the kit states
// values (its model after handling a report, or a change of its own). A report equal to what
// is already known is not news; a statement that acknowledges a report in flight must not be
// applied, or the screen would jump back while the user is still moving.
template <typename T>
class EchoFilter {
public:
    explicit EchoFilter(T stated = T()) : fStated(std::move(stated)) {}

    // The screen shows value: true when the kit must be told.
    bool Reported(const T& value)
    {
        const T& last = fPending.empty() ? fStated : fPending.back();
        if (value == last)
            return false;
        fPending.push_back(value);
        return true;
    }

    // The kit states value: true when the screen must be set to it.
    bool Stated(const T& value)
    {
        if (value == fStated)
            return false;
        fStated = value;
        for (auto it = fPending.begin(); it != fPending.end(); ++it) {
            if (*it == value) {
                fPending.erase(fPending.begin(), it + 1);
                return false;
            }
        }
        fPending.clear();
        return true;
    }

private:
    T fStated;
    std::deque<T> fPending;
};

} // namespace kit

// Kit-internal: the part of a looper that outlives it, its queue and its lock, and the registry
// of live loopers by token that messengers and the display reach them through.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "Message.h"
#include "OS.h"

class BLooper;

namespace kit {

// Shared by the looper, its thread and whoever looked it up in the registry, so that a thread
// waiting for the lock of a looper that is being deleted finds it dead instead of touching
// freed memory. The queue has its own small mutex: posting never takes the looper's lock.
struct LooperCore {
    LooperCore(BLooper* owner, int32 looperToken);
    LooperCore(const LooperCore&) = delete;
    LooperCore& operator=(const LooperCore&) = delete;

    const int32 token;
    BLooper* const looper;   // valid while the core is not dead

    // Queue. Post fails with B_BAD_PORT_ID once the looper is quitting.
    status_t Post(const BMessage& message, int32 handlerToken);
    // Waits for the next message; false when the looper is to quit.
    bool Next(std::unique_ptr<BMessage>* message, int32* handlerToken);
    // No more posts; the looper leaves the registry. Messages still queued are deleted.
    void Close();
    bool Quitting() const;

    // The thread, set once by Run.
    bool Start(std::function<void()> loop);
    thread_id Thread() const;

    // The looper's recursive lock, with its owner known so that IsLocked can answer. Refused
    // (false, nothing taken) on the display's thread, which must never wait for a looper.
    bool Acquire();
    void Release();          // one level
    void ReleaseAll();       // every level the caller holds
    bool HeldByCaller() const;
    int32 Depth() const;     // by the caller
    void MarkDead();         // with the lock held, just before the looper is deleted
    bool Dead() const;       // with the lock held

private:
    struct Item {
        std::unique_ptr<BMessage> message;
        int32 handlerToken;
    };

    mutable std::mutex fQueueMutex;
    std::condition_variable fQueueCondition;
    std::deque<Item> fQueue;
    bool fQuitting = false;
    thread_id fThread = -1;

    mutable std::mutex fLockMutex;
    std::condition_variable fLockCondition;
    std::thread::id fOwner;
    int32 fDepth = 0;
    bool fDead = false;
};

// The registry: a new core with a token never given out before, entered as live; and the live
// core with a token, or null once its looper quits.
std::shared_ptr<LooperCore> make_looper_core(BLooper* looper);
std::shared_ptr<LooperCore> find_looper_core(int32 token);

} // namespace kit

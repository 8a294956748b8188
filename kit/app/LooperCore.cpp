// The looper's queue, its recursive lock with a known owner, and the registry of live loopers.
#include "LooperCore.h"

#include <map>

#include "DisplayThread.h"

namespace kit {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<int32, std::shared_ptr<LooperCore>> live;
    int32 next = 1;
};

// Never destroyed: loopers nobody waits for may still post and quit while the process exits.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

void forget(int32 token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.erase(token);
}

} // namespace

std::shared_ptr<LooperCore> make_looper_core(BLooper* looper)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto core = std::make_shared<LooperCore>(looper, r.next++);
    r.live.emplace(core->token, core);
    return core;
}

std::shared_ptr<LooperCore> find_looper_core(int32 token)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.live.find(token);
    return it == r.live.end() ? nullptr : it->second;
}

LooperCore::LooperCore(BLooper* owner, int32 looperToken) : token(looperToken), looper(owner) {}

status_t LooperCore::Post(const BMessage& message, int32 handlerToken)
{
    // The copy is made before the queue is locked, so that a large message keeps nobody waiting.
    auto copy = std::make_unique<BMessage>(message);
    // Notified under the mutex: once it is released the looper may quit and the core go, and
    // a poster must not touch either after that.
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (fQuitting)
        return B_BAD_PORT_ID;
    fQueue.push_back(Item{std::move(copy), handlerToken});
    fQueueCondition.notify_one();
    return B_OK;
}

bool LooperCore::Next(std::unique_ptr<BMessage>* message, int32* handlerToken)
{
    std::unique_lock<std::mutex> lock(fQueueMutex);
    fQueueCondition.wait(lock, [this] { return fQuitting || !fQueue.empty(); });
    if (fQuitting)
        return false;
    *message = std::move(fQueue.front().message);
    *handlerToken = fQueue.front().handlerToken;
    fQueue.pop_front();
    return true;
}

void LooperCore::Close()
{
    std::deque<Item> left;
    {
        std::lock_guard<std::mutex> lock(fQueueMutex);
        fQuitting = true;
        left.swap(fQueue);
        fQueueCondition.notify_all();
    }
    forget(token);
}

bool LooperCore::Quitting() const
{
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return fQuitting;
}

bool LooperCore::Start(std::function<void()> loop)
{
    // Held while the thread is made, so that the loop, which begins by waiting on the queue,
    // cannot run before its id is known.
    std::lock_guard<std::mutex> lock(fQueueMutex);
    if (fThread > 0)
        return false;
    fThread = spawn_kit_thread(std::move(loop));
    return true;
}

thread_id LooperCore::Thread() const
{
    std::lock_guard<std::mutex> lock(fQueueMutex);
    return fThread;
}

bool LooperCore::Acquire()
{
    if (refuse_on_display_thread("taking a looper's lock"))
        return false;
    std::unique_lock<std::mutex> lock(fLockMutex);
    auto self = std::this_thread::get_id();
    if (fDepth > 0 && fOwner == self) {
        fDepth++;
        return true;
    }
    fLockCondition.wait(lock, [this] { return fDepth == 0; });
    fOwner = self;
    fDepth = 1;
    return true;
}

void LooperCore::Release()
{
    {
        std::lock_guard<std::mutex> lock(fLockMutex);
        if (fDepth == 0 || fOwner != std::this_thread::get_id())
            return;
        if (--fDepth > 0)
            return;
        fOwner = std::thread::id();
        // Under the mutex, for the same reason as in Post.
        fLockCondition.notify_one();
    }
}

void LooperCore::ReleaseAll()
{
    {
        std::lock_guard<std::mutex> lock(fLockMutex);
        if (fDepth == 0 || fOwner != std::this_thread::get_id())
            return;
        fDepth = 0;
        fOwner = std::thread::id();
        fLockCondition.notify_one();
    }
}

bool LooperCore::HeldByCaller() const
{
    std::lock_guard<std::mutex> lock(fLockMutex);
    return fDepth > 0 && fOwner == std::this_thread::get_id();
}

int32 LooperCore::Depth() const
{
    std::lock_guard<std::mutex> lock(fLockMutex);
    return fOwner == std::this_thread::get_id() ? fDepth : 0;
}

void LooperCore::MarkDead()
{
    std::lock_guard<std::mutex> lock(fLockMutex);
    fDead = true;
}

bool LooperCore::Dead() const
{
    std::lock_guard<std::mutex> lock(fLockMutex);
    return fDead;
}

} // namespace kit

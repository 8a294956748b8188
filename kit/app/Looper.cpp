// BLooper: the thread, the dispatch loop and the way a looper quits and deletes itself.
#include "Looper.h"

#include "AppDefs.h"
#include "IdleProbe.h"
#include "LooperCore.h"
#include "Message.h"

BLooper::BLooper(const char* name) : BHandler(name), fCore(kit::make_looper_core(this))
{
    fLooper = this;
    fHandlers.push_back(this);
}

BLooper::~BLooper()
{
    // Also reached by a looper deleted without quitting: it must leave the registry either way.
    fCore->Close();
    fCore->MarkDead();
    for (BHandler* handler : fHandlers) {
        if (handler == this)
            continue;
        handler->fLooper = nullptr;
        if (handler->fNextHandler == this)
            handler->fNextHandler = nullptr;
    }
    fHandlers.clear();
    fLooper = nullptr;
}

thread_id BLooper::Run()
{
    // The thread keeps the core alive past the looper's deletion, which is its last act.
    fCore->Start([this, core = fCore] { Loop(); });
    return fCore->Thread();
}

void BLooper::Loop()
{
    for (;;) {
        std::unique_ptr<BMessage> message;
        int32 handlerToken;
        if (!fCore->Next(&message, &handlerToken))
            break;
        Lock();
        // A quit from another thread may have come while this thread waited for the lock.
        if (fCore->Quitting()) {
            Unlock();
            break;
        }
        BHandler* target = handlerToken < 0 ? this : find_handler_in_looper(this, handlerToken);
        fCurrentMessage = message.get();
        if (message->what == kit::kIdleProbe && target == this) {
            HandleIdleProbe(*message);
        } else {
            fDispatchCount++;
            if (target)
                DispatchMessage(message.get(), target);
        }
        fCurrentMessage = nullptr;
        bool quit = fCore->Quitting();
        Unlock();
        if (quit)
            break;
    }
    Lock();
    // Deleting the looper may let the program end: its exit then waits for this thread.
    kit_thread_ending();
    Destroy();
}

void BLooper::Destroy()
{
    fCore->Close();
    fCore->MarkDead();
    // Whoever waits for the lock now finds the looper dead and leaves it alone.
    fCore->ReleaseAll();
    delete this;
}

void BLooper::Quit()
{
    if (!IsLocked() && !Lock())
        return;
    if (fCore->Thread() < 0) {
        Destroy();
        return;
    }
    fCore->Close();
    if (find_thread(nullptr) == fCore->Thread())
        return;
    // Another thread: the looper's own thread deletes it once it has the lock, so the caller
    // gives up every level it holds and must not touch the looper again.
    WillUnlock();
    fCore->ReleaseAll();
}

// Idle means the queue was empty at the last probe: the probe goes round again until nothing
// else was handled between two of its rounds, so that what the handled messages posted in turn
// is handled as well. Probes do not count: two going round side by side would otherwise each
// see the other between its rounds, and neither would ever come to rest.
void BLooper::HandleIdleProbe(const BMessage& probe)
{
    int64 serial = 0;
    if (probe.FindInt64("serial", &serial) != B_OK)
        return;
    int64 seen = -1;
    probe.FindInt64("seen", &seen);
    if (seen != static_cast<int64>(fDispatchCount)) {
        BMessage again(kit::kIdleProbe);
        again.AddInt64("serial", serial);
        again.AddInt64("seen", static_cast<int64>(fDispatchCount));
        if (fCore->Post(again, -1) == B_OK)
            return;
    }
    IdleProbeReached(serial);
}

void BLooper::IdleProbeReached(int64 serial)
{
    kit::idle_probe_reached(serial);
}

bool BLooper::QuitRequested()
{
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message)
{
    return PostMessage(message, this);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler)
{
    if (!message)
        return B_BAD_VALUE;
    if (handler && handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    return fCore->Post(*message, !handler || handler == this ? -1 : handler->Token());
}

status_t BLooper::PostTo(int32 looperToken, int32 handlerToken, const BMessage& message)
{
    std::shared_ptr<kit::LooperCore> core = kit::find_looper_core(looperToken);
    if (!core)
        return B_BAD_PORT_ID;
    return core->Post(message, handlerToken);
}

bool BLooper::Lock()
{
    if (!fCore->Acquire())
        return false;
    if (!fCore->Dead())
        return true;
    fCore->Release();
    return false;
}

void BLooper::Unlock()
{
    int32 depth = fCore->Depth();
    if (depth == 0)
        return;
    if (depth == 1)
        WillUnlock();
    fCore->Release();
}

bool BLooper::IsLocked() const
{
    return fCore->HeldByCaller();
}

thread_id BLooper::Thread() const
{
    return fCore->Thread();
}

void BLooper::AddHandler(BHandler* handler)
{
    if (!handler || handler->fLooper)
        return;
    handler->fLooper = this;
    if (!handler->fNextHandler)
        handler->fNextHandler = this;
    fHandlers.push_back(handler);
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (!handler || handler == this || handler->fLooper != this)
        return false;
    std::erase(fHandlers, handler);
    handler->fLooper = nullptr;
    if (handler->fNextHandler == this)
        handler->fNextHandler = nullptr;
    return true;
}

int32 BLooper::LooperToken() const
{
    return fCore->token;
}

// BLooper: a handler with its own thread and message queue. Any thread may post; only the
// looper's thread dispatches, holding the looper's recursive lock around every dispatch.
// A looper that quits deletes itself on its own thread; messengers to it then fail cleanly.
#pragma once

#include <memory>
#include <vector>

#include "Handler.h"
#include "OS.h"

class BMessage;

namespace kit { struct LooperCore; }

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    // Starts the thread. Called once; a second call returns the same id.
    virtual thread_id Run();

    // With the looper locked. From the looper's own thread: the loop ends after the current
    // dispatch and the looper deletes itself. From another thread: a looper that never ran is
    // deleted at once; a running one is told to quit and the caller returns without waiting.
    virtual void Quit();
    virtual bool QuitRequested();

    // B_QUIT_REQUESTED aimed at the looper asks QuitRequested and quits on true; everything
    // else goes to the handler's MessageReceived.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    // Posting copies the message. Negative status when the looper is gone or quitting.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(BMessage* message, BHandler* handler);

    // False when the looper is gone, and on the display's thread, where waiting for a looper
    // could deadlock (refused, DisplayThread.h; Quit then does nothing either).
    bool Lock();
    void Unlock();
    bool IsLocked() const;          // by the calling thread
    thread_id Thread() const;
    BMessage* CurrentMessage() const { return fCurrentMessage; }

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const { return static_cast<int32>(fHandlers.size()); }

    // Unique, never reused; what BMessenger holds.
    int32 LooperToken() const;

    // Kit-internal: post with the target named by token (-1 for the looper itself).
    static status_t PostTo(int32 looperToken, int32 handlerToken, const BMessage& message);

protected:
    std::shared_ptr<kit::LooperCore> Core() const { return fCore; }
    // Called by Unlock when the calling thread's outermost lock is about to be released
    // (so once after every dispatch, too), with the lock still held. Windows send their
    // pending changes to the display here.
    virtual void WillUnlock() {}
    // Kit-internal: everything posted before an idle probe has been handled (see Display.h's
    // kIdleProbe). The looper reports it at once; a window first has its display catch up.
    virtual void IdleProbeReached(int64 serial);

private:
    friend BHandler* find_handler_in_looper(BLooper*, int32);
    void Loop();
    void HandleIdleProbe(const BMessage& probe);
    // With the lock held: closes the queue, marks the looper dead and deletes it.
    void Destroy();

    std::shared_ptr<kit::LooperCore> fCore;
    std::vector<BHandler*> fHandlers;
    BMessage* fCurrentMessage = nullptr;
    uint64 fDispatchCount = 0;     // messages taken so far, idle probes aside; probes compare them
};

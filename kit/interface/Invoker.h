// BInvoker: a message and a target to send it to; controls and menu items invoke through it.
#pragma once

#include <memory>

#include "Messenger.h"
#include "SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

// Threads: used by the thread that owns the object that holds it (a window's thread for
// controls and menu items). Ownership: the invoker owns its message.
class BInvoker {
public:
    BInvoker();
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // Takes ownership of message (null: none).
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return fMessage.get(); }
    uint32 Command() const;

    // A handler that is in no looper yet is looked for, at Invoke time, in the looper of the
    // default target (a control's or menu item's window): it is expected to join that window.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    bool IsTargetLocal() const { return true; }
    // The target, looked up now (null when it is gone or none is set); with the target's
    // looper in looper when given.
    BHandler* Target(BLooper** looper = nullptr) const;
    BMessenger Messenger() const;

    // Sends a copy of message (or of the invoker's own message, when null) to the target.
    // B_BAD_VALUE with no message, B_BAD_PORT_ID when the target is gone.
    virtual status_t Invoke(BMessage* message = nullptr);

protected:
    // Where a message goes when no target was set; none by default.
    virtual BMessenger DefaultTarget() const { return BMessenger(); }

private:
    std::unique_ptr<BMessage> fMessage;
    BMessenger fTarget;
    // A target named before it joined a looper: kept by token and resolved at Invoke.
    int32 fPendingHandler = -1;
    bool fHasTarget = false;
};

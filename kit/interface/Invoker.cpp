// BInvoker: a message and the messenger it is sent through.
#include "Invoker.h"

#include "Handler.h"
#include "Looper.h"
#include "Message.h"

// Holds a message and works out where to send it at the moment of sending. SetTarget records one
// of three states: no target, a ready messenger, or the token of a handler without a looper.
// Messenger turns that state into a destination, and both Invoke and Target go through it.
BInvoker::BInvoker() = default;

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : fMessage(message)
{
    if (handler || looper)
        SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : fMessage(message)
{
    SetTarget(target);
}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
    fMessage.reset(message);
    return B_OK;
}

uint32 BInvoker::Command() const
{
    return fMessage ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    // Both are cleared first, so that no earlier target outlives a new one.
    fPendingHandler = -1;
    fTarget = BMessenger();
    fHasTarget = handler || looper;
    if (!fHasTarget)
        return B_OK;
    if (handler && !handler->Looper() && !looper) {
        fPendingHandler = handler->Token();
        return B_OK;
    }
    status_t status = B_OK;
    fTarget = BMessenger(handler, looper, &status);
    return status;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
    fPendingHandler = -1;
    fTarget = messenger;
    fHasTarget = true;
    return B_OK;
}

BMessenger BInvoker::Messenger() const
{
    if (!fHasTarget)
        return DefaultTarget();
    // Pairs the kept token with the default target's looper as it is now, so the handler may join
    // after SetTarget.
    if (fPendingHandler >= 0)
        return BMessenger(DefaultTarget().LooperToken(), fPendingHandler);
    return fTarget;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    if (looper)
        *looper = nullptr;
    BMessenger messenger = Messenger();
    if (!messenger.LockTarget())
        return nullptr;
    BLooper* owner = nullptr;
    BHandler* handler = messenger.Target(&owner);
    if (looper)
        *looper = owner;
    // LockTarget left the looper locked; without this it would stay so.
    if (owner)
        owner->Unlock();
    return handler;
}

status_t BInvoker::Invoke(BMessage* message)
{
    BMessage* sent = message ? message : fMessage.get();
    if (!sent)
        return B_BAD_VALUE;
    return Messenger().SendMessage(sent);
}

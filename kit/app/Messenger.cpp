// BMessenger: reaches a looper through the registry by token, so a gone target is only a status.
#include "Messenger.h"

#include "Looper.h"
#include "LooperCore.h"
#include "Message.h"

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    status_t status = B_OK;
    if (handler) {
        const BLooper* owner = handler->Looper();
        if (!owner) {
            status = B_BAD_HANDLER;
        } else if (looper && looper != owner) {
            status = B_MISMATCHED_VALUES;
        } else {
            fLooperToken = owner->LooperToken();
            fHandlerToken = handler == owner ? -1 : handler->Token();
        }
    } else if (looper) {
        fLooperToken = looper->LooperToken();
    } else {
        status = B_BAD_VALUE;
    }
    if (result)
        *result = status;
}

bool BMessenger::IsValid() const
{
    return kit::find_looper_core(fLooperToken) != nullptr;
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const
{
    BMessage message(command);
    return SendMessage(&message, replyTo);
}

// Replies are not carried: nothing in the kit answers a message through its sender. Posting
// never blocks, so the timeout is never reached.
status_t BMessenger::SendMessage(BMessage* message, BHandler*, bigtime_t) const
{
    if (!message)
        return B_BAD_VALUE;
    return BLooper::PostTo(fLooperToken, fHandlerToken, *message);
}

bool BMessenger::LockTarget() const
{
    // The shared core stays alive while this thread waits, so a looper deleted meanwhile is
    // seen as dead here rather than touched after it was freed.
    std::shared_ptr<kit::LooperCore> core = kit::find_looper_core(fLooperToken);
    if (!core || !core->Acquire())
        return false;
    if (!core->Dead() && !core->Quitting())
        return true;
    core->Release();
    return false;
}

BHandler* BMessenger::Target(BLooper** looper) const
{
    std::shared_ptr<kit::LooperCore> core = kit::find_looper_core(fLooperToken);
    BLooper* target = core ? core->looper : nullptr;
    if (looper)
        *looper = target;
    if (!target || fHandlerToken < 0)
        return target;
    return find_handler_in_looper(target, fHandlerToken);
}

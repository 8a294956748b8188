// BMessenger: names a handler in a looper by tokens, never by pointer, so that sending to a
// target that has gone away fails with B_BAD_PORT_ID and touches nothing.
#pragma once

#include "SupportDefs.h"
#include "OS.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    BMessenger() = default;
    // Aims at handler in its looper, or at looper itself when handler is null.
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr, status_t* result = nullptr);
    // Kit-internal: from tokens (-1 as handler token: the looper itself).
    BMessenger(int32 looperToken, int32 handlerToken) : fLooperToken(looperToken), fHandlerToken(handlerToken) {}

    bool IsValid() const;   // the looper is alive
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr,
        bigtime_t timeout = B_INFINITE_TIMEOUT) const;

    // Locks the target's looper if it is still alive; false otherwise, and nothing is locked.
    bool LockTarget() const;
    // With the looper locked by LockTarget: the handler, or null when it is gone.
    BHandler* Target(BLooper** looper) const;

    int32 LooperToken() const { return fLooperToken; }
    int32 HandlerToken() const { return fHandlerToken; }
    bool operator==(const BMessenger& other) const = default;

private:
    int32 fLooperToken = -1;
    int32 fHandlerToken = -1;
};

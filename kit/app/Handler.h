// BHandler: something that receives messages inside a looper, with a next handler that gets
// what it passes on. Every handler has a token so that a BMessenger can name it safely.
#pragma once

#include <string>

#include "SupportDefs.h"

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // The chain: what is not handled goes to the next handler; the end of the chain drops it.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper; }
    void SetNextHandler(BHandler* handler) { fNextHandler = handler; }
    BHandler* NextHandler() const { return fNextHandler; }
    const char* Name() const { return fName.c_str(); }
    void SetName(const char* name) { fName = name ? name : ""; }

    // Unique in the process for the handler's life; never reused.
    int32 Token() const { return fToken; }

private:
    friend class BLooper;
    std::string fName;
    BLooper* fLooper = nullptr;
    BHandler* fNextHandler = nullptr;
    int32 fToken;
};

// The live handler with this token inside the looper, or null. The caller holds the looper's lock.
BHandler* find_handler_in_looper(BLooper* looper, int32 token);

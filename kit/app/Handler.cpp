// BHandler: tokens that are never reused, and the one place where the handler chain is walked.
#include "Handler.h"

#include <atomic>

#include "Looper.h"

namespace {

int32 next_handler_token()
{
    static std::atomic<int32> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

BHandler::BHandler(const char* name) : fName(name ? name : ""), fToken(next_handler_token()) {}

BHandler::~BHandler()
{
    // A looper clears its own fLooper before this runs, so only added handlers get here with one.
    if (fLooper)
        fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
    // What a handler passes to its base goes on along the chain; its end drops the message.
    if (fNextHandler)
        fNextHandler->MessageReceived(message);
}

BHandler* find_handler_in_looper(BLooper* looper, int32 token)
{
    if (!looper)
        return nullptr;
    for (BHandler* handler : looper->fHandlers) {
        if (handler->Token() == token)
            return handler;
    }
    return nullptr;
}

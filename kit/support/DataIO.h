// BDataIO: a stream of bytes that messages flatten to and unflatten from.
#pragma once

#include <sys/types.h>

#include "SupportDefs.h"

class BDataIO {
public:
    virtual ~BDataIO() = default;
    // Both return the number of bytes moved, or a negative status.
    virtual ssize_t Read(void* buffer, size_t size) = 0;
    virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

// The numbers rand() gives after srand(seed), from a state of their own: Randomize draws one
// a row, and rand() takes a lock and a call for each.
#pragma once

#include <cstdint>

#include "SupportDefs.h"

class RandDraws {
public:
    explicit RandDraws(unsigned seed) { Seed(seed); }

    // From now on, the numbers rand() would give after srand(seed).
    void Seed(unsigned seed);
    // The next of them, in 0..RAND_MAX: each the sum of the ones drawn 31 and 3 before it,
    // without its lowest bit.
    int32 Next()
    {
        const uint32_t sum = static_cast<uint32_t>(fLast[(fAt + kLag - kNear) % kLag]) + static_cast<uint32_t>(fLast[fAt]);
        fLast[fAt] = static_cast<int32>(sum);
        fAt = fAt + 1 == kLag ? 0 : fAt + 1;
        return static_cast<int32>(sum >> 1);
    }

private:
    static constexpr int32 kLag = 31;
    static constexpr int32 kNear = 3;

    int32 fLast[kLag];   // the last 31 sums, the oldest at fAt
    int32 fAt = 0;
};

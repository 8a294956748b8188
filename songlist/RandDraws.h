// The numbers rand() gives after srand(seed), from a state of their own: Randomize draws one
// a row, and rand() takes a lock for each.
#pragma once

#include <cstdlib>

#include "SupportDefs.h"

class RandDraws {
public:
    explicit RandDraws(unsigned seed) { Seed(seed); }
    // The state points into itself.
    RandDraws(const RandDraws&) = delete;
    RandDraws& operator=(const RandDraws&) = delete;

    // From now on, the numbers rand() would give after srand(seed).
    void Seed(unsigned seed);
    // The next of them, in 0..RAND_MAX.
    int32 Next();

private:
    // rand()'s own generator keeps a state of this many bytes; initstate_r takes the same
    // generator for it.
    char fState[128];
    random_data fData;
};

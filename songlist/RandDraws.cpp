// rand()'s generator (glibc's additive feedback one, as srand seeds it) drawn with its
// reentrant form: the same numbers, without a lock a draw.
#include "RandDraws.h"

#include <cstring>

void RandDraws::Seed(unsigned seed)
{
    // initstate_r reads the state it is handed before it sets it: it starts from zeros.
    std::memset(&fData, 0, sizeof fData);
    std::memset(fState, 0, sizeof fState);
    initstate_r(seed, fState, sizeof fState, &fData);
}

int32 RandDraws::Next()
{
    int32_t value = 0;
    random_r(&fData, &value);
    return value;
}

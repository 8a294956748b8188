// The seeding of rand()'s generator as srand does it, for the draws of a list's own.
#include "RandDraws.h"

// The first 31 numbers by the minimal standard generator (16807 times the last, modulo
// 2^31 - 1, worked out without overflow), the next three copies of the first ones, and the
// first 310 sums thrown away, as srand does; a seed of 0 seeds as 1 does. The seed is taken as
// an int32, so that a seed past 2^31 starts where rand()'s does.
void RandDraws::Seed(unsigned seed)
{
    int32 first[kLag + kNear];
    int32 word = static_cast<int32>(seed == 0 ? 1u : seed);
    first[0] = word;
    for (int32 i = 1; i < kLag; i++) {
        const int32 high = word / 127773, low = word % 127773;
        word = 16807 * low - 2836 * high;
        if (word < 0)
            word += 2147483647;
        first[i] = word;
    }
    for (int32 i = kLag; i < kLag + kNear; i++)
        first[i] = first[i - kLag];
    // The ones the next sum reads, the oldest first.
    for (int32 i = 0; i < kLag; i++)
        fLast[(i + kNear) % kLag] = first[i + kNear];
    fAt = kNear;
    for (int32 i = 0; i < 310; i++)
        Next();
}

// The script's pseudo-random generator: a 31-bit Galois shift register
// seeded from the host's millisecond tick, whitened by an integer noise
// hash. One RandomState lives in the host context and is shared by the
// players of one engine instance; it starts zeroed (unseeded).
#ifndef LUMARIND_SCRIPT_RANDOM_H
#define LUMARIND_SCRIPT_RANDOM_H

#include <stdint.h>

struct RandomState {
    uint32_t state;  // 0 means not yet seeded
    uint32_t tap;    // 0x48000000
    uint32_t limit;  // 0x7FFFFFFF, written at seeding only
};
static_assert(sizeof(RandomState) == 12, "RandomState layout");

// The clock used for seeding: the host's millisecond tick count
// (Host_GetTickCount).
typedef uint32_t (*RandomTickFn)(void);

void Random_Seed(RandomState* rs, RandomTickFn tick);
int32_t Random_Noise(int32_t x);
// Next value in 0..0x7FFFFFFF; seeds first when unseeded.
int32_t Random_Next(RandomState* rs, RandomTickFn tick);
// 0 when n <= 0 (the generator does not advance), else Random_Next mod n.
int32_t Random_Int(int32_t n, RandomState* rs, RandomTickFn tick);

#endif

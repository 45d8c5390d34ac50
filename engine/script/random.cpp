// The script's random generator: one Galois step of a shift register with
// tap 0x48000000 per draw, the state times 71 passed through an integer
// noise hash. The hash is defined on wrapping signed 32-bit arithmetic with
// arithmetic right shifts; it is computed in unsigned arithmetic here.
#include "script/random.h"

enum {
    RANDOM_TAP = 0x48000000,
    RANDOM_LIMIT = 0x7FFFFFFF,
};

void Random_Seed(RandomState* rs, RandomTickFn tick)
{
    rs->state = tick();
    rs->tap = RANDOM_TAP;
    rs->limit = RANDOM_LIMIT;
}

static inline uint32_t Random_Asr(uint32_t v, int n) { return (uint32_t)((int32_t)v >> n); }

int32_t Random_Noise(int32_t x)
{
    uint32_t v = (uint32_t)x;
    v = (v ^ (v << 13)) - Random_Asr(v, 21);
    v = v + ((v * (v * v * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu);
    v = (v ^ (v << 13)) - Random_Asr(v, 21);
    return (int32_t)v;
}

int32_t Random_Next(RandomState* rs, RandomTickFn tick)
{
    // A seed tick of 0 leaves the state at 0, so the next draw seeds again.
    if (rs->state == 0)
        Random_Seed(rs, tick);
    uint32_t s = rs->state;
    uint32_t next = s >> 1;
    if (s & 1)
        next ^= rs->tap;
    rs->state = next;
    return Random_Noise((int32_t)(next * 71u)) & 0x7FFFFFFF;
}

int32_t Random_Int(int32_t n, RandomState* rs, RandomTickFn tick)
{
    if (n <= 0)
        return 0;
    return Random_Next(rs, tick) % n;
}

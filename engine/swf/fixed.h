// 16.16 fixed-point scalar arithmetic: rounded and saturating products,
// saturating sums and division with fixed special cases. Every rounded
// 16.16 product in the engine goes through Fixed_MulRound so that all
// geometry rounds the same way.
#ifndef LUMARIND_SWF_FIXED_H
#define LUMARIND_SWF_FIXED_H

#include <stdint.h>

enum {
    FIXED_ONE = 0x10000,          // 1.0 in 16.16
    FIXED_MAX = 0x7FFFFFFF,       // saturated positive result
};
#define FIXED_MIN ((int32_t)0x80000000)  // saturated negative result

// floor((x*y + 0x8000) / 65536), cut to 32 bits (half rounds up). Inline:
// it sits in every per-point transform.
inline int32_t Fixed_MulRound(int32_t x, int32_t y)
{
    int64_t p = (int64_t)x * y + 0x8000;  // |x*y| <= 2^62: no overflow
    return (int32_t)(uint32_t)(uint64_t)(p >> 16);
}

// v cut to the 32-bit range (FIXED_MIN to FIXED_MAX).
inline int32_t Fixed_Saturate32(int64_t v)
{
    return v > FIXED_MAX ? FIXED_MAX : (v < FIXED_MIN ? FIXED_MIN : (int32_t)v);
}

// The same product as Fixed_MulRound; when it does not fit 32 bits stores FIXED_MAX or
// FIXED_MIN and returns true.
bool Fixed_MulChecked(int32_t x, int32_t y, int32_t* out);

// x + y; on signed overflow stores FIXED_MAX (x >= 0) or FIXED_MIN (x < 0)
// and returns true.
bool Fixed_AddChecked(int32_t x, int32_t y, int32_t* out);

// x / y with n fraction bits (0..31), rounded to nearest, half away from
// zero. x == 0 gives 0; y == 0 gives FIXED_MAX or FIXED_MIN by the sign of
// x; y of FIXED_MAX or FIXED_MIN gives 0. A quotient beyond 32 bits
// saturates to FIXED_MAX or FIXED_MIN by the sign of the result.
int32_t Fixed_DivBits(int32_t x, int32_t y, int n);

// 16.16 division: Fixed_DivBits(x, y, 16).
int32_t Fixed_Div(int32_t x, int32_t y);

#endif

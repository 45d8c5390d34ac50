// 16.16 scalar arithmetic. Products are formed in 64 bits (one 32x32->64
// multiply on i386) and cut to 32 bits the way the 16-bit-halves form of
// the same product wraps; sums wrap in unsigned arithmetic.
#include "swf/fixed.h"

bool Fixed_MulChecked(int32_t x, int32_t y, int32_t* out)
{
    int64_t p = ((int64_t)x * y + 0x8000) >> 16;
    if (p > INT32_MAX) {
        *out = FIXED_MAX;
        return true;
    }
    if (p < INT32_MIN) {
        *out = FIXED_MIN;
        return true;
    }
    *out = (int32_t)p;
    return false;
}

bool Fixed_AddChecked(int32_t x, int32_t y, int32_t* out)
{
    int32_t s = (int32_t)((uint32_t)x + (uint32_t)y);
    if ((x < 0) == (y < 0) && (s < 0) != (x < 0)) {
        *out = x < 0 ? FIXED_MIN : FIXED_MAX;
        return true;
    }
    *out = s;
    return false;
}

int32_t Fixed_DivBits(int32_t x, int32_t y, int n)
{
    if (x == 0)
        return 0;
    if (y == 0)
        return x > 0 ? FIXED_MAX : FIXED_MIN;
    if (y == FIXED_MAX || y == FIXED_MIN)
        return 0;

    bool negative = (x < 0) != (y < 0);
    uint32_t ux = x < 0 ? 0u - (uint32_t)x : (uint32_t)x;
    uint32_t uy = y < 0 ? 0u - (uint32_t)y : (uint32_t)y;
    // The largest magnitude that fits the result's sign.
    uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;

    // Long division of the magnitudes: integer part, then n fraction bits.
    // A divisor below 2^24 leaves room for eight remainder bits per step.
    uint64_t q = ux / uy;
    uint32_t r = ux % uy;
    int left = n;
    while (left > 0 && q <= limit) {
        if (uy <= 0xFFFFFF) {
            int k = left < 8 ? left : 8;
            uint32_t wide = r << k;  // r < 2^24, k <= 8: fits
            q = (q << k) | (wide / uy);
            r = wide % uy;
            left -= k;
        } else {
            // r < uy < 2^32: keep the bit shifted out of r.
            uint32_t carry = r >> 31;
            r <<= 1;
            q <<= 1;
            if (carry || r >= uy) {
                r -= uy;  // the true difference is below uy: exact mod 2^32
                q |= 1;
            }
            left--;
        }
    }
    if (left == 0 && r >= uy - r)  // twice the remainder is at least |y|
        q++;
    // Saturate rather than wrap: a ratio too large for 32 bits is the
    // largest value of its sign (callers such as the arctangent rely on it).
    if (left > 0 || q > limit)
        return negative ? FIXED_MIN : FIXED_MAX;
    uint32_t mag = (uint32_t)q;
    return negative ? (int32_t)(0u - mag) : (int32_t)mag;
}

int32_t Fixed_Div(int32_t x, int32_t y) { return Fixed_DivBits(x, y, 16); }

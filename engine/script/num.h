// Script numbers: signed 32.32 fixed point with saturating arithmetic.
// A Num is four 16-bit words, least significant first, forming a
// two's-complement 64-bit pattern N whose value is N / 2^32. The largest
// pattern is +infinity and the smallest -infinity (which also stands for a
// value that is not a number); every other pattern is finite.
#ifndef LUMARIND_SCRIPT_NUM_H
#define LUMARIND_SCRIPT_NUM_H

#include <stdint.h>

struct Num {
    uint16_t w[4];
};
static_assert(sizeof(Num) == 8, "Num layout");

#define NUM_POS_INFINITY_BITS 0x7FFFFFFFFFFFFFFFull
#define NUM_NEG_INFINITY_BITS 0x8000000000000000ull

// The 64-bit pattern of x, and x set from a pattern.
inline uint64_t Num_Bits(const Num* x)
{
    return (uint64_t)x->w[0] | ((uint64_t)x->w[1] << 16) | ((uint64_t)x->w[2] << 32) |
           ((uint64_t)x->w[3] << 48);
}
inline void Num_SetBits(Num* x, uint64_t bits)
{
    x->w[0] = (uint16_t)bits;
    x->w[1] = (uint16_t)(bits >> 16);
    x->w[2] = (uint16_t)(bits >> 32);
    x->w[3] = (uint16_t)(bits >> 48);
}
// An integer as a Num (exact), and the integer part (upper 32 bits, so the
// floor: -1.5 gives -2).
inline void Num_SetInt(Num* x, int32_t v) { Num_SetBits(x, (uint64_t)(uint32_t)v << 32); }
inline int32_t Num_IntPart(const Num* x) { return (int32_t)(uint32_t)(Num_Bits(x) >> 32); }
inline bool Num_IsZero(const Num* x) { return Num_Bits(x) == 0; }

void Num_SetInfinity(Num* out, bool negative);
// +1 for +infinity, -1 for -infinity, 0 otherwise.
int Num_InfinityKind(const Num* x);

// 16.16 to Num: 0x7FFFFFFF and 0x80000000 are the infinities.
void Num_SetFixed(int32_t value, Num* out);
void Num_FromFixed(Num* out, int32_t value);
// Num to 16.16, saturating at 0x7FFFFFFF and 0x80000000.
int32_t Num_ToFixed(const Num* x);

void Num_Negate(Num* x);
void Num_CopyNegated(const Num* source, Num* destination);

// Inline: the interpreter's arithmetic runs them on every pass of a loop.
inline bool Num_Less(const Num* a, const Num* b)
{
    // Signed order of the patterns: flip the sign bits and compare unsigned.
    return (Num_Bits(a) ^ NUM_NEG_INFINITY_BITS) < (Num_Bits(b) ^ NUM_NEG_INFINITY_BITS);
}
bool Num_Greater(const Num* a, const Num* b);
bool Num_LessUnsigned(const Num* a, const Num* b);
bool Num_Equals(const Num* a, const Num* b);

// In place on a, saturating to the infinities.
inline void Num_Add(Num* a, const Num* b)
{
    uint64_t x = Num_Bits(a);
    uint64_t y = Num_Bits(b);
    if (x == NUM_POS_INFINITY_BITS || x == NUM_NEG_INFINITY_BITS)
        return;
    if (y == NUM_POS_INFINITY_BITS || y == NUM_NEG_INFINITY_BITS) {
        Num_SetBits(a, y);
        return;
    }
    uint64_t s = x + y;
    bool nx = (x >> 63) != 0;
    if (nx == ((y >> 63) != 0) && ((s >> 63) != 0) != nx)
        s = nx ? NUM_NEG_INFINITY_BITS : NUM_POS_INFINITY_BITS;
    Num_SetBits(a, s);
}
void Num_Sub(Num* a, const Num* b);
void Num_Mul(Num* a, const Num* b);
// out = a / b for a finite a; out may be a.
void Num_Div(const Num* a, const Num* b, Num* out);
// a = a / b, also for an infinite a.
void Num_DivInPlace(Num* a, const Num* b);

int Num_CountLeadingZeros16(uint16_t w);
int Num_CountLeadingZeros(const Num* x);
// n <= 0 does nothing, n >= 64 gives 0.
void Num_ShiftLeft(Num* x, int n);
// Unsigned 64-bit division of two non-negative patterns; divisor not 0.
void Num_DivCore(const Num* dividend, const Num* divisor, Num* quotient, Num* remainder);

#endif

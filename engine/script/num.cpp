// Script number arithmetic on the 64-bit pattern of a Num. Finite values
// saturate to the infinities instead of wrapping; every wrap is computed
// in unsigned arithmetic. i386 has no 128-bit type: the product is built
// from 32x32->64 pieces, the quotient by integer division of the patterns
// followed by a long division of the remainder for the fraction.
#include "script/num.h"

static inline bool Num_BitsNegative(uint64_t v) { return (v >> 63) != 0; }
static inline bool Num_BitsInfinite(uint64_t v)
{
    return v == NUM_POS_INFINITY_BITS || v == NUM_NEG_INFINITY_BITS;
}
static inline uint64_t Num_InfinityBits(bool negative)
{
    return negative ? NUM_NEG_INFINITY_BITS : NUM_POS_INFINITY_BITS;
}
static inline uint64_t Num_NegateBits(uint64_t v)
{
    if (v == NUM_POS_INFINITY_BITS)
        return NUM_NEG_INFINITY_BITS;
    if (v == NUM_NEG_INFINITY_BITS)
        return NUM_POS_INFINITY_BITS;
    return 0 - v;
}
// Magnitude of a finite pattern (never the -infinity pattern, so it fits).
static inline uint64_t Num_Magnitude(uint64_t v) { return Num_BitsNegative(v) ? 0 - v : v; }

static int Num_Clz64(uint64_t v)
{
    if (v == 0)
        return 64;
    uint32_t hi = (uint32_t)(v >> 32);
    if (hi)
        return __builtin_clz(hi);
    return 32 + __builtin_clz((uint32_t)v);
}

void Num_SetInfinity(Num* out, bool negative) { Num_SetBits(out, Num_InfinityBits(negative)); }

int Num_InfinityKind(const Num* x)
{
    uint64_t v = Num_Bits(x);
    if (v == NUM_POS_INFINITY_BITS)
        return 1;
    if (v == NUM_NEG_INFINITY_BITS)
        return -1;
    return 0;
}

void Num_SetFixed(int32_t value, Num* out)
{
    if (value == 0x7FFFFFFF)
        Num_SetInfinity(out, false);
    else if (value == (int32_t)0x80000000)
        Num_SetInfinity(out, true);
    else
        Num_SetBits(out, (uint64_t)(int64_t)value << 16);
}

void Num_FromFixed(Num* out, int32_t value) { Num_SetFixed(value, out); }

int32_t Num_ToFixed(const Num* x)
{
    uint64_t v = Num_Bits(x);
    int32_t ip = (int32_t)(uint32_t)(v >> 32);  // the floor of the value
    if (ip < -32768)
        return (int32_t)0x80000000;
    if (ip >= 32768)
        return 0x7FFFFFFF;
    return (int32_t)(uint32_t)(v >> 16);
}

void Num_Negate(Num* x) { Num_SetBits(x, Num_NegateBits(Num_Bits(x))); }

void Num_CopyNegated(const Num* source, Num* destination)
{
    Num_SetBits(destination, Num_NegateBits(Num_Bits(source)));
}


bool Num_Greater(const Num* a, const Num* b) { return !Num_Equals(a, b) && !Num_Less(a, b); }

bool Num_LessUnsigned(const Num* a, const Num* b) { return Num_Bits(a) < Num_Bits(b); }

bool Num_Equals(const Num* a, const Num* b) { return Num_Bits(a) == Num_Bits(b); }


void Num_Sub(Num* a, const Num* b)
{
    uint64_t x = Num_Bits(a);
    uint64_t y = Num_Bits(b);
    if (Num_BitsInfinite(x))
        return;
    if (Num_BitsInfinite(y)) {
        Num_SetBits(a, Num_NegateBits(y));
        return;
    }
    uint64_t d = x - y;
    bool nx = Num_BitsNegative(x);
    if (nx != Num_BitsNegative(y) && Num_BitsNegative(d) != nx)
        d = Num_InfinityBits(nx);
    Num_SetBits(a, d);
}

void Num_Mul(Num* a, const Num* b)
{
    uint64_t x = Num_Bits(a);
    uint64_t y = Num_Bits(b);
    if (x == 0 || y == 0) {
        Num_SetBits(a, 0);
        return;
    }
    if (Num_BitsInfinite(x))
        return;
    if (Num_BitsInfinite(y)) {
        Num_SetBits(a, y);  // an infinity keeps its own sign
        return;
    }
    bool negative = Num_BitsNegative(x) != Num_BitsNegative(y);
    uint64_t ux = Num_Magnitude(x);
    uint64_t uy = Num_Magnitude(y);
    uint32_t xl = (uint32_t)ux, xh = (uint32_t)(ux >> 32);
    uint32_t yl = (uint32_t)uy, yh = (uint32_t)(uy >> 32);
    if ((xl | yl) == 0) {
        // Two whole numbers, the usual case: the product of the integer
        // parts, with nothing to round.
        uint64_t hh = (uint64_t)xh * yh;
        if (hh >> 31) {
            Num_SetInfinity(a, negative);
            return;
        }
        Num_SetBits(a, negative ? 0 - (hh << 32) : hh << 32);
        return;
    }

    // 128-bit product plus 2^31 (half up for the 32 dropped bits); keep
    // bits 32..95 and note anything at bit 95 or above.
    uint64_t ll = (uint64_t)xl * yl + 0x80000000u;  // < 2^64: no carry out
    uint64_t lh = (uint64_t)xl * yh;
    uint64_t hl = (uint64_t)xh * yl;
    uint64_t hh = (uint64_t)xh * yh;
    uint64_t w1 = (ll >> 32) + (uint32_t)lh + (uint32_t)hl;
    uint64_t w2 = (w1 >> 32) + (lh >> 32) + (hl >> 32) + (uint32_t)hh;
    uint64_t w3 = (w2 >> 32) + (hh >> 32);
    uint64_t result = ((uint64_t)(uint32_t)w2 << 32) | (uint32_t)w1;
    if (w3 != 0 || Num_BitsNegative(result)) {
        Num_SetInfinity(a, negative);
        return;
    }
    Num_SetBits(a, negative ? 0 - result : result);
}

void Num_DivCore(const Num* dividend, const Num* divisor, Num* quotient, Num* remainder)
{
    uint64_t n = Num_Bits(dividend);
    uint64_t d = Num_Bits(divisor);
    uint64_t q, r;
    if (d == ((uint64_t)2 << 32)) {  // 2.0, the common halving
        q = n >> 33;
        r = n & (((uint64_t)1 << 33) - 1);
    } else {
        q = n / d;
        r = n % d;
    }
    Num_SetBits(quotient, q);
    Num_SetBits(remainder, r);
}

void Num_Div(const Num* a, const Num* b, Num* out)
{
    uint64_t x = Num_Bits(a);
    uint64_t y = Num_Bits(b);
    if (x == 0) {
        Num_SetBits(out, 0);
        return;
    }
    if (y == 0) {
        Num_SetInfinity(out, Num_BitsNegative(x));
        return;
    }
    if (Num_BitsInfinite(y)) {
        Num_SetBits(out, 0);
        return;
    }
    bool negative = Num_BitsNegative(x) != Num_BitsNegative(y);
    uint64_t ux = Num_Magnitude(x);
    uint64_t uy = Num_Magnitude(y);
    Num nx, ny, nq, nr;
    Num_SetBits(&nx, ux);
    Num_SetBits(&ny, uy);
    Num_DivCore(&nx, &ny, &nq, &nr);
    uint64_t q = Num_Bits(&nq);
    uint64_t r = Num_Bits(&nr);
    if (q >= 0x80000000u) {
        Num_SetInfinity(out, negative);
        return;
    }
    Num result;
    Num_SetBits(&result, q << 32);
    if (r != 0) {
        // 33 quotient bits of r / uy (r < uy < 2^63), taken in chunks as wide
        // as the remainder's free top bits allow.
        uint64_t frac = 0;
        int left = 33;
        while (left > 0) {
            if (r == 0) {
                frac <<= left;
                break;
            }
            int k = Num_Clz64(r);
            if (k > left)
                k = left;
            r <<= k;
            frac = (frac << k) | (r / uy);
            r %= uy;
            left -= k;
        }
        // Half up on the 32nd fraction bit; the rounding may carry a whole
        // 1.0 into the integer part, and a sum that lands on the largest
        // pattern is +infinity.
        Num fraction;
        Num_SetBits(&fraction, (frac + 1) >> 1);
        Num_Add(&result, &fraction);
    }
    if (negative)
        Num_Negate(&result);
    *out = result;
}

void Num_DivInPlace(Num* a, const Num* b)
{
    if (Num_InfinityKind(b) != 0) {
        Num_SetBits(a, 0);
        return;
    }
    if (Num_InfinityKind(a) != 0)
        return;
    Num_Div(a, b, a);
}

int Num_CountLeadingZeros16(uint16_t w)
{
    if (w == 0)
        return 16;
    return __builtin_clz((uint32_t)w) - 16;
}

int Num_CountLeadingZeros(const Num* x) { return Num_Clz64(Num_Bits(x)); }

void Num_ShiftLeft(Num* x, int n)
{
    if (n <= 0)
        return;
    if (n >= 64) {
        Num_SetBits(x, 0);
        return;
    }
    Num_SetBits(x, Num_Bits(x) << n);
}

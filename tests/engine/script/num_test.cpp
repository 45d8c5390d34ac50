// Script numbers: exact cases at the saturation and rounding edges, and
// sweeps of the arithmetic against plain references built without a
// 128-bit type (long double sums, 16-bit-limb products, bitwise long
// division).
#include <gtest/gtest.h>

#include <random>

#include "script/num.h"

namespace {

// A number is a signed 64-bit pattern with 32 fraction bits, so 1 is 0x100000000. The largest and
// the smallest pattern serve as the infinities, and everything between them is finite.
const uint64_t kPosInf = 0x7FFFFFFFFFFFFFFFull;
const uint64_t kNegInf = 0x8000000000000000ull;

Num B(uint64_t bits)
{
    Num n;
    Num_SetBits(&n, bits);
    return n;
}
// An integer or a value with a 32-bit fraction, as a pattern.
uint64_t I(int64_t v) { return (uint64_t)v << 32; }
// Unsigned subtraction wraps, so this is defined for every pattern. The smallest pattern maps to
// itself.
uint64_t Neg(uint64_t bits) { return 0 - bits; }

TEST(NumLayout, WordsLeastSignificantFirst)
{
    Num n = B(0x0123456789ABCDEFull);
    EXPECT_EQ(0xCDEF, n.w[0]);
    EXPECT_EQ(0x89AB, n.w[1]);
    EXPECT_EQ(0x4567, n.w[2]);
    EXPECT_EQ(0x0123, n.w[3]);
    Num_SetInfinity(&n, false);
    EXPECT_EQ(0x7FFF, n.w[3]);
    EXPECT_EQ(0xFFFF, n.w[0]);
    EXPECT_EQ(1, Num_InfinityKind(&n));
    Num_SetInfinity(&n, true);
    EXPECT_EQ(0x8000, n.w[3]);
    EXPECT_EQ(0, n.w[0]);
    EXPECT_EQ(-1, Num_InfinityKind(&n));
    // One step below the largest pattern is already an ordinary number.
    n = B(kPosInf - 1);
    EXPECT_EQ(0, Num_InfinityKind(&n));
    Num_SetInt(&n, -2);
    EXPECT_EQ(I(-2), Num_Bits(&n));
    // The whole part rounds down, not toward zero: -1.5 is -2 plus a fraction of 0.5.
    n = B(Neg(I(3) / 2));  // -1.5
    EXPECT_EQ(-2, Num_IntPart(&n));
}

enum Op { ADD, SUB, MUL, DIV };

struct ArithCase {
    const char* what;
    Op op;
    // Raw patterns, not integers: the number 5 is written I(5), and a plain 1 means 2^-32.
    uint64_t a, b, expect;
};

uint64_t Apply(Op op, uint64_t a, uint64_t b)
{
    // The operations write into their first operand, so the result is read back from x.
    Num x = B(a), y = B(b);
    switch (op) {
    case ADD: Num_Add(&x, &y); break;
    case SUB: Num_Sub(&x, &y); break;
    case MUL: Num_Mul(&x, &y); break;
    case DIV: Num_DivInPlace(&x, &y); break;
    }
    return Num_Bits(&x);
}

TEST(NumArith, ExactCases)
{
    const uint64_t half = 0x80000000u;  // 0.5
    // Two rows traced: 2^-32 * 0.5 is 1 * 0x80000000; adding the rounding half 0x80000000 gives
    // 2^32, and shifting right by 32 leaves 1. In the quotient that rounds onto +inf, the exact
    // value is 2^63 - 4/3, whose nearest integer is 2^63 - 1, the pattern of the infinity itself.
    const ArithCase cases[] = {
        {"+inf + -inf stays +inf", ADD, kPosInf, kNegInf, kPosInf},
        {"-inf + 5", ADD, kNegInf, I(5), kNegInf},
        {"5 + -inf", ADD, I(5), kNegInf, kNegInf},
        {"(2^31-1) + 1", ADD, I(0x7FFFFFFF), I(1), kPosInf},
        {"-2^31+1 + -1 lands on -inf", ADD, Neg(I(0x7FFFFFFF)), Neg(I(1)), kNegInf},
        {"opposite signs never saturate", ADD, kPosInf - 1, Neg(I(0x7FFFFFFF)), 0xFFFFFFFEull},
        {"5 - +inf", SUB, I(5), kPosInf, kNegInf},
        {"5 - -inf", SUB, I(5), kNegInf, kPosInf},
        {"-inf - 5", SUB, kNegInf, I(5), kNegInf},
        {"+inf - +inf stays", SUB, kPosInf, kPosInf, kPosInf},
        {"(-2^31+1) - 2", SUB, Neg(I(0x7FFFFFFF)), I(2), kNegInf},
        {"(2^31-1) - -1", SUB, I(0x7FFFFFFF), Neg(I(1)), kPosInf},
        {"1 - 3", SUB, I(1), I(3), Neg(I(2))},
        {"0 * +inf", MUL, 0, kPosInf, 0},
        {"+inf * 0", MUL, kPosInf, 0, 0},
        {"-3 * +inf keeps the infinity's sign", MUL, Neg(I(3)), kPosInf, kPosInf},
        {"-inf * -3", MUL, kNegInf, Neg(I(3)), kNegInf},
        {"2^30 * 2^30", MUL, I(1 << 30), I(1 << 30), kPosInf},
        {"-2^30 * 2^30", MUL, Neg(I(1 << 30)), I(1 << 30), kNegInf},
        {"1.5 * 1.5", MUL, I(1) + half, I(1) + half, I(2) + 0x40000000u},
        {"-1.5 * 1.5", MUL, Neg(I(1) + half), I(1) + half, Neg(I(2) + 0x40000000u)},
        {"2^-32 * 0.5 rounds half up", MUL, 1, half, 1},
        {"-2^-32 * 0.5: the magnitude rounds, then the sign", MUL, Neg(1), half, Neg(1)},
        {"2^-32 * (0.5 - 2^-32) rounds down", MUL, 1, half - 1, 0},
        {"46341^2 just fits", MUL, I(46340), I(46340), I(2147395600)},
        {"65536 * 32768 is 2^31", MUL, I(65536), I(32768), kPosInf},
        {"1 / 3", DIV, I(1), I(3), 0x55555555u},
        {"2 / 3 rounds up", DIV, I(2), I(3), 0xAAAAAAABu},
        {"-2 / 3", DIV, Neg(I(2)), I(3), Neg(0xAAAAAAABu)},
        {"2 / -3", DIV, I(2), Neg(I(3)), Neg(0xAAAAAAABu)},
        {"(24 - 2^-32) / 4 rounds up to the next integer", DIV, I(24) - 1, I(4), I(6)},
        {"rounding onto the largest pattern is +inf", DIV, 3 * (1ull << 61) - 1, 0xC0000000u,
         kPosInf},
        {"and with a negative sign -inf", DIV, Neg(3 * (1ull << 61) - 1), 0xC0000000u, kNegInf},
        {"5 / 0", DIV, I(5), 0, kPosInf},
        {"-5 / 0", DIV, Neg(I(5)), 0, kNegInf},
        {"0 / 0", DIV, 0, 0, 0},
        {"5 / +inf", DIV, I(5), kPosInf, 0},
        {"+inf / +inf", DIV, kPosInf, kPosInf, 0},
        {"-inf / 2", DIV, kNegInf, I(2), kNegInf},
        {"+inf / 0", DIV, kPosInf, 0, kPosInf},
        {"2^30 / 0.5", DIV, I(1 << 30), half, kPosInf},
        {"-2^30 / 0.5", DIV, Neg(I(1 << 30)), half, kNegInf},
        {"7 / 2.0 (halving path)", DIV, I(7), I(2), I(3) + half},
        {"1 / 2^31-1", DIV, I(1), I(0x7FFFFFFF), 2},
        {"tiny / tiny", DIV, 3, 2, I(1) + half},
    };
    // Apply runs again for the message because the comparison would otherwise print the patterns
    // in decimal only.
    for (const ArithCase& c : cases)
        EXPECT_EQ(c.expect, Apply(c.op, c.a, c.b)) << c.what << std::hex << " got 0x"
                                                    << Apply(c.op, c.a, c.b);
}

TEST(NumArith, DivLeavesItsOperandsAndMayWriteOverThem)
{
    // 10 / 4 is 2.5, that is I(2) plus half of 2^32. The second call names a as operand and result
    // at once, so the quotient may not overwrite a before it has been fully used.
    Num a = B(I(10)), b = B(I(4)), out;
    Num_Div(&a, &b, &out);
    EXPECT_EQ(I(2) + 0x80000000u, Num_Bits(&out));
    EXPECT_EQ(I(10), Num_Bits(&a));
    EXPECT_EQ(I(4), Num_Bits(&b));
    Num_Div(&a, &b, &a);
    EXPECT_EQ(I(2) + 0x80000000u, Num_Bits(&a));
}

// --- references --------------------------------------------------------

bool IsInf(uint64_t v) { return v == kPosInf || v == kNegInf; }

uint64_t RefAddSub(uint64_t a, uint64_t b, bool sub)
{
    // An infinite first operand wins over everything, even an opposite infinity: +inf + -inf stays
    // +inf.
    if (IsInf(a))
        return a;
    // Subtracting an infinity gives the opposite one.
    if (IsInf(b))
        return sub ? (b == kPosInf ? kNegInf : kPosInf) : b;
    // Sums of two 64-bit integers are exact in a 64-bit mantissa.
    long double s = (long double)(int64_t)a + (sub ? -(long double)(int64_t)b : (long double)(int64_t)b);
    // The limit itself counts as infinite, as its pattern is the infinity's. This also keeps the
    // conversion back to int64_t in range.
    if (s >= 9223372036854775807.0L)
        return kPosInf;
    if (s <= -9223372036854775808.0L)
        return kNegInf;
    return (uint64_t)(int64_t)s;
}

// The smallest pattern has no positive counterpart and comes back as 2^63. The callers deal with
// infinities before they ask for a magnitude.
uint64_t Mag(uint64_t v) { return (v >> 63) ? 0 - v : v; }

uint64_t WithSign(uint64_t mag, bool negative)
{
    // A magnitude of 2^63 - 1 saturates for negative results too, although its negation would be
    // the finite kNegInf + 1.
    if (mag >= kPosInf)
        return negative ? kNegInf : kPosInf;
    return negative ? 0 - mag : mag;
}

uint64_t RefMul(uint64_t a, uint64_t b)
{
    // Zero is tested before the infinities, so 0 * +inf is 0.
    if (a == 0 || b == 0)
        return 0;
    // The infinity keeps its own sign whatever the sign of the other factor: -3 * +inf is +inf.
    if (IsInf(a))
        return a;
    if (IsInf(b))
        return b;
    bool negative = (a >> 63) != (b >> 63);
    uint64_t x = Mag(a), y = Mag(b);
    // Schoolbook over 16-bit limbs into eight 16-bit result limbs.
    uint32_t xl[4], yl[4];
    for (int i = 0; i < 4; i++) {
        xl[i] = (uint32_t)(x >> (16 * i)) & 0xFFFF;
        yl[i] = (uint32_t)(y >> (16 * i)) & 0xFFFF;
    }
    // Products reach index 6; the places above them take the carries. Each place sums at most four
    // products below 2^32 and a carry, far from filling 64 bits.
    uint64_t acc[9] = {0};
    // Added before the low 32 bits are dropped, which rounds the magnitude half up; the sign is
    // applied afterwards.
    acc[1] = 0x8000;  // 2^31 = 0x8000 at limb 1
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            acc[i + j] += (uint64_t)xl[i] * yl[j];
    uint32_t limb[9];
    uint64_t carry = 0;
    for (int k = 0; k < 9; k++) {
        uint64_t v = acc[k] + carry;
        limb[k] = (uint32_t)(v & 0xFFFF);
        carry = v >> 16;
    }
    // Bits 32..95 are limbs 2..5; bit 95 and above overflow.
    if ((limb[5] & 0x8000) || limb[6] || limb[7] || limb[8] || carry)
        return negative ? kNegInf : kPosInf;
    // Starting at limb 2 is the shift right by 32 that brings a product with 64 fraction bits back
    // to 32.
    uint64_t r = (uint64_t)limb[2] | ((uint64_t)limb[3] << 16) | ((uint64_t)limb[4] << 32) |
                 ((uint64_t)limb[5] << 48);
    // Unlike WithSign, this leaves a negative magnitude of 2^63 - 1 finite, as kNegInf + 1.
    return negative ? 0 - r : r;
}

uint64_t RefDiv(uint64_t a, uint64_t b)
{
    // The order of these tests settles the mixed cases: inf / inf is 0, inf / 0 keeps the
    // infinity, and 0 / 0 is 0.
    if (IsInf(b))
        return 0;
    if (IsInf(a))
        return a;
    if (a == 0)
        return 0;
    if (b == 0)
        return (a >> 63) ? kNegInf : kPosInf;
    bool negative = (a >> 63) != (b >> 63);
    uint64_t x = Mag(a), y = Mag(b);
    // Q = floor(x * 2^33 / y) by one quotient bit per numerator bit; the
    // result is (Q + 1) / 2, saturating once the integer part reaches 2^31.
    uint64_t rem = 0, q = 0;
    bool over = false;
    // The numerator is x with 33 zero bits appended, 97 bits taken from the top. The extra bit
    // beyond the 32 of the fraction is the one that rounds. For 2 / 3 Q is 0x155555555, and (Q +
    // 1) / 2 gives 0xAAAAAAAB.
    for (int bit = 63 + 33; bit >= 0; bit--) {
        uint64_t nb = bit >= 33 ? (x >> (bit - 33)) & 1 : 0;
        rem = (rem << 1) | nb;  // rem < 2y < 2^64
        // The top bit is about to be shifted out, so the quotient no longer fits in 64 bits and
        // must saturate whatever the remaining bits are.
        if (q >> 63)
            over = true;
        q <<= 1;
        if (rem >= y) {
            rem -= y;
            q |= 1;
        }
    }
    if (over)
        return negative ? kNegInf : kPosInf;
    uint64_t r = (q >> 1) + (q & 1);  // (Q + 1) >> 1 without overflow
    return WithSign(r, negative);
}

// Patterns of every magnitude, both signs, with the infinities and zero
// mixed in.
uint64_t RandomPattern(std::mt19937& rng)
{
    // Three of the 64 values choose the infinities and zero, which random bits would practically
    // never hit.
    uint32_t pick = rng() % 64;
    if (pick == 0)
        return kPosInf;
    if (pick == 1)
        return kNegInf;
    if (pick == 2)
        return 0;
    uint64_t v = ((uint64_t)rng() << 32) | rng();
    // A shift of 0 to 63 spreads the values over all magnitudes; unshifted, nearly all would be
    // huge and most products would saturate.
    v >>= rng() % 64;
    if (pick & 1)
        v = 0 - v;
    return v;
}

TEST(NumArith, MatchesPlainReferences)
{
    // The fixed seed gives the same operands on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    for (int i = 0; i < 300000; i++) {
        uint64_t a = RandomPattern(rng), b = RandomPattern(rng);
        ASSERT_EQ(RefAddSub(a, b, false), Apply(ADD, a, b)) << std::hex << a << " + " << b;
        ASSERT_EQ(RefAddSub(a, b, true), Apply(SUB, a, b)) << std::hex << a << " - " << b;
        ASSERT_EQ(RefMul(a, b), Apply(MUL, a, b)) << std::hex << a << " * " << b;
        ASSERT_EQ(RefDiv(a, b), Apply(DIV, a, b)) << std::hex << a << " / " << b;
    }
}

TEST(NumArith, DivCoreHalvingPathMatchesGeneralDivision)
{
    std::mt19937 rng(9);
    Num two = B(I(2));
    for (int i = 0; i < 10000; i++) {
        // A shift of at least 1 clears the sign bit, leaving nonnegative dividends only.
        uint64_t v = (((uint64_t)rng() << 32) | rng()) >> (1 + rng() % 63);
        Num n = B(v), q, r;
        Num_DivCore(&n, &two, &q, &r);
        // The quotient is that of the raw patterns, without fraction bits: for I(7) it is the
        // pattern 3 with remainder I(1), where Num_Div would give 3.5.
        ASSERT_EQ(v / I(2), Num_Bits(&q));
        ASSERT_EQ(v % I(2), Num_Bits(&r));
    }
}

// --- conversions and comparisons ----------------------------------------

TEST(NumFixed, ConversionsSaturateAtTheInfinities)
{
    // The fixed form has 16 fraction bits, so the conversion drops the low 16 bits of the pattern,
    // rounding down, and clamps what does not fit in 32 bits. 1.5 is 0x180000000 as a number and
    // 0x18000 as fixed.
    struct {
        uint64_t num;
        int32_t fixed;
    } to[] = {
        {I(40000), 0x7FFFFFFF},
        {I(32768), 0x7FFFFFFF},
        {I(32767) + 0xFFFFFFFFu, 0x7FFFFFFF},    // bits 16..47 exactly
        {Neg(I(3) / 2), (int32_t)0xFFFE8000},    // -1.5
        {Neg(I(32768)), (int32_t)0x80000000},
        {Neg(I(32768)) + 0x10000, (int32_t)0x80000001},
        {Neg(I(32768)) - 1, (int32_t)0x80000000},  // just below -32768
        {Neg(I(40000)), (int32_t)0x80000000},
        {kPosInf, 0x7FFFFFFF},
        {kNegInf, (int32_t)0x80000000},
        {0xFFFF, 0},                               // fraction below 2^-16 truncates
        {Neg(1), -1},                              // and floors
    };
    for (const auto& c : to) {
        Num n = B(c.num);
        EXPECT_EQ(c.fixed, Num_ToFixed(&n)) << std::hex << c.num;
    }
    // Going back, the two extreme fixed values become the infinities instead of being widened.
    // 0x80000001, one above the lowest, is shifted left by 16 like any other.
    struct {
        int32_t fixed;
        uint64_t num;
    } from[] = {
        {0x18000, 0x0000000180000000ull},
        {-0x18000, Neg(0x0000000180000000ull)},
        {0x7FFFFFFF, kPosInf},
        {(int32_t)0x80000000, kNegInf},
        {(int32_t)0x80000001, Neg(0x7FFFFFFFull << 16)},
        {0, 0},
    };
    for (const auto& c : from) {
        Num n, m;
        // The two functions take their arguments in opposite order but must give the same number.
        Num_SetFixed(c.fixed, &n);
        Num_FromFixed(&m, c.fixed);
        EXPECT_EQ(c.num, Num_Bits(&n)) << c.fixed;
        EXPECT_EQ(c.num, Num_Bits(&m)) << c.fixed;
    }
}

TEST(NumCompare, SignedOrderUnsignedOrderAndNegation)
{
    // Kept in ascending signed order without duplicates, so comparing two indices gives the
    // expected result of comparing the values.
    const uint64_t ordered[] = {kNegInf, kNegInf + 1, Neg(I(5)), Neg(1), 0, 1, I(5), kPosInf - 1,
                                kPosInf};
    const int n = sizeof ordered / sizeof ordered[0];
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            Num a = B(ordered[i]), b = B(ordered[j]);
            EXPECT_EQ(i < j, Num_Less(&a, &b)) << i << " " << j;
            EXPECT_EQ(i > j, Num_Greater(&a, &b)) << i << " " << j;
            EXPECT_EQ(i == j, Num_Equals(&a, &b)) << i << " " << j;
            // Unsigned order goes by the raw pattern, which puts the negative numbers above the
            // positive ones: kNegInf is 2^63, one more than kPosInf.
            EXPECT_EQ(ordered[i] < ordered[j], Num_LessUnsigned(&a, &b)) << i << " " << j;
        }
    }
    // Plain negation would leave the smallest pattern as it is, so -inf has to be turned into +inf
    // separately. kNegInf + 1 is finite, yet its negation is the pattern of +inf.
    const struct {
        uint64_t in, out;
    } neg[] = {
        {kPosInf, kNegInf}, {kNegInf, kPosInf}, {0, 0}, {I(3), Neg(I(3))}, {kNegInf + 1, kPosInf},
    };
    for (const auto& c : neg) {
        Num a = B(c.in), b;
        Num_CopyNegated(&a, &b);
        EXPECT_EQ(c.out, Num_Bits(&b)) << std::hex << c.in;
        EXPECT_EQ(c.in, Num_Bits(&a));
        Num_Negate(&a);
        EXPECT_EQ(c.out, Num_Bits(&a)) << std::hex << c.in;
    }
}

TEST(NumBits, LeadingZerosAndShifts)
{
    const struct {
        uint16_t w;
        int clz;
    } words[] = {{0, 16}, {1, 15}, {0x8000, 0}, {0x00FF, 8}};
    for (const auto& c : words)
        EXPECT_EQ(c.clz, Num_CountLeadingZeros16(c.w)) << c.w;
    // The count runs across all four words: 1 << 32 has its bit in the third word, with 31 zeros
    // above it.
    const struct {
        uint64_t v;
        int clz;
    } pats[] = {{0, 64}, {1, 63}, {kNegInf, 0}, {1ull << 32, 31}, {0xFFFFFFFFull, 32}};
    for (const auto& c : pats) {
        Num n = B(c.v);
        EXPECT_EQ(c.clz, Num_CountLeadingZeros(&n)) << std::hex << c.v;
    }
    // A count of zero or less changes nothing, and 64 or more clears the number. With 63, only the
    // lowest bit of 3 survives, at the top.
    const struct {
        uint64_t v;
        int shift;
        uint64_t out;
    } shifts[] = {{3, 0, 3}, {3, -5, 3}, {3, 1, 6}, {3, 63, 1ull << 63}, {3, 64, 0}, {3, 1000, 0}};
    for (const auto& c : shifts) {
        Num n = B(c.v);
        Num_ShiftLeft(&n, c.shift);
        EXPECT_EQ(c.out, Num_Bits(&n)) << c.shift;
    }
}

} // namespace

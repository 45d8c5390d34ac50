// 16.16 products, sums and division: exact cases at the rounding and
// saturation edges, and a sweep of the division against a plain 64-bit
// reference.
#include <gtest/gtest.h>

#include <random>

#include "swf/fixed.h"

namespace {

const int32_t kMin = (int32_t)0x80000000;
const int32_t kMax = 0x7FFFFFFF;

struct MulCase {
    int32_t x, y, expect;
};

TEST(FixedMul, RoundsHalfUpAndWraps)
{
    const MulCase cases[] = {
        {0x10000, 12345, 12345},
        {0x10000, -7, -7},
        {0x8000, 1, 1},    // exactly one half rounds up
        {-1, 0x8000, 0},   // minus one half rounds up to 0
        {-1, 0x8001, -1},  // just past minus one half
        {0x7FFF, 1, 0},
        {0x18000, 0x18000, 0x24000},  // 1.5 * 1.5
        {-0x18000, 0x18000, -0x24000},
        {kMin, 0x10000, kMin},
        // 2^31 * 2^16 / 2^16 = 2^31 does not fit: cut to 32 bits.
        {0x1000000, 0x800000, kMin},
    };
    for (const MulCase& c : cases)
        EXPECT_EQ(c.expect, Fixed_MulRound(c.x, c.y)) << c.x << " * " << c.y;
}

struct CheckedCase {
    int32_t x, y, expect;
    bool overflow;
};

TEST(FixedMul, CheckedSaturatesOutsideThe32BitRange)
{
    const CheckedCase cases[] = {
        {0x10000, 77, 77, false},
        {0x8000, 1, 1, false},
        {0x7FFF0000, 0x10000, 0x7FFF0000, false},
        {0x7FFFFFFF, 0x10000, 0x7FFFFFFF, false},  // exactly the largest value
        {kMin, 0x10000, kMin, false},              // exactly the smallest
        {0x40000000, 0x20000, kMax, true},
        {0x40000000, -0x20001, kMin, true},
        {kMin, -0x10000, kMax, true},              // -(-2^31) is too large
        {0x7FFFFFFF, 0x10001, kMax, true},
    };
    for (const CheckedCase& c : cases) {
        int32_t out = 0x55;
        EXPECT_EQ(c.overflow, Fixed_MulChecked(c.x, c.y, &out)) << c.x << " * " << c.y;
        EXPECT_EQ(c.expect, out) << c.x << " * " << c.y;
    }
}

TEST(FixedAdd, CheckedSaturatesByTheSignOfX)
{
    const CheckedCase cases[] = {
        {1, 2, 3, false},
        {kMax, 0, kMax, false},
        {kMax, kMin, -1, false},  // opposite signs never overflow
        {kMax, 1, kMax, true},
        {kMin, -1, kMin, true},
        {0x40000000, 0x40000000, kMax, true},
        {0, kMin, kMin, false},
    };
    for (const CheckedCase& c : cases) {
        int32_t out = 0x55;
        EXPECT_EQ(c.overflow, Fixed_AddChecked(c.x, c.y, &out)) << c.x << " + " << c.y;
        EXPECT_EQ(c.expect, out) << c.x << " + " << c.y;
    }
}

struct DivCase {
    int32_t x, y;
    int n;
    int32_t expect;
};

TEST(FixedDiv, SpecialCasesRoundingAndSaturation)
{
    const DivCase cases[] = {
        {5, 0, 16, kMax},
        {-5, 0, 16, kMin},
        {0, 0, 16, 0},
        {0, -3, 16, 0},
        {123, kMax, 16, 0},
        {-123, kMin, 16, 0},
        {kMin, kMin, 16, 0},
        {1, 3, 16, 21845},
        {2, 3, 16, 43691},   // rounds up
        {-2, 3, 16, -43691}, // magnitudes round, then the sign applies
        {2, -3, 16, -43691},
        {1, 2, 0, 1},        // an exact half rounds away from zero
        {-1, 2, 0, -1},
        {7, 2, 1, 7},
        {0x30000, 0x10000, 16, 0x30000},
        {1, 0x1000000, 16, 0},       // 2^-24 in 16.16: below half a unit
        {1, 0x20000, 16, 1},         // exactly half a unit rounds up
        {0x7FFFFFFE, 0x7FFFFFFD, 16, 0x10000},  // large divisor: bit steps
        {0x7FFFFFFE, 0x40000000, 20, 0x200000},
        // Quotients beyond 32 bits saturate by the result's sign.
        {0x8000, 1, 16, kMax},
        {-0x8000, 1, 16, kMin},
        {0x8000, -1, 16, kMin},
        {0x7FFF, 1, 16, 0x7FFF0000},
        {kMin, 1, 0, kMin},          // 2^31 with a negative sign still fits
        {kMin, -1, 0, kMax},
        {kMax, 0x10000, 16, kMax},   // exactly the largest quotient
        {-kMax, 0x10000, 16, -kMax},
        {kMin, 0x10000, 16, kMin},   // exactly the smallest
        {-1, 2, 31, (int32_t)0xC0000000},
        {1, 2, 31, 0x40000000},
        {1, 1, 31, kMax},            // 2^31 does not fit as a positive
        {-1, 1, 31, kMin},           // but does as a negative
    };
    for (const DivCase& c : cases)
        EXPECT_EQ(c.expect, Fixed_DivBits(c.x, c.y, c.n))
            << c.x << " / " << c.y << " (" << c.n << " bits)";
}

// Plain reference: the exact quotient of the magnitudes in 64 bits,
// rounded half away from zero, saturated to 32 bits.
int32_t ReferenceDiv(int32_t x, int32_t y, int n)
{
    if (x == 0)
        return 0;
    if (y == 0)
        return x > 0 ? kMax : kMin;
    if (y == kMax || y == kMin)
        return 0;
    bool negative = (x < 0) != (y < 0);
    uint64_t num = (uint64_t)(x < 0 ? -(int64_t)x : (int64_t)x) << n;
    uint64_t den = (uint64_t)(y < 0 ? -(int64_t)y : (int64_t)y);
    uint64_t q = num / den;
    if (2 * (num % den) >= den)
        q++;
    if (negative)
        return q >= 0x80000000u ? kMin : -(int32_t)q;
    return q > 0x7FFFFFFFu ? kMax : (int32_t)q;
}

TEST(FixedDiv, MatchesPlainReference)
{
    std::mt19937 rng(7);
    const int bits[] = {0, 1, 7, 8, 9, 16, 20};
    for (int i = 0; i < 200000; i++) {
        // Spread magnitudes over every scale, both signs.
        int32_t x = (int32_t)(rng() >> (rng() % 32));
        int32_t y = (int32_t)(rng() >> (rng() % 32));
        if (rng() & 1)
            x = (int32_t)(0u - (uint32_t)x);
        if (rng() & 1)
            y = (int32_t)(0u - (uint32_t)y);
        int n = bits[i % 7];
        ASSERT_EQ(ReferenceDiv(x, y, n), Fixed_DivBits(x, y, n)) << x << " / " << y << " n=" << n;
    }
}

} // namespace

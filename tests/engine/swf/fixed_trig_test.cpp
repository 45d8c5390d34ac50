// Table-driven sine, cosine and arctangent: exact values at the quadrant
// ends, the tables against libm, and sweeps within the tables' precision.
#include <gtest/gtest.h>

#include <cmath>

#include "swf/fixed.h"
#include "swf/trig.h"

namespace {

const int32_t kDeg = 65536;  // one degree with 16 fraction bits
const long double kPi = 3.14159265358979323846264338327950288L;

TEST(TrigTables, MatchTheirDefinitions)
{
    for (int i = 0; i < TRIG_SINE_ENTRIES; i++) {
        long double exact = sinl(i / 4.0L * kPi / 180.0L) * 2147483648.0L;
        long double below = exact - (long double)Trig_SineTable[i];
        // Floored: the entry is at most the exact value and within one unit.
        EXPECT_TRUE(below > -1e-6L && below < 1.0L) << "sine entry " << i;
    }
    EXPECT_EQ(0x80000000u, Trig_SineTable[360]);
    EXPECT_EQ(0x40000000u, Trig_SineTable[120]);  // sin 30 degrees exactly

    for (int i = 0; i <= 64; i++) {
        long double exact = sqrtl(1.0L + (i / 64.0L) * (i / 64.0L)) * 1048576.0L;
        EXPECT_EQ((uint32_t)llroundl(exact), Trig_LengthTable[i]) << "length entry " << i;
    }
    EXPECT_EQ(Trig_LengthTable[64], Trig_LengthTable[65]);
}

struct AngleCase {
    int32_t angle;
    int32_t sine, cosine;
};

TEST(TrigSinCos, ExactAtTheQuadrantEnds)
{
    const AngleCase cases[] = {
        {0, 0, 0x10000},
        {90 * kDeg, 0x10000, 0},
        {180 * kDeg, 0, -0x10000},
        {270 * kDeg, -0x10000, 0},
        {360 * kDeg, 0, 0x10000},
        {-90 * kDeg, -0x10000, 0},
        {-180 * kDeg, 0, -0x10000},
        {-360 * kDeg, 0, 0x10000},   // an exact negative multiple reduces to 360
        {720 * kDeg, 0, 0x10000},
        {-720 * kDeg, 0, 0x10000},
        {450 * kDeg, 0x10000, 0},
        {30 * kDeg, 0x8000, 56756},
        {150 * kDeg, 0x8000, -56756},
        {-30 * kDeg, -0x8000, 56756},
    };
    for (const AngleCase& c : cases) {
        EXPECT_EQ(c.sine, Fixed_SinDeg(c.angle, 16, 16)) << "sin " << c.angle / (double)kDeg;
        EXPECT_EQ(c.cosine, Fixed_CosDeg(c.angle, 16, 16)) << "cos " << c.angle / (double)kDeg;
    }
}

TEST(TrigSinCos, OtherFractionBitsAndExtremeAngles)
{
    // 20 fraction bits in, 8 out; 2 bits in (quarter degrees exactly).
    EXPECT_EQ(0x100, Fixed_SinDeg(90 << 20, 20, 8));
    EXPECT_EQ(-0x100, Fixed_CosDeg(180 << 20, 20, 8));
    EXPECT_EQ(0x8000, Fixed_SinDeg(30 << 2, 2, 16));
    EXPECT_EQ(0x10000, Fixed_SinDeg(90, 0, 16));
    // The whole 32-bit range reduces without overflow.
    for (int32_t a : {INT32_MIN, INT32_MIN + 1, INT32_MAX}) {
        double rad = (double)a / kDeg * M_PI / 180.0;
        EXPECT_NEAR(sin(rad) * 65536, Fixed_SinDeg(a, 16, 16), 2.0) << a;
        EXPECT_NEAR(cos(rad) * 65536, Fixed_CosDeg(a, 16, 16), 2.0) << a;
    }
}

TEST(TrigSinCos, WithinTwoUnitsOfLibm)
{
    // Steps that are not multiples of the quarter-degree table step, so the
    // interpolation over a whole step is exercised (30.2 degrees among them).
    for (int32_t a = -720 * kDeg; a <= 720 * kDeg; a += 13107) {
        double rad = (double)a / kDeg * M_PI / 180.0;
        ASSERT_NEAR(sin(rad) * 65536, Fixed_SinDeg(a, 16, 16), 2.0) << a / (double)kDeg;
        ASSERT_NEAR(cos(rad) * 65536, Fixed_CosDeg(a, 16, 16), 2.0) << a / (double)kDeg;
    }
    int32_t a302 = (int32_t)lround(30.2 * kDeg);
    EXPECT_NEAR(sin(30.2 * M_PI / 180) * 65536, Fixed_SinDeg(a302, 16, 16), 2.0);
}

TEST(TrigSinCos, InterpolationPastNinetyStaysInTheTable)
{
    // Unfolded angles up to the last entry interpolate between neighbours;
    // the last entry has none and is used as it is.
    double at120 = sin(120.1 * M_PI / 180) * 65536;
    EXPECT_NEAR(at120, Fixed_InterpolateSine((int32_t)lround(120.1 * kDeg), 16, 16), 2.0);
    int32_t last = (511 << 14) + 0x3FFF;
    EXPECT_NEAR(sin(127.75 * M_PI / 180) * 65536, Fixed_InterpolateSine(last, 16, 16), 2.0);
}

struct Atan2Case {
    int32_t y, x;
    int32_t expect;
    int32_t tol;
};

TEST(TrigAtan, Atan2QuadrantsAndAxes)
{
    const Atan2Case cases[] = {
        {0, 0, 90 * kDeg, 0},
        {5, 0, 90 * kDeg, 0},
        {-5, 0, -90 * kDeg, 0},
        {0, -1, 180 * kDeg, 0},
        {0, 7, 0, 0},
        {1, 1, 45 * kDeg, 16},
        {-1, 1, -45 * kDeg, 16},
        {1, -1, 135 * kDeg, 16},
        {-1, -1, -135 * kDeg, 16},
        // Ratios of 32768 or more: the ratio saturates and the angle stays
        // near the axis instead of wrapping.
        {40000, 1, 90 * kDeg - 94, 100},         // 90 - atan(1/40000)
        {1 << 30, 1, 90 * kDeg, 1},
        {-(1 << 30), 1, -90 * kDeg, 1},
        {1 << 30, -1, 90 * kDeg, 1},
        {-(1 << 30), -1, -90 * kDeg, 1},
        {INT32_MAX, 3, 90 * kDeg, 1},
        {INT32_MIN, 3, -90 * kDeg, 1},
    };
    for (const Atan2Case& c : cases)
        EXPECT_NEAR(c.expect, Fixed_Atan2Deg(c.y, c.x, 16, 16), c.tol) << c.y << ", " << c.x;
}

TEST(TrigAtan, AboveOneIsNinetyMinusTheReciprocal)
{
    const int32_t ratios[] = {0x20000, 0x40000, 0x100000, 0x7FFF0000};
    for (int32_t r : ratios) {
        int32_t inv = Fixed_Div(0x10000, r);
        EXPECT_EQ(90 * kDeg - Fixed_AtanDeg(inv, 16, 16), Fixed_AtanDeg(r, 16, 16)) << r;
        EXPECT_EQ(-Fixed_AtanDeg(r, 16, 16), Fixed_AtanDeg(-r, 16, 16)) << r;
    }
    // 0x80000000 is taken as 0x7FFFFFFF.
    EXPECT_EQ(-Fixed_AtanDeg(0x7FFFFFFF, 16, 16), Fixed_AtanDeg(INT32_MIN, 16, 16));
    // The fit gives 45 degrees at 1.0 to within its precision, at any output scale.
    EXPECT_NEAR(45 * kDeg, Fixed_AtanCore(0x10000, 16, 16), 16);
    EXPECT_NEAR(0x5A000000, Fixed_AtanCore(1 << 20, 20, 25), 16 << 9);
}

TEST(TrigAtan, Atan2WithinTheFitsPrecisionOfLibm)
{
    // The fit is good to 2e-4 degrees; quantising the ratio to 16 bits adds
    // at most 0.5/65536 of a radian-per-unit slope (about 29 units).
    int worst = 0;
    for (int32_t y = -3000; y <= 3000; y += 37) {
        for (int32_t x = -3000; x <= 3000; x += 41) {
            double exact = atan2((double)y, (double)x) * 180.0 / M_PI * 65536;
            int32_t got = Fixed_Atan2Deg(y, x, 16, 16);
            if (x == 0)
                exact = y < 0 ? -90.0 * 65536 : 90.0 * 65536;
            int err = (int)fabs(exact - got);
            if (err > worst)
                worst = err;
            ASSERT_LE(err, 48) << y << ", " << x;
        }
    }
    EXPECT_GT(worst, 0);  // the sweep really compared something inexact
}

} // namespace
